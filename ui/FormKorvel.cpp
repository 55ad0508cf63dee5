#include "ui/FormKorvel.h"

#include "playback/PlayTime.h"
#include "render/TextDecoding.h"
#include "rounding/RoundRows.h"
#include "song/OpenMIDIFile.h"
#include "ui/AboutBoxKorvel.h"
#include "ui/DataFiles.h"
#include "ui/Design.h"
#include "ui/FormChooseTrack.h"
#include "ui/FormHelpKorvel.h"
#include "ui/FormInfoFile.h"
#include "ui/FormInfoKorvel.h"
#include "ui/FormPlayList.h"
#include "ui/FormStaffKorvel.h"
#include "ui/FormStartKorvel.h"
#include "ui/SoundControls.h"
#include "ui/ToolIcons.h"
#include "util/KUtils.h"
#include "util/SettingsFile.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QStandardPaths>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

namespace korvel {

// Esc while the work runs: the song being built is dropped, the previous one stays.
struct TChainAbandoned {};

// The progress panel: a label and a 0..100 bar. While a pass runs the window goes on
// painting and answers Esc, which abandons the work; other input waits, so that no command
// can start inside the running one. A new label is painted at once; the bar and the rest of
// the window at most once a display frame, as a percent between two frames is never seen and
// painting each one cost more than the passes themselves. The work's last percent is shown
// when it ends, for the dialog that may follow.
class TQuickInfoProgress : public QObject, public Progress {
  public:
    explicit TQuickInfoProgress(TFormKorvel& form) : form_(form) {}
    void Begin(const std::string& label) override {
        form_.PanelQuickInfo->show();
        form_.PanelQuickInfo->raise();
        form_.LabelQuickInfo->setText(QString::fromStdString(label));
        percent_ = 0;
        form_.ProgressBarQuickInfo->setValue(0);
        form_.PanelQuickInfo->repaint();
        Answer();
    }
    void SetPercent(int percent) override {
        percent_ = percent;
        if (frame_.isValid() && frame_.nsecsElapsed() < kFrameNanoseconds) return;
        ShowPercent();
        Answer();
    }
    void StartWork() {
        abandoned_ = false;
        qApp->installEventFilter(this);
    }
    // The panel shows work running; once it has ended nothing stale stays on screen.
    void EndWork() {
        ShowPercent();
        qApp->removeEventFilter(this);
        form_.PanelQuickInfo->hide();
    }
    bool CloseAsked() const { return closeAsked_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) abandoned_ = true;
            return true;
        case QEvent::Close:
            if (watched != &form_) return false;
            abandoned_ = closeAsked_ = true; // the window closes once the work has stopped
            event->ignore();
            return true;
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        default:
            return false;
        }
    }

  private:
    void ShowPercent() {
        form_.ProgressBarQuickInfo->setValue(percent_); // repainted at once when it changes
    }
    void Answer() {
        QCoreApplication::processEvents();
        frame_.start();
        if (abandoned_) throw TChainAbandoned{};
    }

    static constexpr qint64 kFrameNanoseconds = 16'000'000;

    TFormKorvel& form_;
    QElapsedTimer frame_; // since the window last answered
    int percent_ = 0;     // the last one reported
    bool abandoned_ = false;
    bool closeAsked_ = false;
};

// A pass of the chain running: the window answers as above.
class TWorkScope {
  public:
    explicit TWorkScope(TQuickInfoProgress& progress) : progress_(progress) {
        progress_.StartWork();
    }
    ~TWorkScope() { progress_.EndWork(); }
    TWorkScope(const TWorkScope&) = delete;
    TWorkScope& operator=(const TWorkScope&) = delete;

  private:
    TQuickInfoProgress& progress_;
};

namespace {

// The designed window's caption, menu and frame took this much of its 365-pixel height.
constexpr int kDesignFrameHeight = 46;
constexpr int kDesignWidth = 640;
constexpr int kRoundGridWidths[] = {35, 92, 26, 57, 52, 43, 49, 39};
constexpr int kGridTop = 30;
constexpr int kGridLeastHeight = 289;

QString FromMidiText(const std::string& bytes) {
    return DecodePageText(bytes);
}

std::string ToPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

QString FromPath(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

QLineEdit* ValueBox(QWidget* parent, const char* name, const QString& text, const QString& hint,
                    int x, int width) {
    auto* box = new QLineEdit(text, parent);
    box->setObjectName(name);
    box->setReadOnly(true);
    box->setToolTip(hint);
    box->setTextMargins(0, 0, 0, 0);
    Place(box, x, 4, width, 21);
    return box;
}

QToolButton* ToolButton(QWidget* parent, const char* name, const QString& hint, ToolPicture picture,
                        int x) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolTip(hint);
    button->setIcon(ToolIcon(picture));
    button->setAutoRaise(true);
    Place(button, x, 2, 25, 25);
    return button;
}

QTableView* Grid(QWidget* parent, const char* name, const QString& hint) {
    auto* grid = new QTableView(parent);
    grid->setObjectName(name);
    grid->setToolTip(hint);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(14);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->horizontalHeader()->setMinimumSectionSize(10);
    grid->horizontalHeader()->setHighlightSections(false);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grid->setWordWrap(false);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return grid;
}

QString RecentListFile() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/reopen";
}

} // namespace

TFormKorvel::TFormKorvel(TFormStartKorvel* splash, QWidget* parent)
    : QMainWindow(parent), splash_(splash), recent_(ToPath(RecentListFile())) {
    setObjectName("FormKorvel");
    setWindowTitle("Korvel");
    setFont(DesignFont());
    setAcceptDrops(true);
    SetHelpContext(this, kHelpContents);
    progress_ = std::make_unique<TQuickInfoProgress>(*this);
    // The staff pages are drawn with the face "Korvel" for the life of the process.
    font_ =
        std::make_unique<FontRegistry>(std::vector<std::string>{ToPath(FindDataFile("k1.ttf"))});
    if (!font_->Registered())
        qWarning("korvel: the music font k1.ttf was not found in %s",
                 qPrintable(DataFolders().join(", ")));
    CreateMenus();
    setCentralWidget(new QWidget(this));
    CreateBand();
    CreateGrids();
    CreatePanel();
    FitRoundGridColumns();

    ComboBoxResolution->setCurrentIndex(1);
    // The chain's first song is empty, at "1/16".
    MediaPlayerKorvel = CreateMediaPlayer();
    MediaPlayerKorvel->OnNotify = [this] {
        // The device may report from its own thread; the notice is handled on the window's.
        QMetaObject::invokeMethod(
            this, [this] { MediaPlayerKorvelNotify(); }, Qt::QueuedConnection);
    };
    recent_.Read();
    UpdateRecentMenu();
    if (splash_) {
        splash_->TimerStart->start();
        connect(splash_, &TFormStartKorvel::Closed, this, [this] {
            // The splash held the keys: they go to the window the user works in.
            QTimer::singleShot(0, this, [this] {
                QWidget* next = QApplication::activeModalWidget();
                if (!next) next = this;
                if (!next->isVisible()) return;
                next->raise();
                next->activateWindow();
            });
        });
    }

    const int client = kGridTop + kGridLeastHeight;
    // As wide as designed, or as the band needs in the desktop font.
    const int width = std::max(kDesignWidth, bandRight_ + 4);
    Band->resize(width, Band->height());
    RoundTrackGrid->resize(RoundTrackGrid->width() + width - kDesignWidth, kGridLeastHeight);
    resize(width, menuBar()->sizeHint().height() + client);
    setMinimumSize(184, menuBar()->sizeHint().height() + 75 - kDesignFrameHeight);
    setMaximumSize(width, menuBar()->sizeHint().height() + 768 - kDesignFrameHeight);
    resize(StartSize());

    TimerLFIcon = new QTimer(this);
    TimerLFIcon->setObjectName("TimerLFIcon");
    TimerLFIcon->setSingleShot(true);
    TimerLFIcon->setInterval(1);
    connect(TimerLFIcon, &QTimer::timeout, this, &TFormKorvel::TimerLFIconTimer);
    TimerLFIcon->start();
}

namespace {

constexpr const char* kWidthKey = "window.width";
constexpr const char* kHeightKey = "window.height";

} // namespace

// The size the user left the window at, else as tall as three quarters of the screen allow:
// the designed height shows a score of grid rows, too few to read a song by.
QSize TFormKorvel::StartSize() const {
    TSettingsFile settings(ToPath(SettingsFileName()));
    settings.Read();
    const QSize least = minimumSize(), most = maximumSize();
    const auto width = settings.Number(kWidthKey, least.width(), most.width());
    const auto height = settings.Number(kHeightKey, least.height(), most.height());
    if (width && height) return {*width, *height};
    const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
    const int room = shown ? shown->availableGeometry().height() * 3 / 4 : 0;
    return {size().width(), std::clamp(room, size().height(), most.height())};
}

// The size is remembered for the next start; a settings file that cannot be written forgets it.
void TFormKorvel::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    if (!event->isAccepted() || isMaximized() || isMinimized() || isFullScreen()) return;
    TSettingsFile settings(ToPath(SettingsFileName()));
    settings.Read();
    settings.Write(kWidthKey, std::to_string(width()));
    settings.Write(kHeightKey, std::to_string(height()));
}

TFormKorvel::~TFormKorvel() {
    // The grids show rows of the song, which goes before the window's children do.
    delete centralWidget();
}

void TFormKorvel::UseWindows(const TKorvelWindows& windows) {
    windows_ = windows;
    if (windows_.Staff) windows_.Staff->addActions(StaffWindowCommands());
    if (windows_.ChooseTrack)
        connect(windows_.ChooseTrack, &TFormChooseTrack::ResolutionChosen, this,
                [this](int index) { ComboBoxResolution->setCurrentIndex(index); });
}

// The commands that stay at hand while the staff window is in front, with their keys. The staff
// window has keys of its own for its buttons (Ctrl+S and Ctrl+P its pages, the play keys) and
// the volume; F12 shows it already, and the play list waits until the staff window closes.
QList<QAction*> TFormKorvel::StaffWindowCommands() const {
    QList<QAction*> commands{Open1,      Exit1,      BPMChange1, MeterChange1,
                             KeyChange1, TrackList1, InfoList1};
    for (QAction* reopen : RE) commands.append(reopen);
    return commands;
}

void TFormKorvel::CreateMenus() {
    auto item = [this](QMenu* menu, const char* name, const QString& text, const QKeySequence& key,
                       bool enabled, auto handler) {
        QAction* action = menu->addAction(text);
        action->setObjectName(name);
        action->setShortcut(key);
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    QMenu* file = menuBar()->addMenu("&File");
    file->setObjectName("File1");
    Open1 = item(file, "Open1", "&Open", QKeySequence(Qt::Key_F3), true, &TFormKorvel::OpenClick);
    Open1->setIcon(ToolIcon(ToolPicture::Open));
    Reopen1 = file->addMenu("&Reopen");
    Reopen1->setObjectName("Reopen1");
    for (int i = 0; i < kRecentCount; ++i) {
        const QString name = QString("RE%1").arg(i + 1);
        RE[size_t(i)] = item(Reopen1, qPrintable(name), QString::number(i + 1),
                             QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + i)), false,
                             [this, i] { ReopenClick(i + 1); });
        RE[size_t(i)]->setVisible(false);
    }
    // A menu of hidden items opens as nothing, and Qt then never opened it again.
    ReopenNone = Reopen1->addAction("(no file opened yet)");
    ReopenNone->setObjectName("ReopenNone");
    ReopenNone->setEnabled(false);
    SaveAs1 = item(file, "SaveAs1", "Save as", QKeySequence(Qt::CTRL | Qt::Key_S), false,
                   &TFormKorvel::SaveAsClick);
    file->addSeparator();
    Print1 = item(file, "Print1", "Print ...", QKeySequence(Qt::CTRL | Qt::Key_P), false,
                  &TFormKorvel::PrintClick);
    Print1->setIcon(ToolIcon(ToolPicture::Print));
    file->addSeparator();
    Exit1 = item(file, "Exit1", "E&xit", QKeySequence(Qt::ALT | Qt::Key_X), true,
                 &TFormKorvel::ExitClick);

    QMenu* view = menuBar()->addMenu("&View");
    view->setObjectName("View1");
    BPMChange1 = item(view, "BPMChange1", "&BPM Change", QKeySequence(Qt::CTRL | Qt::Key_B), false,
                      &TFormKorvel::EditBpmClick);
    MeterChange1 = item(view, "MeterChange1", "&Meter Change", QKeySequence(Qt::CTRL | Qt::Key_M),
                        false, &TFormKorvel::EditMeterClick);
    KeyChange1 = item(view, "KeyChange1", "&Key Change", QKeySequence(Qt::CTRL | Qt::Key_K), false,
                      &TFormKorvel::EditKeyClick);
    view->addSeparator();
    Staff1 =
        item(view, "Staff1", "&Staff", QKeySequence(Qt::Key_F12), false, &TFormKorvel::StaffClick);
    Staff1->setIcon(ToolIcon(ToolPicture::Staff));
    TrackList1 = item(view, "TrackList1", "&Track List", QKeySequence(Qt::CTRL | Qt::Key_T), false,
                      &TFormKorvel::TrackListClick);
    TrackList1->setIcon(ToolIcon(ToolPicture::TrackList));
    InfoList1 = item(view, "InfoList1", "&Info List", QKeySequence(Qt::CTRL | Qt::Key_I), false,
                     &TFormKorvel::InfoListClick);

    QMenu* realtime = menuBar()->addMenu("&Realtime");
    realtime->setObjectName("Realtime1");
    // Play and Stop share their key: only one of them is enabled at a time.
    Play1 = item(realtime, "Play1", "&Play", kPlayStopKey, false, &TFormKorvel::PlayClick);
    Play1->setIcon(ToolIcon(ToolPicture::Play));
    Stop1 = item(realtime, "Stop1", "&Stop", kPlayStopKey, false, &TFormKorvel::StopClick);
    Stop1->setIcon(ToolIcon(ToolPicture::Stop));
    Continue1 =
        item(realtime, "Continue1", "&Continue", kContinueKey, false, &TFormKorvel::ContinueClick);
    Continue1->setIcon(ToolIcon(ToolPicture::Continue));
    realtime->addSeparator();
    PlayList1 = item(realtime, "PlayList1", "Play &List...", QKeySequence(Qt::CTRL | Qt::Key_L),
                     true, &TFormKorvel::PlayListClick);
    CreateVolumeItems(realtime);

    QMenu* help = menuBar()->addMenu("&Help");
    help->setObjectName("Help1");
    About1 = item(help, "About1", "&About...", QKeySequence(), true, &TFormKorvel::AboutClick);
    KorvelHelp1 = item(help, "KorvelHelp1", "Korvel &Help", QKeySequence(Qt::Key_F1), true,
                       &TFormKorvel::HelpClick);
}

// The volume: one for every player of the program, shown in the menu as it is now.
void TFormKorvel::CreateVolumeItems(QMenu* realtime) {
    realtime->addSeparator();
    auto step = [this, realtime](const char* name, const QString& text, Qt::Key key, int delta) {
        QAction* action = realtime->addAction(text);
        action->setObjectName(name);
        action->setShortcut(QKeySequence(Qt::CTRL | key));
        connect(action, &QAction::triggered, this, [delta] { TVolume::Instance().Step(delta); });
        return action;
    };
    VolumeUp1 = step("VolumeUp1", "Volume &up", Qt::Key_Up, TVolume::kStep);
    VolumeDown1 = step("VolumeDown1", "Volume &down", Qt::Key_Down, -TVolume::kStep);
    Volume1 = realtime->addAction(QString());
    Volume1->setObjectName("Volume1");
    Volume1->setEnabled(false);
    auto show = [this](int percent) { Volume1->setText(QString("Volume: %1 %").arg(percent)); };
    connect(&TVolume::Instance(), &TVolume::Changed, this, show);
    show(TVolume::Instance().Percent());
}

void TFormKorvel::CreateBand() {
    Band = new QWidget(centralWidget());
    Band->setObjectName("CoolBar1");
    Place(Band, 0, 0, 640, 29);
    OpenButton = ToolButton(Band, "OpenButton", "Open (F3)", ToolPicture::Open, 2);
    PlayButton =
        ToolButton(Band, "PlayButton", HintWithKey("Play", kPlayStopKey), ToolPicture::Play, 27);
    StopButton =
        ToolButton(Band, "StopButton", HintWithKey("Stop", kPlayStopKey), ToolPicture::Stop, 52);
    ContinueButton = ToolButton(Band, "ContinueButton", HintWithKey("Continue", kContinueKey),
                                ToolPicture::Continue, 77);
    StaffButton = ToolButton(Band, "StaffButton", "Staff (F12)", ToolPicture::Staff, 110);
    TrackListButton =
        ToolButton(Band, "TrackListButton", "Track list (Ctrl+T)", ToolPicture::TrackList, 135);
    connect(OpenButton, &QToolButton::clicked, this, &TFormKorvel::OpenClick);
    connect(PlayButton, &QToolButton::clicked, this, &TFormKorvel::PlayClick);
    connect(StopButton, &QToolButton::clicked, this, &TFormKorvel::StopClick);
    connect(ContinueButton, &QToolButton::clicked, this, &TFormKorvel::ContinueClick);
    connect(StaffButton, &QToolButton::clicked, this, &TFormKorvel::StaffClick);
    connect(TrackListButton, &QToolButton::clicked, this, &TFormKorvel::TrackListClick);
    for (QToolButton* b : {PlayButton, StopButton, ContinueButton, StaffButton, TrackListButton})
        b->setEnabled(false);

    ComboBoxResolution = new QComboBox(Band);
    ComboBoxResolution->setObjectName("ComboBoxResolution");
    AddResolutions(ComboBoxResolution);
    ComboBoxResolution->setToolTip("Resolution of MIDI events");
    ComboBoxResolution->setEnabled(false);
    Place(ComboBoxResolution, 238, 4, 49, 21);
    connect(ComboBoxResolution, &QComboBox::activated, this,
            &TFormKorvel::ComboBoxResolutionChange);
    EditLength = ValueBox(Band, "EditLength", "0:00:000", "Song length", 332, 65);
    EditLength->setEnabled(false);
    // The play length, in the one format of play times, from before the first Play on.
    EditLength1 = ValueBox(Band, "EditLength1", QString::fromStdString(FormatPlayTime(0)),
                           "Song length", 324, 73);
    EditBpm = ValueBox(Band, "EditBpm", "000", "BPM (click)", 424, 25);
    EditMeter = ValueBox(Band, "EditMeter", "0", "Meter (click)", 481, 35);
    EditKey = ValueBox(Band, "EditKey", "0", "Key  (click)", 538, 25);
    EditTPQ = ValueBox(Band, "EditTPQ", QString(), "Ticks Per Quarter", 588, 25); // no file yet
    for (QLineEdit* box : {EditBpm, EditMeter, EditKey}) {
        box->setMaxLength(3);
        box->setCursor(Qt::UpArrowCursor);
        box->setEnabled(false);
        box->installEventFilter(this);
    }
    auto label = [this](const QString& text, int boxX) {
        auto* l = new QLabel(text, Band);
        return RowPlace{l, boxX - NeededWidth(l) - 3, 0};
    };
    bandRight_ = PlaceRow({label("Resolution", 238),
                           {ComboBoxResolution, 238, 49},
                           label("Length", 324),
                           {EditLength1, 324, 73, "00:00:00:000"},
                           label("BPM", 424),
                           {EditBpm, 424, 25, "000"},
                           label("Meter", 481),
                           {EditMeter, 481, 35, "12/8"},
                           label("Key", 538),
                           {EditKey, 538, 25, "7#"},
                           label("TPQ", 588),
                           {EditTPQ, 588, 25, "0000"}},
                          4, 21);
    // The song length box lies under the play length box, as designed.
    EditLength->setGeometry(EditLength1->x() + 8, 4, EditLength1->width() - 8, 21);
    EditLength1->raise();
}

void TFormKorvel::CreateGrids() {
    TracksGrid = Grid(centralWidget(), "TracksGrid", "MIDI tracks");
    Place(TracksGrid, 0, kGridTop, 209, kGridLeastHeight);
    tracksModel_ = new TGridModel<2>(&chain_.Current().views.TrackGrid, this);
    TracksGrid->setModel(tracksModel_);
    TracksGrid->setColumnWidth(0, 111);
    TracksGrid->setColumnWidth(1, 77);

    RoundTrackGrid =
        Grid(centralWidget(), "RoundTrackGrid", "Rounded MIDI event from all selected tracks");
    Place(RoundTrackGrid, 212, kGridTop, 421, kGridLeastHeight);
    roundModel_ = new TEventGridModel(&chain_.Current(), this);
    RoundTrackGrid->setModel(roundModel_);
    roundCells_ = new TFittingDelegate(RoundTrackGrid);
    RoundTrackGrid->setItemDelegate(roundCells_);
    for (int c = 0; c < 8; ++c) RoundTrackGrid->setColumnWidth(c, kRoundGridWidths[c]);
}

void TFormKorvel::CreatePanel() {
    PanelQuickInfo = new QFrame(centralWidget());
    PanelQuickInfo->setObjectName("PanelQuickInfo");
    PanelQuickInfo->setFrameShape(QFrame::Box);
    PanelQuickInfo->setAutoFillBackground(true);
    Place(PanelQuickInfo, 123, 134, 385, 51);
    LabelQuickInfo = new QLabel(PanelQuickInfo);
    LabelQuickInfo->setObjectName("LabelQuickInfo");
    Place(LabelQuickInfo, 27, 30, 278, 16);
    ProgressBarQuickInfo = new QProgressBar(PanelQuickInfo);
    ProgressBarQuickInfo->setObjectName("ProgressBarQuickInfo");
    ProgressBarQuickInfo->setRange(0, 100);
    ProgressBarQuickInfo->setTextVisible(false);
    Place(ProgressBarQuickInfo, 7, 6, 368, 21);
    PanelQuickInfo->installEventFilter(this);
    PanelQuickInfo->hide();
}

QFileDialog& TFormKorvel::OpenDialogKorvel() {
    if (openDialog_) return *openDialog_;
    openDialog_ = new QFileDialog(this, "Open");
    openDialog_->setObjectName("OpenDialogKorvel");
    openDialog_->setNameFilter("MIDI file (*.mid)");
    openDialog_->setFileMode(QFileDialog::ExistingFile);
    openDialog_->setAcceptMode(QFileDialog::AcceptOpen);
    SetHelpContext(openDialog_, kHelpOpenDialog);
    if (!openFolder_.isEmpty()) openDialog_->setDirectory(openFolder_);
    return *openDialog_;
}

QFileDialog& TFormKorvel::SaveAsDialogKorvel() {
    if (saveAsDialog_) return *saveAsDialog_;
    saveAsDialog_ = new QFileDialog(this, "Save as");
    saveAsDialog_->setObjectName("SaveAsDialogKorvel");
    saveAsDialog_->setNameFilter("MIDI File (*.mid)");
    saveAsDialog_->setAcceptMode(QFileDialog::AcceptSave);
    SetHelpContext(saveAsDialog_, kHelpSaveAsDialog);
    if (!saveAsFile_.isEmpty()) saveAsDialog_->selectFile(saveAsFile_);
    return *saveAsDialog_;
}

void TFormKorvel::TimerLFIconTimer() {
    TimerLFIcon->stop();
    if (!CommandLineFile.isEmpty() && QFileInfo(CommandLineFile).isFile())
        RunWorkChain(CommandLineFile);
}

// ---- The work chain ----

void TFormKorvel::OpenClick() {
    if (busy_) return;
    const bool accepted = OpenDialogKorvel().exec() == QDialog::Accepted;
    CloseStrayPopups();
    if (!accepted) return;
    const QStringList files = openDialog_->selectedFiles();
    if (!files.isEmpty()) RunWorkChain(files.first());
}

void TFormKorvel::ReopenClick(int entry) {
    const std::string path = recent_.Entries()[size_t(entry - 1)]; // a copy: loading moves it
    if (!path.empty()) RunWorkChain(FromPath(path));
}

void TFormKorvel::RunWorkChain(const QString& path) {
    if (busy_) return;
    busy_ = true;
    // The song that plays is not the one being opened.
    if (MediaPlayerKorvel->Mode() == TMPModes::Playing) StopMainPlayer();
    const std::string file = ToPath(path);
    try {
        TWorkScope work(*progress_);
        chain_.Open(file, *progress_);
    } catch (const TChainAbandoned&) {
        EndChain();
        return;
    } catch (const MidiReadError& e) {
        ChainError(path, QString::fromStdString(e.Reason()));
        EndChain();
        return;
    } catch (const std::bad_alloc&) {
        ChainError(path, "There is not enough memory to load this file.");
        EndChain();
        return;
    }
    if (chain_.Pending().song.EmptySong) {
        ShowEmptySong(path);
        EndChain();
        return;
    }
    try {
        recent_.AddRecent(file);
    } catch (const RecentListError& e) {
        QMessageBox::warning(this, "Korvel", QString::fromStdString(e.what()));
    }
    UpdateRecentMenu();
    openFolder_ = QFileInfo(path).absolutePath(); // the next file is near
    if (openDialog_) openDialog_->setDirectory(openFolder_);

    const std::vector<bool> previousChoice = windows_.ChooseTrack->CheckedItems();
    const bool previousExit = !windows_.ChooseTrack->ExitButton->isHidden();
    // The main window goes on showing the song shown, whole, until the new one is taken.
    windows_.ChooseTrack->FillItems(chain_.Pending().views.TrackItems);
    if (windows_.ChooseTrack->ShowModal(chain_.Pending().song) && RoundAndDraw()) {
        TakeSong();
    } else {
        // The previous song stays; the track list shows it again.
        const TKorvelSong& current = chain_.Current();
        windows_.ChooseTrack->FillItems(current.views.TrackItems);
        windows_.ChooseTrack->SetCheckedItems(previousChoice);
        windows_.ChooseTrack->ExitButton->setVisible(previousExit);
        ComboBoxResolution->setCurrentIndex(current.song.ResolutionIndex);
    }
    EndChain();
}

void TFormKorvel::TrackListClick() {
    if (busy_ || chain_.Current().song.LoadedRowCount == 0) return;
    busy_ = true;
    chain_.Reround();
    const std::vector<bool> previousChoice = windows_.ChooseTrack->CheckedItems();
    const bool chosen = windows_.ChooseTrack->ShowModal(chain_.Pending().song);
    if (!chosen) {
        chain_.KeepPendingResolution(); // Exit keeps the resolution
    } else if (RoundAndDraw()) {
        TakeSong();
    } else {
        windows_.ChooseTrack->SetCheckedItems(previousChoice);
        ComboBoxResolution->setCurrentIndex(chain_.Current().song.ResolutionIndex);
    }
    EndChain();
}

void TFormKorvel::ComboBoxResolutionChange(int index) {
    if (busy_ || index < 0 || index == chain_.Current().song.ResolutionIndex) return;
    busy_ = true;
    chain_.Reround();
    chain_.ChooseResolution(static_cast<uint8_t>(index));
    if (RoundAndDraw()) {
        TakeSong();
    } else {
        ComboBoxResolution->setCurrentIndex(chain_.Current().song.ResolutionIndex);
    }
    EndChain();
}

// Rounding and staff drawing of the chain's pending song, with the dialog's options.
bool TFormKorvel::RoundAndDraw() {
    const std::string file = chain_.PendingReader().Filename();
    try {
        TWorkScope work(*progress_);
        chain_.RoundAndDraw({windows_.ChooseTrack->Analysis(), windows_.ChooseTrack->ViewOptions()},
                            *progress_);
        ShowRoundingDone();
        return true;
    } catch (const TChainAbandoned&) {
        HideQuickInfo();
    } catch (const SongTooLarge& e) {
        ChainError(FromPath(file), QString::fromStdString(e.what()));
    } catch (const std::bad_alloc&) {
        ChainError(FromPath(file), "There is not enough memory to round this song.");
    }
    return false;
}

// The chain's pending song becomes the one shown; the staff window opens on its pages once the
// command has ended (EndChain), so that its keys find the program free.
void TFormKorvel::TakeSong() {
    chain_.Take();
    const TKorvelSong& current = chain_.Current();
    roundModel_->Show(&current); // the views forget the rows they showed
    ShowLoaded(current);         // and so does the track grid
    ShowRounded();
    if (windows_.Staff) {
        windows_.Staff->SetPageCount(current.book.PageCount);
        windows_.Staff->SetSongFile(FromPath(current.reader.Filename()));
    }
    staffWaits_ = true;
}

// The end of every layout: the staff window on the new pages.
void TFormKorvel::ShowStaffPages() {
    const TMidiFile& reader = chain_.Current().reader;
    ShowStaffWindow(FromMidiText(StaffCaption(reader.Filename(), reader.TrackAt(0).Name())));
}

void TFormKorvel::ShowLoaded(const TKorvelSong& song) {
    setWindowTitle(FromMidiText(song.views.Caption.empty() ? "Korvel" : song.views.Caption));
    tracksModel_->Show(&song.views.TrackGrid);
    if (windows_.Info) windows_.Info->ShowTexts(song.views);
    saveAsFile_ = FromPath(song.views.SaveAsFileName);
    if (saveAsDialog_) saveAsDialog_->selectFile(saveAsFile_);
    EditLength1->setText(QString::fromStdString(FormatPlayTime(0))); // until it plays
}

// The columns of numbers and short codes widen as far as their texts need in the desktop
// font; the name column keeps its width and shortens long names, as it can be sized.
void TFormKorvel::FitRoundGridColumns() {
    TFittingDelegate::Fit fit(*roundCells_);
    for (int c = 0; c < 8; ++c) {
        if (c == 1) continue;
        RoundTrackGrid->resizeColumnToContents(c); // reads the header and the first rows
        const int needed = std::max(RoundTrackGrid->columnWidth(c), LastRowsWidth(c));
        RoundTrackGrid->setColumnWidth(c, std::max(kRoundGridWidths[c], needed));
    }
}

// The number columns widen towards the end of a song (the row number, the bar of a time, the
// bar number of a bar line), further than the first rows tell.
int TFormKorvel::LastRowsWidth(int column) const {
    constexpr int kLastRows = 200;
    const QFontMetrics metrics(RoundTrackGrid->font());
    // As the view pads a cell: the focus frame's margin and the grid line on both sides.
    const int padding =
        2 * (RoundTrackGrid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1) + 2;
    const int rows = roundModel_->rowCount();
    int widest = 0;
    for (int row = std::max(0, rows - kLastRows); row < rows; ++row) {
        const QString text =
            roundModel_->data(roundModel_->index(row, column), Qt::DisplayRole).toString();
        widest = std::max(widest, metrics.horizontalAdvance(text) + padding);
    }
    return widest;
}

void TFormKorvel::ShowRounded() {
    FitRoundGridColumns();
    EditBpm->setText(QString::fromStdString(chain_.Current().rounded.BoxBpm));
    EditMeter->setText(QString::fromStdString(chain_.Current().rounded.BoxMeter));
    EditKey->setText(QString::fromStdString(chain_.Current().rounded.BoxKey));
    ComboBoxResolution->setCurrentIndex(chain_.Current().song.ResolutionIndex);
}

// What every rounding sets up in the windows: the song commands, the first page, the way out
// of the track list, the song's ticks per quarter.
void TFormKorvel::ShowRoundingDone() {
    if (windows_.Staff) windows_.Staff->SetPage(1);
    windows_.ChooseTrack->ExitButton->setVisible(true);
    for (QWidget* w : std::initializer_list<QWidget*>{StaffButton, PlayButton, TrackListButton,
                                                      ComboBoxResolution, EditLength, EditBpm,
                                                      EditMeter, EditKey})
        w->setEnabled(true);
    for (QAction* a : {Staff1, Play1, Print1, SaveAs1, BPMChange1, MeterChange1, KeyChange1,
                       InfoList1, TrackList1})
        a->setEnabled(true);
    StopButton->setEnabled(false);
    ContinueButton->setEnabled(false);
    Stop1->setEnabled(false);
    Continue1->setEnabled(false);
    EditTPQ->setText(QString::number(chain_.Pending().song.TicksPerQuarter));
}

// The score of the pages shown, with the options that drew them.
void TFormKorvel::SaveScore(const std::string& file) const {
    if (const std::string reason = chain_.SaveScore(file); !reason.empty())
        throw std::runtime_error(reason);
}

void TFormKorvel::ShowStaffWindow(const QString& caption) {
    if (!windows_.Staff) return;
    windows_.Staff->setWindowTitle(caption);
    // A command given in the staff window: it stays open, on the first of the new pages.
    if (windows_.Staff->isVisible()) return windows_.Staff->SetPage(1);
    windows_.Staff->ShowModal();
}

void TFormKorvel::ChainError(const QString& file, const QString& reason) {
    HideQuickInfo();
    QMessageBox::critical(this, "Korvel", file + "\n\n" + reason + KeptSongNote());
}

// The caption names the song that stays; the message says so.
QString TFormKorvel::KeptSongNote() const {
    const std::string& kept = chain_.Current().reader.Filename();
    return kept.empty() ? QString() : "\n\nThe song opened before stays: " + FromPath(kept);
}

void TFormKorvel::ShowEmptySong(const QString& file) {
    HideQuickInfo();
    QMessageBox box(QMessageBox::Information, "Korvel", kEmptySongMessage, QMessageBox::Ok, this);
    box.setInformativeText(file + KeptSongNote());
    box.exec();
}

// A completion list of the open dialog may outlive it, over the next window, and would take
// the next key.
void TFormKorvel::CloseStrayPopups() {
    for (int i = 0; i < 8 && QApplication::activePopupWidget(); ++i)
        QApplication::activePopupWidget()->hide();
}

// Every command of the chain ends here; a close asked for while it ran happens now.
void TFormKorvel::EndChain() {
    HideQuickInfo();
    chain_.Drop(); // a song not taken goes, with its memory
    busy_ = false;
    const bool staff = std::exchange(staffWaits_, false);
    if (progress_->CloseAsked()) {
        QTimer::singleShot(0, this, &QWidget::close);
    } else if (staff) {
        ShowStaffPages();
    }
}

void TFormKorvel::HideQuickInfo() {
    PanelQuickInfo->hide();
}

// ---- Other commands ----

void TFormKorvel::StaffClick() {
    if (!Staff1->isEnabled()) return;
    const TMidiFile& reader = chain_.Current().reader;
    ShowStaffWindow(FromMidiText("Staff Korvel - " + reader.Filename() + "    " +
                                 CaptionName(reader.TrackAt(0).Name())));
}

void TFormKorvel::SaveAsClick() {
    if (!SaveAs1->isEnabled() || SaveAsDialogKorvel().exec() != QDialog::Accepted) return;
    const QStringList chosen = saveAsDialog_->selectedFiles();
    if (chosen.isEmpty()) return;
    QString name = chosen.first();
    if (!name.endsWith(".mid", Qt::CaseSensitive)) {
        name += ".mid";
        // The dialog asked about the name typed, not about the one written.
        if (QFileInfo::exists(name) &&
            QMessageBox::question(this, "Save as",
                                  name + " already exists.\nDo you want to replace it?") !=
                QMessageBox::Yes)
            return;
    }
    try {
        CopyFileTo(chain_.Current().reader.Filename(), ToPath(name));
    } catch (const FileCopyError& e) {
        QMessageBox::critical(this, "Korvel", QString::fromStdString(e.what()));
    }
}

void TFormKorvel::PrintClick() {
    if (Print1->isEnabled() && windows_.Staff) windows_.Staff->PrintButtonClick();
}

void TFormKorvel::ShowChangeList(ChangeKind kind) {
    if (!BPMChange1->isEnabled() || !windows_.ChangeList) return;
    windows_.ChangeList->Get().ShowList(
        ChangeList(kind, chain_.Current().table, chain_.Current().rounded));
}

void TFormKorvel::EditBpmClick() {
    ShowChangeList(ChangeKind::Tempo);
}
void TFormKorvel::EditMeterClick() {
    ShowChangeList(ChangeKind::Meter);
}
void TFormKorvel::EditKeyClick() {
    ShowChangeList(ChangeKind::Key);
}

void TFormKorvel::InfoListClick() {
    if (InfoList1->isEnabled() && windows_.Info) windows_.Info->exec();
}

void TFormKorvel::PlayListClick() {
    if (!windows_.PlayList) return;
    TFormPlayList& list = windows_.PlayList->Get();
    if (list.isVisible()) {
        list.raise();
        list.activateWindow();
    } else {
        list.ShowBeside(this);
        list.activateWindow();
    }
}

// Also from the staff window, which goes first, so that its loop ends and the program with it.
void TFormKorvel::ExitClick() {
    if (windows_.Staff && windows_.Staff->isVisible()) windows_.Staff->close();
    close();
}

void TFormKorvel::AboutClick() {
    if (windows_.About) windows_.About->Get().exec();
}

void TFormKorvel::HelpClick() {
    if (windows_.Help) windows_.Help->Get().ShowContext(kHelpContents);
}

void TFormKorvel::UpdateRecentMenu() {
    bool any = false;
    for (int i = 0; i < kRecentCount; ++i) {
        const std::string& path = recent_.Entries()[size_t(i)];
        QAction* item = RE[size_t(i)];
        if (path.empty()) continue;
        // An & in a path is a letter, not a mnemonic.
        item->setText(QString::number(i + 1) + " " + FromPath(path).replace("&", "&&"));
        item->setVisible(true);
        item->setEnabled(true);
        any = true;
    }
    ReopenNone->setVisible(!any);
}

// ---- Playback ----

void TFormKorvel::SetPlayStates(bool play, bool stop, bool cont) {
    PlayButton->setEnabled(play);
    Play1->setEnabled(play);
    StopButton->setEnabled(stop);
    Stop1->setEnabled(stop);
    ContinueButton->setEnabled(cont);
    Continue1->setEnabled(cont);
    // A command given in the staff window (a file opened there stops the music) shows there.
    if (windows_.Staff) windows_.Staff->CopyPlayStates();
}

// One song plays at a time; a play list never shown plays nothing.
void TFormKorvel::PausePlayList() {
    if (TFormPlayList* list = windows_.PlayList ? windows_.PlayList->Made() : nullptr)
        list->PausePlayList();
}

// A device that fails keeps the command states as they were, and says why, over the window
// whose command it was (the staff window's Play is the main window's command).
bool TFormKorvel::TryPlayer(const std::function<void()>& step) {
    try {
        step();
        return true;
    } catch (const std::exception& e) {
        QWidget* shown = QApplication::activeModalWidget();
        QMessageBox::critical(shown ? shown : this, "Korvel", QString::fromStdString(e.what()));
        return false;
    }
}

void TFormKorvel::PlayClick() {
    if (!PlayButton->isEnabled() && !Play1->isEnabled()) return;
    PlayFrom(0);
}

// A bar clicked on the staff: also while the song plays, so Play is not asked for.
void TFormKorvel::PlayFromTick(int64_t tick) {
    const PlayStates states = ButtonStates();
    if (!states.Play && !states.Stop && !states.Continue) return; // nothing rounded yet
    PlayFrom(tick);
}

void TFormKorvel::PlayFrom(int64_t tick) {
    PausePlayList();
    MainPlayerUsed = true;
    const PlayStates before = ButtonStates();
    const TMidiFile& reader = chain_.Current().reader;
    const bool playing = TryPlayer([&] {
        playedTempo_.reset();
        MediaPlayerKorvel->FileName = reader.Filename();
        MediaPlayerKorvel->Open();
        playedTempo_.emplace(reader);
        EditLength1->setText(QString::fromStdString(FormatPlayTime(MediaPlayerKorvel->Length())));
        const auto at = std::clamp<int64_t>(tick, 0, std::numeric_limits<int32_t>::max());
        MediaPlayerKorvel->Seek(std::llround(playedTempo_->Microseconds(int32_t(at)) / 1000));
        MediaPlayerKorvel->Play();
    });
    if (playing) {
        SetPlayStates(false, true, false);
        QWidget* shown = QApplication::activeModalWidget(); // the staff window's Play
        return TellNoSound(shown ? shown : this);
    }
    // Opening the file closed the song open before: nothing is left to stop or continue.
    const TMPModes mode = MediaPlayerKorvel->Mode();
    const bool open = mode == TMPModes::Playing || mode == TMPModes::Paused;
    SetPlayStates(before.Play, before.Stop && open, before.Continue && open);
}

void TFormKorvel::StopClick() {
    if (TryPlayer([this] { MediaPlayerKorvel->Pause(); })) SetPlayStates(true, false, true);
}

void TFormKorvel::ContinueClick() {
    PausePlayList();
    if (TryPlayer([this] { MediaPlayerKorvel->Play(); })) SetPlayStates(false, true, false);
}

std::optional<int64_t> TFormKorvel::SoundingTick() const {
    if (!MainPlayerUsed || !playedTempo_) return std::nullopt;
    const TMPModes mode = MediaPlayerKorvel->Mode();
    if (mode != TMPModes::Playing && mode != TMPModes::Paused) return std::nullopt;
    if (MediaPlayerKorvel->OpenedFile() != chain_.Current().reader.Filename()) return std::nullopt;
    return playedTempo_->TickAt(double(MediaPlayerKorvel->Position()) * 1000);
}

PlayStates TFormKorvel::ButtonStates() const {
    return {PlayButton->isEnabled(), StopButton->isEnabled(), ContinueButton->isEnabled()};
}

void TFormKorvel::MediaPlayerKorvelNotify() {
    if (MediaPlayerKorvel->Mode() != TMPModes::Stopped) return;
    SetPlayStates(true, false, ContinueButton->isEnabled()); // the menu as the buttons
    if (windows_.Staff) windows_.Staff->CopyPlayStates();
}

void TFormKorvel::StopMainPlayer() {
    if (!MainPlayerUsed) return;
    MediaPlayerKorvel->Stop();
    SetPlayStates(true, false, true);
}

// ---- Window events ----

void TFormKorvel::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (!TracksGrid) return;
    const int height = std::max(kGridLeastHeight, centralWidget()->height() - kGridTop);
    TracksGrid->resize(TracksGrid->width(), height);
    RoundTrackGrid->resize(RoundTrackGrid->width(), height);
}

void TFormKorvel::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && ComboBoxResolution)
        ComboBoxResolution->setCurrentIndex(chain_.Current().song.ResolutionIndex);
}

void TFormKorvel::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (!busy_ && !urls.isEmpty() && urls.first().isLocalFile()) event->acceptProposedAction();
}

void TFormKorvel::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile()) return;
    event->acceptProposedAction();
    const QString path = urls.first().toLocalFile();
    // The chain opens modal windows: run it after the drop has finished.
    QTimer::singleShot(0, this, [this, path] { RunWorkChain(path); });
}

bool TFormKorvel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == PanelQuickInfo) PanelQuickInfo->hide();
        if (watched == EditBpm) EditBpmClick();
        if (watched == EditMeter) EditMeterClick();
        if (watched == EditKey) EditKeyClick();
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace korvel
