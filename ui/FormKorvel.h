// The main window: menus, tool bar, value boxes, the two grids, and the work chain that every
// file goes through (load, choose tracks, round, draw, show the staff).
#pragma once

#include "chain/WorkChain.h"
#include "midi/MidiFile.h"
#include "midi/TempoMap.h"
#include "playback/TMediaPlayer.h"
#include "render/FontRegistry.h"
#include "rounding/ChangeLists.h"
#include "rounding/EventGrid.h"
#include "rounding/RoundedTable.h"
#include "song/Song.h"
#include "song/SongViews.h"
#include "ui/GridModel.h"
#include "ui/OnDemand.h"
#include "ui/PlayCommands.h"
#include "ui/RecentFiles.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace korvel {

class TAboutBoxKorvel;
class TFormChooseTrack;
class TFormHelpKorvel;
class TFormInfo;
class TFormInfoKorvel;
class TFormPlayList;
class TFormStaffKorvel;
class TFormStartKorvel;
class TQuickInfoProgress;

// The main window owns one song for the whole run.
using TKorvelSong = SongSession;

// The windows the main window shows. The track list, the info list and the staff window,
// which every song fills, are made at start; the others when they are first shown.
struct TKorvelWindows {
    TFormStaffKorvel* Staff = nullptr;
    TFormChooseTrack* ChooseTrack = nullptr;
    TFormInfo* Info = nullptr;
    TOnDemand<TAboutBoxKorvel>* About = nullptr;
    TOnDemand<TFormInfoKorvel>* ChangeList = nullptr;
    TOnDemand<TFormHelpKorvel>* Help = nullptr;
    TOnDemand<TFormPlayList>* PlayList = nullptr;
};

class TFormKorvel : public QMainWindow, public TPlayCommands {
    Q_OBJECT
  public:
    // The main window's creation: font, grid headers, start values, the recent list, the
    // splash timer and the command-line timer.
    explicit TFormKorvel(TFormStartKorvel* splash, QWidget* parent = nullptr);
    ~TFormKorvel() override;
    void UseWindows(const TKorvelWindows& windows);

    // The pages the staff window shows; the object lives as long as the window.
    const StaffBook& StaffPages() const { return chain_.Current().book; }
    const TKorvelSong& Current() const { return chain_.Current(); }
    // The open song's score as MusicXML, as the staff pages show it; throws when the file
    // cannot be written.
    void SaveScore(const std::string& file) const;
    const TRecentFiles& RecentFiles() const { return recent_; }

    // The file that the command-line timer opens, when it exists.
    QString CommandLineFile;

    // Commands.
    void OpenClick();
    void RunWorkChain(const QString& path);
    void TrackListClick();
    void ComboBoxResolutionChange(int index);
    void StaffClick();
    void SaveAsClick();
    void PrintClick();
    void EditBpmClick();
    void EditMeterClick();
    void EditKeyClick();
    void InfoListClick();
    void PlayListClick();
    void ExitClick();
    void AboutClick();
    void HelpClick();
    void ReopenClick(int entry); // 1..5

    // Playback (TPlayCommands).
    void PlayClick() override;
    void StopClick() override;
    void ContinueClick() override;
    PlayStates ButtonStates() const override;
    void PlayFromTick(int64_t tick) override;
    std::optional<int64_t> SoundingTick() const override;
    void MediaPlayerKorvelNotify();
    TMPModes PlayerMode() const { return MediaPlayerKorvel->Mode(); }
    void StopMainPlayer();

    // Controls, named as designed.
    QWidget* Band = nullptr;
    QToolButton* OpenButton = nullptr;
    QToolButton* PlayButton = nullptr;
    QToolButton* StopButton = nullptr;
    QToolButton* ContinueButton = nullptr;
    QToolButton* StaffButton = nullptr;
    QToolButton* TrackListButton = nullptr;
    QComboBox* ComboBoxResolution = nullptr;
    QLineEdit* EditLength = nullptr;
    QLineEdit* EditLength1 = nullptr;
    QLineEdit* EditBpm = nullptr;
    QLineEdit* EditMeter = nullptr;
    QLineEdit* EditKey = nullptr;
    QLineEdit* EditTPQ = nullptr;
    QTableView* TracksGrid = nullptr;
    QTableView* RoundTrackGrid = nullptr;
    QFrame* PanelQuickInfo = nullptr;
    QLabel* LabelQuickInfo = nullptr;
    QProgressBar* ProgressBarQuickInfo = nullptr;
    // Made when first used: a file dialog costs as much as the rest of the window.
    QFileDialog& OpenDialogKorvel();
    QFileDialog& SaveAsDialogKorvel();
    QTimer* TimerLFIcon = nullptr;

    QAction* Open1 = nullptr;
    std::array<QAction*, kRecentCount> RE{};
    QMenu* Reopen1 = nullptr;
    QAction* ReopenNone = nullptr; // shown while the list is empty
    QAction* SaveAs1 = nullptr;
    QAction* Print1 = nullptr;
    QAction* Exit1 = nullptr;
    QAction* BPMChange1 = nullptr;
    QAction* MeterChange1 = nullptr;
    QAction* KeyChange1 = nullptr;
    QAction* Staff1 = nullptr;
    QAction* TrackList1 = nullptr;
    QAction* InfoList1 = nullptr;
    QAction* PlayList1 = nullptr;
    QAction* Play1 = nullptr;
    QAction* Stop1 = nullptr;
    QAction* Continue1 = nullptr;
    QAction* VolumeUp1 = nullptr;
    QAction* VolumeDown1 = nullptr;
    QAction* Volume1 = nullptr; // shows the volume
    QAction* About1 = nullptr;
    QAction* KorvelHelp1 = nullptr;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QSize StartSize() const;
    void CreateMenus();
    QList<QAction*> StaffWindowCommands() const;
    void CreateVolumeItems(QMenu* realtime);
    void CreateBand();
    void CreateGrids();
    void CreatePanel();
    void TimerLFIconTimer();

    // The work chain's steps; each works on the chain's pending song and the window takes it
    // only when every step succeeded, so a failure leaves the previous song in place.
    bool RoundAndDraw();
    void TakeSong();
    void ShowStaffPages();
    void ShowLoaded(const TKorvelSong& song);
    void ShowRounded();
    void FitRoundGridColumns();
    int LastRowsWidth(int column) const;
    void ShowRoundingDone();
    void ShowStaffWindow(const QString& caption);
    void ShowChangeList(ChangeKind kind);
    void UpdateRecentMenu();
    void ChainError(const QString& file, const QString& reason);
    QString KeptSongNote() const;
    void ShowEmptySong(const QString& file);
    void CloseStrayPopups();
    void HideQuickInfo();
    void EndChain();

    void PausePlayList();
    // Play, from the start or from a tick of the song.
    void PlayFrom(int64_t tick);
    void SetPlayStates(bool play, bool stop, bool cont);
    bool TryPlayer(const std::function<void()>& step);

    TFormStartKorvel* splash_;
    TKorvelWindows windows_;
    WorkChain chain_;
    TRecentFiles recent_;
    std::unique_ptr<FontRegistry> font_;
    std::unique_ptr<TQuickInfoProgress> progress_;
    std::unique_ptr<TMediaPlayer> MediaPlayerKorvel;
    // The tempo map of the file the main player plays, read at Play.
    std::optional<TempoMap> playedTempo_;
    TGridModel<2>* tracksModel_ = nullptr;
    TEventGridModel* roundModel_ = nullptr;
    TFittingDelegate* roundCells_ = nullptr;
    QFileDialog* openDialog_ = nullptr;
    QFileDialog* saveAsDialog_ = nullptr;
    QString openFolder_; // where the open dialog shows files, once it is made
    QString saveAsFile_; // the name the save dialog offers, once it is made
    bool MainPlayerUsed = false;
    bool busy_ = false;
    bool staffWaits_ = false; // a song was taken: its pages open when the command ends
    int bandRight_ = 0;
};

} // namespace korvel
