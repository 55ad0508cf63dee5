/*
 * Runs a looping play list: chosen files or .kpl lists become entries in list_, a grid shows them,
 * and one player opens and plays them in turn. Starting an entry goes through StartEntry and
 * PlayEntry, and the player's end notice comes back through MediaPlayerPLNotify, which starts the
 * next one. Two pieces of state guard that loop: request_ numbers each play request so that a late
 * notice can be dropped, and busy_ puts a notice off while the list is being changed, for
 * CatchUpEnd to handle afterwards. Commands of the user call BeforeUserPlay first, which silences
 * the main window's player. List indexes count from 1, grid rows from 0.
 */
#include "ui/FormPlayList.h"

#include "ui/Design.h"
#include "ui/FormPL1.h"
#include "ui/SoundControls.h"
#include "ui/ToolIcons.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QStandardPaths>
#include <QStyle>

#include <cmath>

namespace korvel {

namespace {

// Paths are held in the list as bytes in the file system's encoding and shown as QString; this and
// Encoded are the two ways across, and text from the grid has to go back through Encoded.
QString Decoded(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string Encoded(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// The folder of the program's own files, where the recent list lives too.
QString ProgramDir() {
    // writableLocation only names a folder, which need not exist yet, so it is made before the
    // save dialog starts in it.
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(dir);
    return dir;
}

// The style's own picture stands in when the desktop's icon theme has none of that name.
QIcon ThemeIcon(const char* name, QStyle::StandardPixmap fallback) {
    return QIcon::fromTheme(name, QApplication::style()->standardIcon(fallback));
}

// Percent of the track for a bar of 0 to 100, rounded: position 1500 of 4000 is 37.5 and gives 38.
// A length of 0 or less gives 0 instead of a division by zero, and a position past the end stays
// at 100.
int BarValue(int64_t position, int64_t length) {
    if (length <= 0) return 0;
    return std::clamp(static_cast<int>(std::lround(double(position) / double(length) * 100)), 0,
                      100);
}

} // namespace

// CreateGrid has to run before CreateMenus, which hangs its actions and the context menu on
// PLGrid. The widgets, the timer and FormPL1 are children of this window and go with it; the
// player is owned by its unique_ptr.
TFormPlayList::TFormPlayList(QWidget* parent) : QWidget(parent, Qt::Tool) {
    setObjectName("FormPlayList");
    setWindowTitle("Play List");
    setFont(DesignFont());
    setFixedSize(271, 530);
    SetHelpContext(this, kHelpPlayList);
    CreateToolRow();
    CreateGrid();
    CreateMenus();
    TimerPL = new QTimer(this);
    TimerPL->setObjectName("TimerPL");
    TimerPL->setInterval(1000);
    connect(TimerPL, &QTimer::timeout, this, &TFormPlayList::TimerPLTimer);
    FormPL1 = new TFormPL1(this);
    MediaPlayerPL = CreateMediaPlayer();
    MediaPlayerPL->OnNotify = [this] {
        // The device reports from its own thread; the notice is handled on the window's, and
        // only while the play request it ends is still the one running.
        const uint64_t request = request_.load();
        // Posted to the window's event loop, so it runs some time after the entry ended. If a
        // notice carries 4 and the user presses Next before it is handled, request_ is 5 by then
        // and the notice is dropped; otherwise it would skip the entry just started. request_ is
        // atomic because both threads read it.
        QMetaObject::invokeMethod(
            this,
            [this, request] {
                if (request == request_.load()) MediaPlayerPLNotify();
            },
            Qt::QueuedConnection);
    };
}

// Members are destroyed in reverse order of declaration, so request_ and list_ would go before the
// player whose callback uses this window. Resetting the player first keeps them alive for as long
// as it exists.
TFormPlayList::~TFormPlayList() {
    MediaPlayerPL.reset(); // no notice may come once the window goes
}

void TFormPlayList::CreateToolRow() {
    auto button = [this](const char* name, int x, const QString& hint, const QKeySequence& key,
                         const QIcon& icon, void (TFormPlayList::*click)()) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setToolTip(HintWithKey(hint, key));
        b->setIcon(icon);
        b->setAutoRaise(true);
        Place(b, x, 8, 23, 22);
        connect(b, &QToolButton::clicked, this, click);
        return b;
    };
    CreateOpenButton = button("CreateOpenButton", 8, "Create/Open play list", kCreateOpenKey,
                              ToolIcon(ToolPicture::Open), &TFormPlayList::CreateOpenClick);
    SaveButton = button("SaveButton", 32, " Save play list", kSavePlayListKey,
                        ToolIcon(ToolPicture::Save), &TFormPlayList::SaveClick);
    PreviousButton = button("PreviousButton", 64, "Previous track", kPreviousKey,
                            ThemeIcon("media-skip-backward", QStyle::SP_MediaSkipBackward),
                            &TFormPlayList::PreviousClick);
    NextButton = button("NextButton", 88, "Next track", kNextKey,
                        ThemeIcon("media-skip-forward", QStyle::SP_MediaSkipForward),
                        &TFormPlayList::NextClick);
    PauseButton = button("PauseButton", 120, "Pause playing", kPlayStopKey,
                         ThemeIcon("media-playback-pause", QStyle::SP_MediaPause),
                         &TFormPlayList::PauseClick);
    ContinueButton = button("ContinueButton", 144, "Continue playing", kContinueKey,
                            ThemeIcon("media-playback-start", QStyle::SP_MediaPlay),
                            &TFormPlayList::ContinueClick);
    // There is nothing to save, step through or pause until CreateList has taken a list;
    // Create/Open is the way in and stays enabled.
    for (QToolButton* b : {SaveButton, PreviousButton, NextButton, PauseButton, ContinueButton})
        b->setEnabled(false);
    CreateButtonKeys();

    SeekingBar = new QProgressBar(this);
    SeekingBar->setObjectName("SeekingBar");
    SeekingBar->setRange(0, 100);
    SeekingBar->setValue(0);
    SeekingBar->setTextVisible(false);
    SeekingBar->setToolTip("Seeking Bar (click for change position)");
    SeekingBar->setEnabled(false);
    Place(SeekingBar, 3, 40, 265, 17);
    // A progress bar has no click signal, so eventFilter watches its mouse releases and passes
    // them to SeekingBarMouseUp.
    SeekingBar->installEventFilter(this);

    // The program's one volume, which the main window's Realtime menu changes too.
    VolumeBar = new QSlider(Qt::Horizontal, this);
    VolumeBar->setObjectName("VolumeBar");
    VolumeBar->setRange(0, 100);
    VolumeBar->setPageStep(TVolume::kStep);
    // Set before the signal is connected, so building the window does not write the volume back.
    VolumeBar->setValue(TVolume::Instance().Percent());
    VolumeBar->setToolTip("Volume");
    Place(VolumeBar, 176, 10, 87, 18);
    connect(VolumeBar, &QSlider::valueChanged, this,
            [](int percent) { TVolume::Instance().Set(percent); });
    // Together with the connection above this ties slider and volume both ways. It does not go
    // round for ever, as setValue emits valueChanged only when the value differs.
    connect(&TVolume::Instance(), &TVolume::Changed, VolumeBar, &QSlider::setValue);
}

// Each button's key, as its tool tip names it; a disabled button's key does nothing. The key of
// Pause goes on playing when only Continue is enabled, as the main window's Play and Stop share
// theirs.
void TFormPlayList::CreateButtonKeys() {
    // The button is asked for at each key press, not when the key is made, because the target of
    // the Pause key changes with the state. Going through click() runs the same handler as the
    // mouse does.
    auto key = [this](const QKeySequence& sequence, std::function<QToolButton*()> button) {
        auto* action = new QAction(this);
        action->setShortcut(sequence);
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
        connect(action, &QAction::triggered, this, [button] {
            if (QToolButton* b = button(); b->isEnabled()) b->click();
        });
    };
    key(kCreateOpenKey, [this] { return CreateOpenButton; });
    key(kSavePlayListKey, [this] { return SaveButton; });
    key(kPreviousKey, [this] { return PreviousButton; });
    key(kNextKey, [this] { return NextButton; });
    // After a pause PauseButton is disabled, so the same key reaches ContinueButton. With both
    // disabled ContinueButton is picked too, and the check in the handler makes the press do
    // nothing.
    key(kPlayStopKey, [this] { return PauseButton->isEnabled() ? PauseButton : ContinueButton; });
    key(kContinueKey, [this] { return ContinueButton; });
}

void TFormPlayList::CreateGrid() {
    // Empty rows that only fill the window until FillGrid sets the row count to that of the list.
    PLGrid = new QTableWidget(49, 2, this); // with its header row, 50 rows
    PLGrid->setObjectName("PLGrid");
    Place(PLGrid, 0, 65, 271, 465);
    PLGrid->setHorizontalHeaderLabels({"Index", "Name"});
    PLGrid->horizontalHeader()->setMinimumSectionSize(10);
    PLGrid->setColumnWidth(0, 37);
    PLGrid->setColumnWidth(1, 212);
    PLGrid->verticalHeader()->hide();
    PLGrid->verticalHeader()->setDefaultSectionSize(16);
    PLGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    PLGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    PLGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PLGrid->setWordWrap(false);
    // Paths of one folder differ at their ends: cut in the middle, they still tell the files
    // apart. The whole path is each row's tool tip.
    PLGrid->setTextElideMode(Qt::ElideMiddle);
    PLGrid->setToolTip("List of playing songs (click for change song)");
    PLGrid->setEnabled(false);
    // The table counts rows from 0 and leaves out its header; PLGridClick expects the list's count
    // from 1.
    connect(PLGrid, &QTableWidget::cellClicked, this,
            [this](int row, int) { PLGridClick(row + 1); });
}

void TFormPlayList::CreateMenus() {
    PopupMenuPL = new QMenu(this);
    PopupMenuPL->setObjectName("PopupMenuPL");
    Insert1 = PopupMenuPL->addAction("Insert");
    Insert1->setObjectName("Insert1");
    Insert1->setShortcut(QKeySequence(Qt::Key_Insert));
    Delete1 = PopupMenuPL->addAction("Delete");
    Delete1->setObjectName("Delete1");
    Delete1->setShortcut(QKeySequence(Qt::Key_Delete));
    Delete1->setEnabled(false);
    for (QAction* a : {Insert1, Delete1}) {
        // The keys work where the menu does: on the grid.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        PLGrid->addAction(a);
    }
    connect(Insert1, &QAction::triggered, this, &TFormPlayList::InsertClick);
    connect(Delete1, &QAction::triggered, this, &TFormPlayList::DeleteClick);
    PLGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position comes in the viewport's coordinates, not the table's, so it is the viewport
    // that maps it; mapping through PLGrid would shift the menu by the header's height.
    connect(PLGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenuPL->popup(PLGrid->viewport()->mapToGlobal(at)); });

    HideMenuPL = new QMenu("Hide", this);
    HideMenuPL->setObjectName("HideMenuPL");
    Close1 = HideMenuPL->addAction("Close");
    Close1->setObjectName("Close1");
    Close1->setShortcut(QKeySequence(Qt::Key_Escape));
    Close1->setShortcutContext(Qt::WindowShortcut);
    addAction(Close1); // the menu is never shown; the window holds the shortcut
    connect(Close1, &QAction::triggered, this, &QWidget::close);
}

// One dialog serves both Create/Open and Insert, so what the user last chose in one is still set
// in the other. The window owns it.
QFileDialog& TFormPlayList::OpenDialogPL() {
    if (openDialog_) return *openDialog_;
    openDialog_ = new QFileDialog(this, "Open");
    openDialog_->setObjectName("OpenDialogPL");
    // Options go first: whether Qt's own dialog is used and how filters are shown should be
    // settled before filters and modes are set.
    openDialog_->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails);
    openDialog_->setNameFilters({kAudioFilesFilter, kPlayListFilter});
    openDialog_->selectNameFilter(kAudioFilesFilter); // what Insert adds, and most lists are
    openDialog_->setFileMode(QFileDialog::ExistingFiles);
    openDialog_->setAcceptMode(QFileDialog::AcceptOpen);
    SetHelpContext(openDialog_, kHelpOpenPlayList);
    return *openDialog_;
}

QFileDialog& TFormPlayList::SaveDialogPL() {
    if (saveDialog_) return *saveDialog_;
    saveDialog_ = new QFileDialog(this, "Save");
    saveDialog_->setObjectName("SaveDialogPL");
    saveDialog_->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails);
    saveDialog_->setNameFilter(kPlayListFilter);
    saveDialog_->setAcceptMode(QFileDialog::AcceptSave);
    saveDialog_->setFileMode(QFileDialog::AnyFile);
    saveDialog_->setDirectory(ProgramDir());
    SetHelpContext(saveDialog_, kHelpSavePlayList);
    return *saveDialog_;
}

// ---- For the main window ----

void TFormPlayList::PausePlayList() {
    if (!used_) return;
    NewRequest();
    MediaPlayerPL->Stop();
    SetPauseContinue(false, true);
}

void TFormPlayList::OpenPlayList(const QStringList& files) {
    CreateList(files);
}

void TFormPlayList::ShowBeside(const QWidget* window) {
    const QScreen* screen = window->screen() ? window->screen() : QApplication::primaryScreen();
    const QRect beside = window->frameGeometry();
    // QRect::right() is the last column inside the frame, so one more is the first free one. On a
    // screen whose columns are 0 to 1919, a frame ending at 1799 gives 1800; 1800 + 271 is past
    // 1919, so the window goes to the left side, though not beyond the screen's left edge.
    QPoint at(beside.right() + 1, beside.top());
    if (screen) {
        const QRect room = screen->availableGeometry();
        if (at.x() + width() > room.right())
            at.setX(std::max(room.left(), beside.left() - width()));
        // The inner max keeps the upper bound from falling below the lower one on a screen shorter
        // than the window, where std::clamp would be undefined; the window then sits at the top.
        at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() - height())));
    }
    move(at);
    // Set before show(), or showEvent would centre the window and undo the move.
    placed_ = true;
    show();
    raise();
}

// ---- Building the list ----

void TFormPlayList::CreateOpenClick() {
    if (OpenDialogPL().exec() != QDialog::Accepted) return;
    CreateList(openDialog_->selectedFiles());
}

// A file is read as a play list by its name, whatever filter the dialog showed: a MIDI or sound
// file chosen under the list filter is an entry, not a list that is no text.
std::optional<std::vector<std::string>> TFormPlayList::Collect(const QStringList& files,
                                                               bool& truncated) {
    // Entries keep the order of the files, with each list's entries put in at its place. A list
    // that cannot be read ends the whole collection with nullopt, after the user has been told, so
    // callers take all or nothing.
    std::vector<std::string> entries;
    for (const QString& file : files) {
        if (!file.endsWith(".kpl", Qt::CaseInsensitive)) {
            entries.push_back(Encoded(file));
            continue;
        }
        try {
            PlayListText text = ReadPlayListFile(Encoded(file));
            truncated = truncated || text.Truncated;
            entries.insert(entries.end(), text.Entries.begin(), text.Entries.end());
        } catch (const PlayListError& e) {
            ShowError(QString::fromStdString(e.what()));
            return std::nullopt;
        }
        // Stops only past the limit, so a surplus is left for the caller to count as refused and
        // report. With a limit of 100, lists of 60 and 50 entries make 110, and a third is not
        // read.
        if (entries.size() > size_t{kMaxPlayFiles}) break; // the rest is refused anyway
    }
    return entries;
}

void TFormPlayList::CreateList(const QStringList& files) {
    bool truncated = false;
    // Done before anything is changed: if reading fails or yields nothing, the present list and
    // its playing go on untouched.
    const auto entries = Collect(files, truncated);
    if (!entries) return;
    if (entries->empty()) {
        if (!files.isEmpty()) Inform("The play list " + files.first() + " is empty.");
        return;
    }
    // StartEntry may open a message box, which runs the event loop while the new list is only half
    // set up. Meanwhile busy_ makes grid clicks ignored and end notices put off.
    busy_ = true;
    used_ = true;
    BeforeUserPlay();
    const int refused = list_.Assign(*entries);
    // Cleared before the first entry starts, so that a bad file already reported in the old list
    // is reported again for the new one.
    unplayable_.clear();
    FillGrid();
    const bool playing = StartEntry(1);
    // Not simply row 1: StartEntry may have passed over entries that do not play.
    SelectRow(list_.PlayIndex());
    busy_ = false;
    for (QWidget* w : std::initializer_list<QWidget*>{SaveButton, PreviousButton, NextButton,
                                                      PLGrid, SeekingBar})
        w->setEnabled(true);
    Delete1->setEnabled(true);
    SetPauseContinue(playing, false);
    TimerPL->start();
    if (refused > 0 || truncated) Inform(kTooManyEntries);
    CatchUpEnd();
}

void TFormPlayList::SaveClick() {
    if (SaveDialogPL().exec() != QDialog::Accepted || saveDialog_->selectedFiles().isEmpty())
        return;
    const QString chosen = saveDialog_->selectedFiles().first();
    // Choosing "songs" can thus write "songs.kpl", a file the dialog never asked about, hence the
    // question below.
    const QString file = Decoded(PlayListFileName(Encoded(chosen)));
    // The dialog asked about the name it was given, not about the one with ".kpl" added.
    if (file != chosen && QFileInfo::exists(file) &&
        QMessageBox::question(this, "Save", file + " already exists.\nDo you want to replace it?",
                              QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No) != QMessageBox::Yes)
        return;
    std::vector<std::string> names;
    // The names are read back from the grid, not from list_, so the second column must hold full
    // paths. Shortening by the elide mode affects only the drawing; shortening the item's text
    // would end up in the saved file.
    for (int row = 0; row < list_.PlayCount(); ++row) {
        const QTableWidgetItem* item = PLGrid->item(row, 1);
        names.push_back(item ? Encoded(item->text()) : std::string());
    }
    try {
        WritePlayListFile(Encoded(file), names);
    } catch (const PlayListError& e) {
        ShowError(QString::fromStdString(e.what()));
    }
}

void TFormPlayList::InsertClick() {
    if (list_.PlayCount() == 0) return; // nothing to insert into before a list exists
    if (OpenDialogPL().exec() != QDialog::Accepted) return;
    // Set while the prompt is open, so that an entry ending meanwhile does not move the play index
    // the prompt has just offered.
    busy_ = true;
    const int v = FormPL1->AskRow("Insert at rows", list_.PlayIndex(), 1, list_.PlayCount());
    bool truncated = false;
    const auto entries = Collect(openDialog_->selectedFiles(), truncated);
    int refused = 0;
    // When a chosen list could not be read, list and grid stay as they were, but busy_ is still
    // cleared and a put-off end still handled below.
    if (entries) {
        refused = list_.InsertAt(v, *entries);
        FillGrid();
        SelectRow(list_.PlayIndex());
    }
    busy_ = false;
    if (refused > 0 || truncated) Inform(kTooManyEntries);
    CatchUpEnd();
}

void TFormPlayList::DeleteClick() {
    // At least one entry always stays once a list exists, so that playing has something to go on
    // with.
    if (list_.PlayCount() < 2) {
        QMessageBox::information(this, "Korvel", "I can not delete last item.");
        return;
    }
    busy_ = true;
    const int v = FormPL1->AskRow("Delete from rows", list_.PlayIndex(), 1, list_.PlayCount());
    // The player is not touched: if the playing entry is the one deleted, its file sounds on until
    // it ends or another entry is started.
    list_.DeleteAt(v);
    FillGrid();
    SelectRow(list_.PlayIndex());
    busy_ = false;
    CatchUpEnd();
}

// ---- Playing ----

void TFormPlayList::BeforeUserPlay() {
    silentEnds_ = 0;
    if (StopMainPlayer) StopMainPlayer();
}

// Called before the player is told anything new. It makes waiting notices stale and forgets a
// put-off end, which belonged to the request now replaced.
void TFormPlayList::NewRequest() {
    ++request_;
    endMissed_ = false;
}

// An entry that cannot play (gone, damaged, no sound file) is told of once and passed over: the
// list goes on with the next one, and stops only when none of them plays.
bool TFormPlayList::StartEntry(int index) {
    // Tries each entry at most once. With three entries, a start at 2, and 2 and 3 unplayable, it
    // tries 2, 3 and 1. Callers therefore select PlayIndex() afterwards, not the index they asked
    // for.
    for (int tried = 0; tried < list_.PlayCount(); ++tried) {
        if (PlayEntry(index)) return true;
        index = list_.NextIndex();
    }
    return false;
}

bool TFormPlayList::PlayEntry(int index) {
    // Moved even if the file then fails, because StartEntry takes NextIndex() from here; left
    // where it was, the same entry would be tried again.
    list_.SetPlayIndex(index);
    NewRequest();
    SeekingBar->setValue(0);
    const std::string file = list_.PlayFile(list_.PlayIndex());
    try {
        MediaPlayerPL->FileName = file;
        MediaPlayerPL->Open();
        MediaPlayerPL->Play();
    } catch (const std::exception& e) {
        // insert().second is true only for a path not yet in the set, so a bad file is reported
        // once per list, even when it is listed twice or the list comes round again.
        if (unplayable_.insert(file).second) ShowError(QString::fromStdString(e.what()));
        return false;
    }
    TellNoSound(this);
    return true;
}

void TFormPlayList::NextClick() {
    if (list_.PlayCount() == 0) return;
    BeforeUserPlay();
    const bool playing = StartEntry(list_.NextIndex());
    SelectRow(list_.PlayIndex());
    TimerPL->start();
    SetPauseContinue(playing, false);
}

void TFormPlayList::PreviousClick() {
    if (list_.PlayCount() == 0) return;
    BeforeUserPlay();
    const bool playing = StartEntry(list_.PreviousIndex());
    SelectRow(list_.PlayIndex());
    TimerPL->start();
    SetPauseContinue(playing, false);
}

void TFormPlayList::PauseClick() {
    TimerPL->stop();
    // An entry that ended just before the click may have its notice queued; without a new number
    // it would start the next entry although the user paused.
    NewRequest();
    if (MediaPlayerPL->Mode() == TMPModes::Playing) MediaPlayerPL->Pause();
    SetPauseContinue(false, true);
}

void TFormPlayList::ContinueClick() {
    BeforeUserPlay();
    TimerPL->start();
    NewRequest();
    try {
        MediaPlayerPL->Play();
    } catch (const std::exception& e) {
        ShowError(QString::fromStdString(e.what()));
        // Neither button is left enabled, as nothing plays and going on has just failed; the user
        // can still step or pick a row.
        SetPauseContinue(false, false);
        return;
    }
    SetPauseContinue(true, false);
}

void TFormPlayList::PLGridClick(int row) {
    // The upper bound matters as long as the grid may show more rows than the list has entries.
    if (busy_ || row < 1 || row > list_.PlayCount()) return;
    BeforeUserPlay();
    const bool playing = StartEntry(row);
    SelectRow(list_.PlayIndex());
    TimerPL->start();
    SetPauseContinue(playing, false);
}

void TFormPlayList::SeekingBarMouseUp(Qt::MouseButton button, int x) {
    // Nothing to seek in until a file is open.
    if (button != Qt::LeftButton || MediaPlayerPL->Mode() == TMPModes::NotReady) return;
    BeforeUserPlay();
    busy_ = true;
    NewRequest();
    if (MediaPlayerPL->Mode() == TMPModes::Playing) MediaPlayerPL->Pause();
    const int64_t length = MediaPlayerPL->Length();
    const int width = std::max(SeekingBar->width(), 1);
    // Maps the click to a share of the track: x 53 on a bar 265 wide is a fifth, so a length of
    // 200000 gives 40000 and the bar shows 20. The width is at least 1, which rules out a division
    // by zero.
    const int64_t position = std::llround(double(length) * std::clamp(x, 0, width) / width);
    MediaPlayerPL->Seek(position);
    SeekingBar->setValue(BarValue(position, length));
    bool playing = true;
    try {
        // Seeking always goes on playing, also when the list was paused before the click.
        MediaPlayerPL->Play();
    } catch (const std::exception& e) {
        ShowError(QString::fromStdString(e.what()));
        playing = false;
    }
    SetPauseContinue(playing, false);
    TimerPL->start();
    busy_ = false;
    CatchUpEnd();
}

void TFormPlayList::TimerPLTimer() {
    SeekingBar->setValue(BarValue(MediaPlayerPL->Position(), MediaPlayerPL->Length()));
}

void TFormPlayList::MediaPlayerPLNotify() {
    if (busy_) {
        // Acted upon once the list is whole again, so that the list does not stop.
        endMissed_ = true;
        return;
    }
    // A notice counts as an entry's end only if the player has really stopped.
    if (MediaPlayerPL->Mode() != TMPModes::Stopped || list_.PlayCount() == 0) return;
    // Entries that end without playing any time would go round without end.
    silentEnds_ = MediaPlayerPL->Length() > 0 ? 0 : silentEnds_ + 1;
    // In a list of three entries of length 0, the third end in a row brings the count to 3 and
    // playing stops. One entry with a length sets it back to 0. StartEntry cannot catch these,
    // since they open and play without an exception.
    if (silentEnds_ >= list_.PlayCount()) {
        SetPauseContinue(false, false);
        return;
    }
    const bool playing = StartEntry(list_.NextIndex());
    SelectRow(list_.PlayIndex());
    // While the list goes on, the buttons already show the right state; only a list in which
    // nothing plays any more changes them.
    if (!playing) SetPauseContinue(false, false);
}

// Must be called after busy_ is cleared, or MediaPlayerPLNotify would merely put the end off
// again.
void TFormPlayList::CatchUpEnd() {
    if (!endMissed_) return;
    endMissed_ = false;
    MediaPlayerPLNotify();
}

// ---- The window ----

void TFormPlayList::FillGrid() {
    // Deletes the old items, which the table owns, as it will the new ones. Callers select the
    // playing row again afterwards.
    PLGrid->clearContents();
    PLGrid->setRowCount(list_.PlayCount());
    for (int r = 1; r <= list_.PlayCount(); ++r) {
        PLGrid->setItem(r - 1, 0, new QTableWidgetItem(QString::number(r)));
        auto* name = new QTableWidgetItem(Decoded(list_.PlayFile(r)));
        name->setToolTip(name->text());
        PLGrid->setItem(r - 1, 1, name);
    }
}

void TFormPlayList::SelectRow(int index) {
    // Selecting from code does not emit cellClicked, so this marks the row without starting it.
    if (index >= 1 && index <= PLGrid->rowCount()) PLGrid->selectRow(index - 1);
}

// Callers never enable both: Pause while playing, Continue after a pause, neither when nothing can
// go on.
void TFormPlayList::SetPauseContinue(bool pause, bool cont) {
    PauseButton->setEnabled(pause);
    ContinueButton->setEnabled(cont);
}

// Blocks its caller but not the event loop, so timers and queued notices still run while the box
// is open.
void TFormPlayList::ShowError(const QString& text) {
    QMessageBox::critical(this, "Korvel", text);
}

void TFormPlayList::Inform(const QString& text) {
    QMessageBox::information(this, "Korvel", text);
}

void TFormPlayList::showEvent(QShowEvent* event) {
    // Centred at the first showing only; later the window comes back where the user left it.
    if (!placed_) CentreOnScreen(this);
    placed_ = true;
    QWidget::showEvent(event);
}

void TFormPlayList::closeEvent(QCloseEvent* event) {
    // Continue stays enabled after this, so a window shown again can take up its list. The timer
    // is stopped separately, as PausePlayList leaves it running.
    PausePlayList();
    TimerPL->stop();
    QWidget::closeEvent(event);
}

bool TFormPlayList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == SeekingBar && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        // A widget gets the release of a press that began on it wherever the mouse is by then, so
        // dragging off the bar before letting go cancels the seek.
        if (SeekingBar->rect().contains(at)) SeekingBarMouseUp(mouse->button(), at.x());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace korvel
