#include "render/FontRegistry.h"

#include <QFontDatabase>

namespace korvel {

FontRegistry::FontRegistry(const std::vector<std::string>& candidates) {
    for (const std::string& candidate : candidates) {
        int id = QFontDatabase::addApplicationFont(QString::fromStdString(candidate));
        if (id < 0) continue;
        id_ = id;
        path_ = candidate;
        families_ = QFontDatabase::applicationFontFamilies(id);
        return;
    }
}

FontRegistry::~FontRegistry() {
    if (id_ >= 0) QFontDatabase::removeApplicationFont(id_);
}

} // namespace korvel
