#include "ui/Design.h"

#include <QApplication>

namespace korvel {

QFont DesignFont() {
    QFont font = QApplication::font();
    font.setPointSize(8);
    return font;
}

} // namespace korvel
