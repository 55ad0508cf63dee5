/*
 * Builds a fixed-size dialog with a picture, version, links and a memory figure, and turns mouse
 * clicks on them into actions. AddLink resolves a link once, when the label is made, and keeps the
 * address in the label's "LinkTarget" property. The event filter, installed on the panel, the
 * picture and the links, uses that property to tell a link from the parts that close the box.
 * LinkClick then sends web addresses to the desktop's browser and local files to the help window.
 * The panel has to be created first, since the texts and the button are its children.
 */
#include "ui/AboutBoxKorvel.h"

#include "render/JpegReader.h"
#include "ui/DataFiles.h"
#include "ui/Design.h"
#include "ui/FormHelpKorvel.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

#include <sys/sysinfo.h>

namespace korvel {

namespace {

constexpr int kClientWidth = 293;
constexpr int kClientHeight = 200;
constexpr qint64 kMaxMeminfoBytes = 64 * 1024; // the real file is about 1.5 kB

// A label sized to its text at its designed place.
QLabel* TextLabel(QWidget* parent, const char* name, const QString& text, int x, int y) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->adjustSize();
    label->move(x, y);
    return label;
}

// Returns 0 for an unreadable file, a missing entry and a bad number alike, and AvailableMemoryKb
// takes 0 as the sign to ask sysinfo instead.
std::uint64_t MeminfoAvailableKb() {
    QFile file("/proc/meminfo");
    if (!file.open(QIODevice::ReadOnly)) return 0;
    // Files in /proc report a size of 0, so the read is bounded by a fixed maximum and not by the
    // file's size.
    const QList<QByteArray> lines = file.read(kMaxMeminfoBytes).split('\n');
    for (const QByteArray& line : lines) {
        if (!line.startsWith("MemAvailable:")) continue;
        bool ok = false;
        // 13 is the length of "MemAvailable:". From "MemAvailable:    8012345 kB" the rest is
        // simplified to "8012345 kB", and its first word is converted.
        const std::uint64_t kb = line.mid(13).simplified().split(' ').value(0).toULongLong(&ok);
        return ok ? kb : 0;
    }
    return 0;
}

bool IsLeftClick(QEvent* event) {
    // The cast holds only for mouse events, so callers check the event type first.
    return static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
}

} // namespace

QUrl AboutLinkUrl(const AboutLink& link) {
    const QString target = QString::fromUtf8(link.target);
    if (IsWebAddress(QUrl(target))) return QUrl(target);
    // The anchor is cut off for the search and set again as the URL's fragment below. Left in the
    // path, the '#' would be taken as part of the file name.
    const QString file = FindDataFile(target.section('#', 0, 0));
    if (file.isEmpty()) return {};
    QUrl url = QUrl::fromLocalFile(file);
    if (const QString anchor = target.section('#', 1); !anchor.isEmpty()) url.setFragment(anchor);
    return url;
}

std::uint64_t AvailableMemoryKb() {
    if (const std::uint64_t kb = MeminfoAvailableKb()) return kb;
    // Kernels before 3.14 have no MemAvailable; free memory is the nearest figure.
    struct sysinfo info {};
    if (sysinfo(&info) != 0) return 0;
    // freeram counts units of mem_unit bytes. It is widened before the multiplication so that the
    // product cannot overflow where unsigned long has 32 bits.
    return std::uint64_t(info.freeram) * info.mem_unit / 1024;
}

QString MemoryFigureText(std::uint64_t kilobytes) {
    QString digits = QString::number(kilobytes);
    // Works from the right, so a comma does not shift the places still to come: 12345678 gets one
    // at 5 and then at 2, giving 12,345,678. Stopping above 0 keeps 123 from becoming ",123".
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, ',');
    return digits + " kB";
}

TAboutBoxKorvel::TAboutBoxKorvel(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName("AboutBoxKorvel");
    setWindowTitle("About Korvel");
    setFixedSize(kClientWidth, kClientHeight);
    setFont(DesignFont());
    SetHelpContext(this, kHelpAbout);
    CreatePanel();
    CreateTexts();

    OkButton = new QPushButton("&Ok", PanelAbout);
    OkButton->setObjectName("OkButton");
    Place(OkButton, 248, 160, 38, 25);
    OkButton->setDefault(true);
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
}

void TAboutBoxKorvel::CreatePanel() {
    PanelAbout = new QFrame(this);
    PanelAbout->setObjectName("PanelAbout");
    PanelAbout->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Place(PanelAbout, 0, 0, kClientWidth, kClientHeight);
    PanelAbout->installEventFilter(this);

    ImageAbout = new QLabel(PanelAbout);
    ImageAbout->setObjectName("ImageAbout");
    Place(ImageAbout, 7, 10, 278, 80);
    ImageAbout->setAlignment(Qt::AlignCenter);
    // Without its picture the box is still shown, with an empty place.
    const QImage picture = ReadJpeg(FindDataFile("about.jpg").toStdString());
    if (!picture.isNull()) ImageAbout->setPixmap(QPixmap::fromImage(picture));
    ImageAbout->installEventFilter(this);
}

void TAboutBoxKorvel::CreateTexts() {
    LabelVersion = TextLabel(PanelAbout, "LabelVersion", "Version " KORVEL_VERSION, 8, 100);
    LabelCredit1 = AddLink("LabelCredit1", kCreditProject, 8, 116);
    LabelCredit2 = AddLink("LabelCredit2", kCreditFont, 8, 132);

    LabelPsychicalMemory = TextLabel(PanelAbout, "LabelPsychicalMemory", "Free memory :", 8, 148);
    // The desktop font is wider than the designed one and would run the label into the figure.
    const int memoryX = std::max(80, LabelPsychicalMemory->geometry().right() + 4);
    // Read once: the box shows the memory of the program's start.
    LabelMemory =
        TextLabel(PanelAbout, "LabelMemory", MemoryFigureText(AvailableMemoryKb()), memoryX, 148);

    LabelWebPage = AddLink("LabelWebPage", kWebPage, 8, 164);
    QPalette blue = LabelWebPage->palette();
    // WindowText is the colour role a QLabel draws its text in.
    blue.setColor(QPalette::WindowText, Qt::blue);
    LabelWebPage->setPalette(blue);
    LabelLastVersion = AddLink("LabelLastVersion", kLastVersion, 8, 180);
    // The label is built like the other links but stays hidden.
    LabelLastVersion->hide();
}

QLabel* TAboutBoxKorvel::AddLink(const char* name, const AboutLink& link, int x, int y) {
    QLabel* label = TextLabel(PanelAbout, name, QString::fromUtf8(link.text), x, y);
    QFont underlined = label->font();
    underlined.setUnderline(true);
    label->setFont(underlined);
    label->adjustSize();
    label->setCursor(Qt::PointingHandCursor);
    label->setToolTip(AboutLinkUrl(link).toDisplayString());
    // When the data file is missing, an empty URL is stored. The property is still valid then, so
    // the label goes on counting as a link and a click on it reaches LinkClick.
    label->setProperty("LinkTarget", AboutLinkUrl(link));
    label->installEventFilter(this);
    return label;
}

void TAboutBoxKorvel::LinkClick(QLabel* link) {
    // The beep comes before the checks, so it sounds even when there is nothing to open.
    QApplication::beep();
    const QUrl url = link->property("LinkTarget").toUrl();
    if (url.isEmpty()) return;
    if (IsWebAddress(url))
        QDesktopServices::openUrl(url);
    else if (help_)
        help_->ShowPage(url);
}

// A click is a left press and release on the same control: links open, the picture and the
// panel (and the labels on it, which pass their clicks on) close the box.
bool TAboutBoxKorvel::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    const bool clickable = widget && (widget == PanelAbout || widget == ImageAbout ||
                                      widget->property("LinkTarget").isValid());
    if (!clickable) return QDialog::eventFilter(watched, event);
    // A left press is consumed here, which keeps it from travelling on to the parent widget. Other
    // buttons are passed through.
    if (event->type() == QEvent::MouseButtonPress) return IsLeftClick(event);
    if (event->type() != QEvent::MouseButtonRelease || !IsLeftClick(event)) return false;
    // Qt sends the release to the widget that was pressed, even when the pointer has left it.
    // Dragging off before letting go therefore cancels the click.
    if (!widget->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint()))
        return true;
    if (widget == PanelAbout || widget == ImageAbout)
        reject();
    else
        LinkClick(static_cast<QLabel*>(widget));
    return true;
}

void TAboutBoxKorvel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) reject();
}

// Centres the box again at each showing, by its frame and not its client area, within the part of
// the screen that panels and task bars leave free.
void TAboutBoxKorvel::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

} // namespace korvel
