/*
 * Loads the first candidate font Qt accepts and, if it holds the music face, shares its path
 * process-wide; the destructor undoes both.
 */
#include "render/FontRegistry.h"

#include <QFontDatabase>

namespace korvel {

namespace {

std::string& RegisteredFile() {
    static std::string file;
    return file;
}

} // namespace

std::string RegisteredMusicFontFile() {
    return RegisteredFile();
}

FontRegistry::FontRegistry(const std::vector<std::string>& candidates) {
    for (const std::string& candidate : candidates) {
        int id = QFontDatabase::addApplicationFont(QString::fromStdString(candidate));
        if (id < 0) continue;
        id_ = id;
        path_ = candidate;
        families_ = QFontDatabase::applicationFontFamilies(id);
        // A file without this face still ends the search, but its path stays unshared.
        if (families_.contains("Korvel")) RegisteredFile() = candidate;
        return;
    }
}

FontRegistry::~FontRegistry() {
    if (id_ < 0) return;
    QFontDatabase::removeApplicationFont(id_);
    // A different path set by a later registry is kept.
    if (RegisteredFile() == path_) RegisteredFile().clear();
}

} // namespace korvel
