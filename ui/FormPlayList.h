// The play-list window: up to 100 MIDI, MP3 and WAV files played one after the other, without
// end, through the window's own player; lists are built from chosen files or read from and
// saved to play-list files (.kpl).
#pragma once

#include "playback/PlayList.h"
#include "playback/TMediaPlayer.h"

#include <QAction>
#include <QFileDialog>
#include <QMenu>
#include <QProgressBar>
#include <QSlider>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace korvel {

class TFormPL1;

// The open dialog's filters; the patterns in the last brackets are the ones the dialog uses,
// the text before them is what it shows.
inline constexpr const char* kAudioFilesFilter =
    "Audio File (*.mid,*.mp3,*.wav) (*.mid *.mp3 *.wav *.MID *.MP3 *.WAV)";
inline constexpr const char* kPlayListFilter = "Play List (*.kpl) (*.kpl *.KPL)";
inline constexpr const char* kTooManyEntries =
    "A play list holds at most 100 entries; the others were not taken.";

// The keys of the tool row's buttons; Pause and Continue take the play keys of every window
// (kPlayStopKey, kContinueKey in Design.h).
inline const QKeySequence kCreateOpenKey{Qt::CTRL | Qt::Key_O};
inline const QKeySequence kSavePlayListKey{Qt::CTRL | Qt::Key_S};
inline const QKeySequence kPreviousKey{Qt::CTRL | Qt::Key_Left};
inline const QKeySequence kNextKey{Qt::CTRL | Qt::Key_Right};

class TFormPlayList : public QWidget {
    Q_OBJECT
  public:
    explicit TFormPlayList(QWidget* parent = nullptr);
    ~TFormPlayList() override;

    // ---- What the main window wires in ----
    // Stops the main window's player (its StopMainPlayer); run before this player starts,
    // goes on or seeks.
    std::function<void()> StopMainPlayer;
    // True once a list has been created or opened: this player may be playing.
    bool PlayListUsed() const { return used_; }
    // For the main window's Play and Continue: when the list is in use, stops this player,
    // disables "Pause playing" and enables "Continue playing".
    void PausePlayList();
    // The command line's list: one .kpl file is read as the list, other files become its
    // entries; then it goes on as Create/Open does after its dialog.
    void OpenPlayList(const QStringList& files);
    // Shows the window beside that one: to its right, or to its left when the screen has no
    // room there.
    void ShowBeside(const QWidget* window);

    // ---- Commands and events ----
    void CreateOpenClick();
    void SaveClick();
    void PreviousClick();
    void NextClick();
    void PauseClick();
    void ContinueClick();
    void PLGridClick(int row); // 1-based, as the list counts
    void SeekingBarMouseUp(Qt::MouseButton button, int x);
    void TimerPLTimer();
    void MediaPlayerPLNotify();
    void InsertClick();
    void DeleteClick();

    const TPlayList& List() const { return list_; }
    bool PlayListBusy() const { return busy_; }

    QToolButton* CreateOpenButton = nullptr;
    QToolButton* SaveButton = nullptr;
    QToolButton* PreviousButton = nullptr;
    QToolButton* NextButton = nullptr;
    QToolButton* PauseButton = nullptr;
    QToolButton* ContinueButton = nullptr;
    QProgressBar* SeekingBar = nullptr;
    QSlider* VolumeBar = nullptr;
    QTableWidget* PLGrid = nullptr;
    QMenu* PopupMenuPL = nullptr; // the grid's context menu
    QAction* Insert1 = nullptr;
    QAction* Delete1 = nullptr;
    // The invisible menu "Hide" with its item "Close" (Esc), which closes the window.
    QMenu* HideMenuPL = nullptr;
    QAction* Close1 = nullptr;
    // Made when first used: a file dialog costs more than the rest of the window.
    QFileDialog& OpenDialogPL();
    QFileDialog& SaveDialogPL();
    QTimer* TimerPL = nullptr;
    TFormPL1* FormPL1 = nullptr;
    std::unique_ptr<TMediaPlayer> MediaPlayerPL;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void CreateToolRow();
    void CreateGrid();
    void CreateMenus();

    void CreateButtonKeys();

    void CreateList(const QStringList& files);
    std::optional<std::vector<std::string>> Collect(const QStringList& files, bool& truncated);
    bool StartEntry(int index);
    bool PlayEntry(int index);
    void BeforeUserPlay();
    void NewRequest();
    void CatchUpEnd();
    void FillGrid();
    void SelectRow(int index);
    void SetPauseContinue(bool pause, bool cont);
    void ShowError(const QString& text);
    void Inform(const QString& text);

    QFileDialog* openDialog_ = nullptr;
    QFileDialog* saveDialog_ = nullptr;
    TPlayList list_;
    bool used_ = false; // PlayListUsed
    bool busy_ = false; // PlayListBusy
    bool placed_ = false;
    // The play request now running; a notice of an older one is stale.
    std::atomic<uint64_t> request_{0};
    bool endMissed_ = false;           // an entry ended while the list was busy
    int silentEnds_ = 0;               // entries in a row that ended without playing any time
    std::set<std::string> unplayable_; // the entries of this list already told of
};

} // namespace korvel
