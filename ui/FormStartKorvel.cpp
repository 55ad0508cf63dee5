#include "ui/FormStartKorvel.h"

#include "render/JpegReader.h"
#include "ui/DataFiles.h"
#include "ui/Design.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPalette>
#include <QScreen>

namespace korvel {

namespace {

constexpr int kSplashMilliseconds = 4000;
constexpr int kClientWidth = 315;
constexpr int kClientHeight = 266;

QPalette SilverOnBlack() {
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, QColor(192, 192, 192));
    return palette;
}

// A line of text at its designed place; a font wider than the designed one may not push it
// past the window's edge, so such a line is centred instead.
QLabel* TextLine(QWidget* parent, const char* name, const QString& text, const QFont& font, int x,
                 int y) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setFont(font);
    label->setAutoFillBackground(true);
    label->adjustSize();
    if (x + label->width() > kClientWidth) x = std::max(0, (kClientWidth - label->width()) / 2);
    label->move(x, y);
    return label;
}

// A window that asks for an answer (a dialog, the staff window) is the work the user waits
// for: the splash no longer stands in front of it.
bool OpensModally(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
    const auto* widget = static_cast<QWidget*>(watched);
    return widget->isWindow() && widget->windowModality() != Qt::NonModal;
}

QFont ArialFont() {
    QFont font = DesignFont();
    font.setFamilies({"Arial", "Liberation Sans"});
    return font;
}

} // namespace

TFormStartKorvel::TFormStartKorvel(QWidget* parent)
    // Never given the keys: a click on it must not take them from the window under it, which
    // the window manager would go on showing as active.
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus) {
    setObjectName("FormStartKorvel");
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(kClientWidth, kClientHeight);
    setFont(DesignFont());
    setPalette(SilverOnBlack());
    setAutoFillBackground(true);

    ImageStart = new QLabel(this);
    ImageStart->setObjectName("ImageStart");
    Place(ImageStart, 7, 0, 300, 245);
    ImageStart->setAlignment(Qt::AlignCenter);
    // Without its picture the splash is still shown, black.
    const QImage picture = ReadJpeg(FindDataFile("splash.jpg").toStdString());
    if (!picture.isNull()) ImageStart->setPixmap(QPixmap::fromImage(picture));
    ImageStart->installEventFilter(this);

    LabelAnalysing =
        TextLine(this, "LabelAnalysing",
                 "Analysing music tool for Linux from MIDI v. " KORVEL_VERSION, font(), 39, 218);
    LabelLoading = TextLine(this, "LabelLoading", "loading ...", ArialFont(), 134, 247);

    TimerStart = new QTimer(this);
    TimerStart->setObjectName("TimerStart");
    TimerStart->setInterval(kSplashMilliseconds);
    TimerStart->setSingleShot(true);
    connect(TimerStart, &QTimer::timeout, this, &TFormStartKorvel::TimerStartTimer);
}

bool TFormStartKorvel::eventFilter(QObject* watched, QEvent* event) {
    if (watched != this && OpensModally(watched, event)) {
        TimerStart->stop();
        close();
        return false;
    }
    if (watched == ImageStart && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        TimerStart->stop();
        close();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TFormStartKorvel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    qApp->installEventFilter(this);
    if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TFormStartKorvel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    qApp->removeEventFilter(this);
    emit Closed();
}

void TFormStartKorvel::TimerStartTimer() {
    TimerStart->stop();
    close();
}

} // namespace korvel
