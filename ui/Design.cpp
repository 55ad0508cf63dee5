/*
 * Fits windows designed in fixed pixels to the font the desktop really uses. NeededWidth measures
 * what a control has to show, and PlaceRow uses it to widen controls and push their right
 * neighbours along. The other functions supply the small font, the width for a caption, the
 * centring and the list of resolutions.
 */
#include "ui/Design.h"

#include "rounding/RoundingRule.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>

namespace korvel {

QFont DesignFont() {
    QFont font = QApplication::font();
    font.setPointSize(8);
    return font;
}

// The sample counts only for line edits. Types not tested for here fall back on their size hint.
int NeededWidth(const QWidget* control, const QString& sample) {
    const QFontMetrics metrics = control->fontMetrics();
    if (const auto* label = qobject_cast<const QLabel*>(control))
        return metrics.horizontalAdvance(label->text()) + 2;
    if (const auto* combo = qobject_cast<const QComboBox*>(control))
        return combo->sizeHint().width();
    if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
        QString text = button->text();
        // The '&' marks the shortcut letter and is not drawn, so "&Ok" is measured as "Ok".
        text.remove('&');
        return metrics.horizontalAdvance(text) + 12;
    }
    if (qobject_cast<const QLineEdit*>(control))
        // The frame and the text margins on both sides.
        return metrics.horizontalAdvance(sample) + 8;
    return control->sizeHint().width();
}

int PlaceRow(std::initializer_list<RowPlace> row, int y, int height) {
    constexpr int kGap = 3;
    int right = 0;
    for (const RowPlace& place : row) {
        // A control designed at 117 that needs 50 pixels ends at 167, so a neighbour designed at
        // 157 moves to 170. While right is 0 no gap is added, which leaves the first control at
        // its place.
        const int x = std::max(place.X, right == 0 ? place.X : right + kGap);
        const int width = std::max(place.Width, NeededWidth(place.Control, place.Sample));
        const int h = qobject_cast<const QLabel*>(place.Control)
                          ? place.Control->sizeHint().height()
                          : height;
        place.Control->setGeometry(x, y + (height - h) / 2, width, h);
        right = x + width;
    }
    return right;
}

int CaptionWidth(const QString& caption) {
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const QFontMetrics metrics(font);
    // A title button is about as wide as the title line is high, with a small gap beside it.
    const int button = metrics.height() + 4;
    // With a line height of 16 and an average character of 7, a button counts 20 and a side 67, so
    // the caption gets 134 pixels extra.
    const int side = 3 * button + metrics.averageCharWidth();
    return metrics.horizontalAdvance(caption) + 2 * side;
}

void CentreOnScreen(QWidget* window) {
    const QScreen* screen = window->screen() ? window->screen() : QApplication::primaryScreen();
    if (!screen) return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

void AddResolutions(QComboBox* box) {
    for (const GridResolution& resolution : kResolutions) {
        box->addItem(QString::fromUtf8(resolution.Name.data(), qsizetype(resolution.Name.size())));
        // Addresses the item just added by the count, so the tip lands correctly even if the box
        // already held items.
        box->setItemData(
            box->count() - 1,
            QString::fromUtf8(resolution.Label.data(), qsizetype(resolution.Label.size())),
            Qt::ToolTipRole);
    }
}

} // namespace korvel
