#include "ui/FormStaffKorvel.h"

#include "exchange/MusicXml.h"
#include "pdf/PageFileNames.h"
#include "pdf/PageFormats.h"
#include "render/PageFiles.h"
#include "render/PageRenderer.h"
#include "song/SongLimits.h"
#include "ui/Design.h"
#include "ui/FormChoosePrint.h"
#include "ui/FormChooseStaff.h"
#include "ui/SoundControls.h"
#include "ui/StaffPrinting.h"
#include "ui/ToolIcons.h"

#include <QApplication>
#include <QFileInfo>
#include <QFrame>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QPrinterInfo>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShortcut>
#include <QShowEvent>
#include <QStyle>
#include <QStyleOption>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

namespace korvel {

namespace {

constexpr int kImageTop = 10;
constexpr int kPanelTop = 241;
constexpr int kPanelWidth = 458;
constexpr int kPanelHeight = 33;

// The page box: any number of up to four digits may be typed, and an entered number outside
// 1 .. maximum is clamped (the platform's box would refuse "12" with a maximum of 7, and put
// the previous value back for "0").
class TPageSpinBox : public QSpinBox {
  public:
    using QSpinBox::QSpinBox;

    QValidator::State validate(QString& text, int&) const override {
        if (text.isEmpty()) return QValidator::Intermediate;
        if (text.size() > 4) return QValidator::Invalid;
        for (QChar c : text)
            if (c < u'0' || c > u'9') return QValidator::Invalid;
        const int value = text.toInt();
        return value >= minimum() && value <= maximum() ? QValidator::Acceptable
                                                        : QValidator::Intermediate;
    }

    // PageDown shows the next page and PageUp the one before, as in every reader of pages:
    // the box's own step of ten would clamp to the first or last page.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) {
            stepBy(event->key() == Qt::Key_PageDown ? 1 : -1);
            event->accept();
            return;
        }
        QSpinBox::keyPressEvent(event);
    }

    // Clamp: 0 or less becomes 1, above the maximum the maximum; an empty box reads as 1.
    void fixup(QString& text) const override {
        bool ok = false;
        const int value = text.toInt(&ok);
        text = QString::number(ok ? std::clamp(value, minimum(), maximum()) : minimum());
    }
};

// How much wider than now the box must be for its edit field to show text whole.
int SpinBoxExtraWidth(const QSpinBox& box, const QString& text) {
    QStyleOptionSpinBox option;
    option.initFrom(&box);
    option.rect = QRect(QPoint(0, 0), box.size());
    option.subControls = QStyle::SC_SpinBoxEditField;
    option.frame = true;
    const QRect field =
        box.style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, &box);
    // The line edit's own margins and cursor: two pixels a side.
    const int needed = box.fontMetrics().horizontalAdvance(text) + 4;
    return std::max(0, needed - field.width());
}

// A line in a colour no page has, over the picture; clicks go through it to the page.
class TPlayLine : public QWidget {
  public:
    explicit TPlayLine(QWidget* parent) : QWidget(parent) {
        setObjectName("PlayLine");
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), QColor(0, 110, 230, 180));
    }
};

constexpr int kFollowMs = 30;   // the play line moves 33 times a second
constexpr int kLineMargin = 60; // what the view shows before the line when it moves on

QImage WhitePage() {
    QImage image(kPageWidth, kPageHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

} // namespace

TFormStaffKorvel::TFormStaffKorvel(const StaffBook& book, TPlayCommands& play, QWidget* parent)
    : QDialog(parent), book_(book), play_(play) {
    setObjectName("FormStaffKorvel");
    // System menu and maximize box only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle("Staff");
    setFont(DesignFont());
    SetHelpContext(this, kHelpStaff);
    resize(800, 600);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    CreateToolRow();
    CreatePageArea();
    layout->addWidget(Panel1);
    layout->addWidget(ScrollBox1, 1);
    CreateDialogs();

    followTimer_.setInterval(kFollowMs);
    connect(&followTimer_, &QTimer::timeout, this, &TFormStaffKorvel::FollowMusic);

    // On create.
    canvas_ = WhitePage();
    SpinEditPage->setValue(1);
    CenterControls();
}

namespace {

QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The save dialog's types: the page formats, then the score.
QStringList SaveFilters() {
    QStringList filters;
    for (const pdf::PageFormat& format : pdf::kPageFormats)
        filters << Text(format.label) + " (*" + Text(format.extension) + ")";
    return filters << "MusicXML (*" + QString(kMusicXmlExtension) + ")";
}

QString SaveHint() {
    QStringList names;
    for (const pdf::PageFormat& format : pdf::kPageFormats) names << Text(format.name).toUpper();
    return "Save Staff to " + names.join('/') + "/MusicXML";
}

} // namespace

void TFormStaffKorvel::CreateToolRow() {
    auto* panel = new QFrame(this);
    panel->setObjectName("Panel1");
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setFixedHeight(41);
    Panel1 = panel;

    auto button = [panel](const char* name, ToolPicture picture, const QString& hint, int x) {
        auto* b = new QPushButton(panel);
        b->setObjectName(name);
        b->setIcon(ToolIcon(picture));
        b->setIconSize(QSize(16, 16));
        b->setToolTip(hint);
        // Enter belongs to the page box; no button of this window is a default button.
        b->setAutoDefault(false);
        b->setDefault(false);
        Place(b, x, 8, 25, 25);
        return b;
    };
    SaveButton = button("SaveButton", ToolPicture::Save, HintWithKey(SaveHint(), kSaveStaffKey), 8);
    PrintButton =
        button("PrintButton", ToolPicture::Print, HintWithKey("Print Staff", kPrintStaffKey), 40);
    PlayButton = button("PlayButton", ToolPicture::Play, HintWithKey("Play", kPlayStopKey), 72);
    StopButton = button("StopButton", ToolPicture::Stop, HintWithKey("Stop", kPlayStopKey), 104);
    ContinueButton =
        button("ContinueButton", ToolPicture::Continue, HintWithKey("Continue", kContinueKey), 136);
    // No song is rounded before the window first opens; on show the main window's states come.
    PlayButton->setEnabled(false);
    StopButton->setEnabled(false);
    ContinueButton->setEnabled(false);

    LabelPageStaff = new QLabel("Page :", panel);
    LabelPageStaff->setObjectName("LabelPageStaff");
    LabelPageStaff->move(176, 14);
    LabelPageStaff->adjustSize();

    auto* spin = new TPageSpinBox(panel);
    spin->setObjectName("SpinEditPage");
    spin->setToolTip("Choose page for Staff (Enter)");
    spin->setRange(1, 1);
    spin->setValue(1);
    spin->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    spin->setCursor(Qt::ArrowCursor);
    if (auto* edit = spin->findChild<QLineEdit*>()) {
        edit->setMaxLength(4);
        edit->setCursor(Qt::ArrowCursor);
        edit->installEventFilter(this);
    }
    spin->installEventFilter(this);
    // The box stands after the label as wide as the desktop font draws it: at the designed
    // place the colon would go under the box.
    Place(spin, std::max(208, LabelPageStaff->x() + LabelPageStaff->width() + 4), 10, 41, 22);
    SpinEditPage = spin;
    // The designed 41 pixels hold four digits in the designed font only; a wider desktop font
    // widens the box by what the fourth digit lacks, and "of" moves along past the gap.
    spin->resize(spin->width() + SpinBoxExtraWidth(*spin, "9999"), spin->height());

    OfWhith = new QLabel("of 1", panel);
    OfWhith->setObjectName("OfWhith");
    OfWhith->move(std::max(259, spin->x() + spin->width() + 4), 14);
    OfWhith->resize(86, OfWhith->sizeHint().height());

    LabelZoom = new QLabel(panel);
    LabelZoom->setObjectName("LabelZoom");
    LabelZoom->setToolTip("Zoom (Ctrl++, Ctrl+-, Ctrl+0)");
    LabelZoom->move(OfWhith->x() + OfWhith->width() + 8, 14);
    LabelZoom->resize(LabelZoom->fontMetrics().horizontalAdvance("Zoom: 400 %") + 4,
                      OfWhith->height());
    ShowZoom();

    connect(SaveButton, &QPushButton::clicked, this, &TFormStaffKorvel::SaveButtonClick);
    connect(PrintButton, &QPushButton::clicked, this, &TFormStaffKorvel::PrintButtonClick);
    connect(PlayButton, &QPushButton::clicked, this, [this] {
        musicPage_ = 0; // from the start: the page turns to it
        RunPlayCommand([this] { play_.PlayClick(); });
    });
    connect(StopButton, &QPushButton::clicked, this,
            [this] { RunPlayCommand([this] { play_.StopClick(); }); });
    connect(ContinueButton, &QPushButton::clicked, this,
            [this] { RunPlayCommand([this] { play_.ContinueClick(); }); });
}

void TFormStaffKorvel::CreatePageArea() {
    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName("ScrollBox1");
    ScrollBox1->setWidgetResizable(true);
    ScrollBox1->setFrameShape(QFrame::NoFrame);

    pageArea_ = new QWidget;
    pageArea_->setObjectName("ScrollBox1Area");
    ImageStaff = new QLabel(pageArea_);
    ImageStaff->setObjectName("ImageStaff");
    ImageStaff->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Place(ImageStaff, 0, kImageTop, kPageWidth, kPageHeight);
    ImageStaff->installEventFilter(this); // Ctrl+click plays from a bar
    playLine_ = new TPlayLine(ImageStaff);

    auto* panel = new QFrame(pageArea_);
    panel->setObjectName("PanelMessageFile");
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setAutoFillBackground(true);
    Place(panel, 155, kPanelTop, kPanelWidth, kPanelHeight);
    panel->hide();
    PanelMessageFile = panel;

    LabelFile = new QLabel(panel);
    LabelFile->setObjectName("LabelFile");
    Place(LabelFile, 18, 10, 423, 16);

    ScrollBox1->setWidget(pageArea_);
    ScrollBox1->viewport()->installEventFilter(this); // Ctrl+wheel zooms
    const auto key = [this](const QKeySequence& key, auto act) {
        auto* shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, this, act);
    };
    key(QKeySequence::ZoomIn, [this] { ZoomBy(1); });
    key(QKeySequence(Qt::CTRL | Qt::Key_Equal), [this] { ZoomBy(1); });
    key(QKeySequence::ZoomOut, [this] { ZoomBy(-1); });
    key(QKeySequence(Qt::CTRL | Qt::Key_0), [this] { SetZoom(1.0); });
    // The volume keys of the main window's Realtime menu, here where the music is heard.
    key(QKeySequence(Qt::CTRL | Qt::Key_Up), [] { TVolume::Instance().Step(TVolume::kStep); });
    key(QKeySequence(Qt::CTRL | Qt::Key_Down), [] { TVolume::Instance().Step(-TVolume::kStep); });
    // The buttons' keys; the main window's own Ctrl+S and Ctrl+P wait behind this window.
    const auto click = [](QPushButton* button) {
        if (button->isEnabled()) button->click();
    };
    key(kSaveStaffKey, [this, click] { click(SaveButton); });
    key(kPrintStaffKey, [this, click] { click(PrintButton); });
    key(kPlayStopKey, [this, click] { click(StopButton->isEnabled() ? StopButton : PlayButton); });
    key(kContinueKey, [this, click] { click(ContinueButton); });
}

QFileDialog& TFormStaffKorvel::SavePictureDialogStaff() {
    if (savePictureDialog_) return *savePictureDialog_;
    savePictureDialog_ = new QFileDialog(this);
    savePictureDialog_->setObjectName("SavePictureDialogStaff");
    savePictureDialog_->setAcceptMode(QFileDialog::AcceptSave);
    savePictureDialog_->setFileMode(QFileDialog::AnyFile);
    // Qt's own dialog, so that F1 finds its help context on every desktop. The name given is
    // only the start of each page's file, so an existing file of that very name is not asked
    // about.
    savePictureDialog_->setOption(QFileDialog::DontUseNativeDialog);
    savePictureDialog_->setOption(QFileDialog::DontConfirmOverwrite);
    savePictureDialog_->setNameFilters(SaveFilters());
    SetHelpContext(savePictureDialog_, kHelpPrintStaff);
    return *savePictureDialog_;
}

void TFormStaffKorvel::CreateDialogs() {
    StaffHideMenu = new QMenu("Hide", this);
    StaffHideMenu->setObjectName("StaffHideMenu");
    Close = new QAction("Close", this);
    Close->setObjectName("Close");
    Close->setShortcut(QKeySequence(Qt::Key_Escape));
    Close->setShortcutContext(Qt::WindowShortcut);
    StaffHideMenu->addAction(Close);
    addAction(Close); // the menu is never shown; the window holds the shortcut
    connect(Close, &QAction::triggered, this, &QDialog::close);
}

void TFormStaffKorvel::UseDialogs(TFormChooseStaff& chooseStaff, TFormChoosePrint& choosePrint) {
    chooseStaff_ = &chooseStaff;
    choosePrint_ = &choosePrint;
}

TPageChoiceDialog& TFormStaffKorvel::ChooseStaff() {
    if (!chooseStaff_) chooseStaff_ = new TFormChooseStaff(this);
    return *chooseStaff_;
}

TPageChoiceDialog& TFormStaffKorvel::ChoosePrint() {
    if (!choosePrint_) choosePrint_ = new TFormChoosePrint(this);
    return *choosePrint_;
}

void TFormStaffKorvel::SetPageCount(int count) {
    SpinEditPage->setMaximum(std::max(1, count));
    OfWhith->setText("of " + QString::number(SpinEditPage->maximum()));
}

void TFormStaffKorvel::SetSongFile(const QString& midiFile) {
    songName_ = QFileInfo(midiFile).completeBaseName();
}

void TFormStaffKorvel::SetPage(int page) {
    SpinEditPage->setValue(page);
    if (isVisible()) {
        ClrScr();
        ShowPage();
    }
}

void TFormStaffKorvel::ShowModal() {
    setWindowState(windowState() | Qt::WindowMaximized);
    exec();
}

void TFormStaffKorvel::CopyPlayStates() {
    const PlayStates states = play_.ButtonStates();
    PlayButton->setEnabled(states.Play);
    StopButton->setEnabled(states.Stop);
    ContinueButton->setEnabled(states.Continue);
}

void TFormStaffKorvel::RunPlayCommand(const std::function<void()>& command) {
    try {
        command();
    } catch (const std::exception& e) {
        ShowError(windowTitle(), e.what());
    }
    CopyPlayStates();
}

// The centring of the picture and the message panel, on create and on resize.
void TFormStaffKorvel::CenterControls() {
    auto left = [this](int controlWidth) { return std::max(0, (width() - controlWidth) / 2 - 15); };
    ImageStaff->move(left(ImageStaff->width()), kImageTop);
    PanelMessageFile->move(left(kPanelWidth), kPanelTop);
    pageArea_->setMinimumSize(ImageStaff->x() + ImageStaff->width(),
                              kImageTop + ImageStaff->height());
}

namespace {

// The sizes Ctrl++ and Ctrl+- step through.
constexpr double kZoomSteps[] = {0.5, 0.67, 0.75, 0.9, 1.0, 1.25, 1.5, 2.0, 2.5, 3.0, 4.0};

} // namespace

void TFormStaffKorvel::SetZoom(double zoom) {
    zoom_ = std::clamp(zoom, kZoomSteps[0], std::end(kZoomSteps)[-1]);
    ShowPage();
    ShowZoom();
    // The play line moved with the page: the view goes to it at once, not at the next system.
    if (!playLine_->isVisible()) return;
    musicSystem_ = {};
    QCoreApplication::sendPostedEvents(); // the scroll area takes the page's new size first
    FollowMusic();
}

void TFormStaffKorvel::ShowZoom() {
    LabelZoom->setText(QString("Zoom: %1 %").arg(qRound(zoom_ * 100)));
}

void TFormStaffKorvel::ZoomBy(int steps) {
    const int count = static_cast<int>(std::size(kZoomSteps));
    int nearest = 0;
    for (int i = 1; i < count; ++i)
        if (std::abs(kZoomSteps[i] - zoom_) < std::abs(kZoomSteps[nearest] - zoom_)) nearest = i;
    SetZoom(kZoomSteps[std::clamp(nearest + steps, 0, count - 1)]);
}

void TFormStaffKorvel::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    CenterControls();
}

void TFormStaffKorvel::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return; // the window coming back from minimized
    ClrScr();
    OfWhith->setText("of " + QString::number(SpinEditPage->maximum()));
    ShowPage();
    CopyPlayStates();
    SpinEditPage->setFocus();
    musicPage_ = 0; // opened while the music plays: to the music's page
    followTimer_.start();
    FollowMusic();
}

void TFormStaffKorvel::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    if (event->spontaneous()) return;
    followTimer_.stop();
    playLine_->hide();
}

// The music turns the page when it reaches another one; a page chosen by hand meanwhile stays
// until then.
void TFormStaffKorvel::FollowMusic() {
    const std::optional<int64_t> tick = play_.SoundingTick();
    const int shown = SpinEditPage->value();
    const std::optional<PlaySpot> spot =
        tick ? SpotOfTick(book_, *tick, GroupOfPage(book_, shown)) : std::nullopt;
    if (!spot) {
        playLine_->hide();
        return;
    }
    if (spot->Page != musicPage_) {
        musicPage_ = spot->Page;
        if (shown != spot->Page && PanelMessageFile->isHidden()) SetPage(spot->Page);
    }
    if (SpinEditPage->value() != spot->Page) {
        playLine_->hide();
        return;
    }
    const int width = std::max(2, qRound(2 * zoom_));
    const int top = std::max(0, qRound(spot->Top * zoom_));
    playLine_->setGeometry(qRound(spot->X * zoom_) - width / 2, top, width,
                           qRound(spot->Bottom * zoom_) - top);
    playLine_->show();
    playLine_->raise();
    KeepLineInView(*spot);
}

// A new system comes into view once, and scrolling by hand within it is left alone; along the
// system the view moves on when the line would leave it (a narrow window, a large page).
void TFormStaffKorvel::KeepLineInView(const PlaySpot& spot) {
    const QRect line = playLine_->geometry().translated(ImageStaff->pos());
    QScrollBar* across = ScrollBox1->horizontalScrollBar();
    const int x = line.center().x();
    if (spot.Page != musicSystem_.first || spot.Top != musicSystem_.second) {
        musicSystem_ = {spot.Page, spot.Top};
        ScrollBox1->ensureVisible(x, line.bottom(), kLineMargin, 10);
        ScrollBox1->ensureVisible(x, line.top(), kLineMargin, 10);
        // From the page's left edge when the line is seen from there: the staff labels whole.
        if (x + kLineMargin < ScrollBox1->viewport()->width()) across->setValue(0);
        return;
    }
    if (x < across->value() || x >= across->value() + ScrollBox1->viewport()->width())
        across->setValue(x - kLineMargin);
}

void TFormStaffKorvel::PlayFromPoint(int x, int y) {
    const int page = SpinEditPage->value();
    const std::optional<int64_t> tick = BarTickAt(book_, page, x, y);
    if (!tick) return;
    musicPage_ = page;
    RunPlayCommand([this, tick] { play_.PlayFromTick(*tick); });
    FollowMusic();
}

void TFormStaffKorvel::ClrScr() {
    canvas_.fill(Qt::white);
    ImageStaff->setPixmap(QPixmap::fromImage(canvas_));
}

void TFormStaffKorvel::Clamp() {
    // The typed text is taken first; the box clamps it to 1 .. maximum (TPageSpinBox::fixup).
    SpinEditPage->interpretText();
    SpinEditPage->setValue(std::clamp(SpinEditPage->value(), 1, SpinEditPage->maximum()));
}

void TFormStaffKorvel::ShowPage() {
    // Drawn for the screen's own pixels: a high-density screen gets a sharp page, not a
    // scaled-up bitmap.
    const double ratio = devicePixelRatioF();
    canvas_ = RenderPage(StaffPage(book_, SpinEditPage->value()), zoom_ * ratio);
    canvas_.setDevicePixelRatio(ratio);
    ImageStaff->resize(qRound(kPageWidth * zoom_), qRound(kPageHeight * zoom_));
    ImageStaff->setPixmap(QPixmap::fromImage(canvas_));
    CenterControls();
}

void TFormStaffKorvel::SpinEditPageKeyUp(int key) {
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        ClrScr();
        Clamp();
        ShowPage();
        break;
    case Qt::Key_Home:
        ClrScr();
        SpinEditPage->setValue(1);
        ShowPage();
        break;
    case Qt::Key_End:
        ClrScr();
        SpinEditPage->setValue(SpinEditPage->maximum());
        ShowPage();
        break;
    default:
        break;
    }
}

void TFormStaffKorvel::SpinEditPageMouseUp() {
    ClrScr();
    Clamp();
    ShowPage();
}

bool TFormStaffKorvel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ImageStaff && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && (mouse->modifiers() & Qt::ControlModifier)) {
            const QPointF at = mouse->position() / zoom_;
            PlayFromPoint(qFloor(at.x()), qFloor(at.y()));
            return true;
        }
    }
    const bool box = SpinEditPage && (watched == SpinEditPage || watched->parent() == SpinEditPage);
    if (event->type() == QEvent::Wheel && (box || watched == ScrollBox1->viewport())) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            if (wheel->angleDelta().y() != 0) ZoomBy(wheel->angleDelta().y() > 0 ? 1 : -1);
            return true;
        }
    }
    if (box) {
        switch (event->type()) {
        case QEvent::KeyRelease:
            if (watched == SpinEditPage) SpinEditPageKeyUp(static_cast<QKeyEvent*>(event)->key());
            break;
        case QEvent::MouseButtonRelease:
            // After the box has taken the click (an arrow steps the value on press).
            SpinEditPageMouseUp();
            break;
        case QEvent::Wheel:
            return true; // only Enter, the arrows, Home, End and clicks turn the page
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFormStaffKorvel::ShowMessage(const QString& text) {
    PanelMessageFile->show();
    ImageStaff->hide();
    LabelFile->setText(text);
    ScrollBox1->ensureWidgetVisible(PanelMessageFile); // wherever the page was scrolled to
    repaint();
}

void TFormStaffKorvel::ShowPictureAgain() {
    LabelFile->setText("done ...");
    ClrScr();
    ShowPage();
    ImageStaff->show();
    PanelMessageFile->hide();
    repaint();
}

// The main window's "Print ..." runs while this window is closed; its boxes then go over the
// window the user is in.
QWidget* TFormStaffKorvel::DialogParent() {
    if (isVisible()) return this;
    if (QWidget* active = QApplication::activeWindow()) return active;
    return this;
}

void TFormStaffKorvel::ShowError(const QString& title, const std::string& message) {
    QMessageBox::critical(DialogParent(), title, QString::fromStdString(message));
}

namespace {
constexpr int kMusicXmlFilter = int(pdf::kPageFormats.size()); // after the page formats
} // namespace

bool TFormStaffKorvel::RefusesPageCount(const std::vector<int>& pages, const QString& title) {
    // The main window's chain takes the song limits as they are.
    const std::string refusal =
        pdf::PageCountRefusal(pages, SpinEditPage->maximum(), SongLimits{}.MaxPagesWritten);
    if (refusal.empty()) return false;
    ShowError(title, refusal + "; choose fewer pages");
    return true;
}

void TFormStaffKorvel::SaveButtonClick() {
    TPageChoiceDialog& choose = ChooseStaff();
    choose.SetPageCount(SpinEditPage->maximum());
    choose.ShowModal();
    if (choose.Cancelled) return;
    if (SavePictureDialogStaff().exec() != QDialog::Accepted) return;
    const QStringList files = savePictureDialog_->selectedFiles();
    if (files.isEmpty()) return;
    const std::string name = files.first().toStdString();
    const int filter =
        savePictureDialog_->nameFilters().indexOf(savePictureDialog_->selectedNameFilter());
    if (filter == kMusicXmlFilter) return SaveScore(name);
    const pdf::PageFormat& format =
        pdf::kPageFormats[size_t(std::clamp(filter, 0, kMusicXmlFilter - 1))];

    const int n = SpinEditPage->maximum();
    const std::vector<int> pages = ChosenPages(choose.PageChosen, n);
    if (RefusesPageCount(pages, "Save Staff")) return;
    try {
        if (format.oneFile) {
            const std::string file = PdfFileName(name);
            ShowMessage("Now creating file " + QString::fromStdString(file));
            SaveBookPdf(book_, pages, file);
        } else {
            SavePageFiles(book_, pages, name, std::string(format.extension),
                          [&](int page, const std::string& file) {
                              ShowMessage("Now creating file " + QString::number(page) + " of " +
                                          QString::number(n) +
                                          "    name:" + QString::fromStdString(file));
                          });
        }
    } catch (const std::exception& e) {
        // The remaining pages are skipped, and the picture comes back.
        ShowPictureAgain();
        ShowError("Save Staff", e.what());
        return;
    }
    ShowPictureAgain();
}

// The whole score, whatever pages were chosen: a notation program lays out its own pages.
void TFormStaffKorvel::SaveScore(const std::string& name) {
    const std::string file = MusicXmlFileName(name);
    ShowMessage("Now creating file " + QString::fromStdString(file));
    try {
        if (!scoreWriter_) throw std::runtime_error("There is no song to write.");
        scoreWriter_(file);
    } catch (const std::exception& e) {
        ShowPictureAgain();
        ShowError("Save Staff", e.what());
        return;
    }
    ShowPictureAgain();
}

void TFormStaffKorvel::PrintButtonClick() {
    TPageChoiceDialog& choose = ChoosePrint();
    choose.SetPageCount(SpinEditPage->maximum());
    choose.ShowModal();
    if (choose.Cancelled) return;
    const int n = SpinEditPage->maximum();
    const std::vector<int> pages = ChosenPages(choose.PageChosen, n);

    QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) {
        const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
        if (!printers.isEmpty()) info = printers.first();
    }
    if (info.isNull()) {
        OfferPdfInstead(pages);
        return;
    }
    try {
        QPrinter printer(info, QPrinter::HighResolution);
        printer.setDocName(windowTitle());
        PrintPages(printer, book_, pages, [&](int page) {
            ShowMessage("Now printing page " + QString::number(page) + " of " + QString::number(n));
        });
    } catch (const std::exception& e) {
        ShowPictureAgain();
        ShowError("Print ...", e.what());
        return;
    }
    ShowPictureAgain();
}

void TFormStaffKorvel::OfferPdfInstead(const std::vector<int>& pages) {
    if (RefusesPageCount(pages, "Print ...")) return;
    const auto answer = QMessageBox::question(
        DialogParent(), "Print ...",
        "There is no printer installed.\nWrite the chosen pages to a PDF file instead?",
        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (answer != QMessageBox::Yes) return;
    QFileDialog dialog(DialogParent(), "Print to PDF");
    dialog.setObjectName("PrintPdfDialog");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilters({"PDF (*.pdf)"});
    dialog.setDefaultSuffix("pdf");
    if (!songName_.isEmpty()) dialog.selectFile(songName_ + ".pdf");
    SetHelpContext(&dialog, kHelpPrintStaff);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const std::string file = PdfFileName(dialog.selectedFiles().first().toStdString());
    try {
        ShowMessage("Now creating file " + QString::fromStdString(file));
        PrintPagesToPdf(book_, pages, file, windowTitle()); // on paper, as a printer would
    } catch (const std::exception& e) {
        ShowPictureAgain();
        ShowError("Print ...", e.what());
        return;
    }
    ShowPictureAgain();
}

} // namespace korvel
