// The main window driven as a user drives it: the real program, its real dialogs and files.
#include "ModalAnswers.h"
#include "playback/TMediaPlayer.h"
#include "support/RecordingProgress.h"
#include "support/SharedMidi.h"
#include "support/SmfBuilder.h"
#include "ui/Program.h"
#include "ui/RecentFiles.h"
#include "ui/SoundControls.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QtTest>

#include <deque>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace korvel;

namespace {

// Both macros must expand to string literals, since the paths are made by joining adjacent
// literals. Tests that open kBach pass it to SHARED_MIDI_OR_QSKIP first; kSatie is opened without
// such a check, so it has to be there.
const QString kSatie = KORVEL_SAMPLES "/jam_satie_gymnopedie_no1.mid";
const QString kBach = KORVEL_SHARED_MIDI "/jam_bach_prelude_c_major_bwv846.mid";

// The window class must be named at the call, as in On<QMessageBox>(...): the compiler cannot
// deduce it from a lambda.
template <typename Window> ModalAnswers::Step On(std::function<void(Window*)> act) {
    return ModalAnswers::On<Window>(act);
}

// Clicks Ok with the tracks and the resolution just as the dialog offers them, so the chain goes
// on with its own choice of tracks.
ModalAnswers::Step ChooseTracksOk() {
    return On<TFormChooseTrack>([](TFormChooseTrack* d) { d->OkButton->click(); });
}
// The work chain does not return while the staff window is open. A script that gets as far as the
// staff therefore needs this step, or another one that closes the window.
ModalAnswers::Step CloseStaff() {
    return On<TFormStaffKorvel>([](TFormStaffKorvel* w) { w->close(); });
}
// text may be null when the wording does not matter. Otherwise it is filled before the box is
// accepted, and it must outlive the script, because the step keeps only the pointer.
ModalAnswers::Step AnswerMessage(QString* text) {
    return On<QMessageBox>([text](QMessageBox* box) {
        if (text) *text = box->text();
        box->accept();
    });
}

// Calls `painted` at each paint of a widget: what the user sees at that moment.
class AfterPaint : public QObject {
  public:
    // The filter is not a child of the widget: it works for as long as this object lives, and Qt
    // drops it when the object is destroyed. Declare it after the variables its callback captures
    // by reference, so that it goes before they do.
    AfterPaint(QWidget* widget, std::function<void()> painted) : painted_(std::move(painted)) {
        widget->installEventFilter(this);
    }

  protected:
    // An event filter runs before the widget handles the event, so painted_ finds the state that
    // is about to be drawn. Returning false lets the widget then paint itself; true would leave it
    // blank.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted_();
        return false;
    }

  private:
    std::function<void()> painted_;
};

// Each test gets a program of its own from init, and most load a file through Open, which scripts
// the answers to the modal windows the chain will show. Qt Test runs the slots in the order they
// are declared here, and that order counts: the settings file on disk is shared by the whole run,
// so a test that changes it must leave what later ones expect, above all volume=70 and no other
// line for volumeKeysStepTheRememberedVolume.
class MainWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void cleanup();
    void enabledStatesBeforeAndAfterTheFirstSong();
    void workChainFillsTheGridsAndShowsTheStaff();
    void tickingTracksChoosesThem();
    void resolutionRoundsAgainOnlyWhenItChanges();
    void exitFromTheTrackListKeepsTheSong();
    void badFilesLeaveThePreviousSong();
    void recentListAfterSixOpens();
    void recentListsThatAreNotOurs();
    void gridsFollowTheWindowHeight();
    void changeListsAndInfoShowTheSong();
    void playStopContinueAndTheEnd();
    void staffWindowTakesTheProgramsKeys();
    void playListIsInTheRealtimeMenu();
    void opensAtTheSizeItWasLeftAt();
    void saveAsWritesACopyWithTheMidRule();
    void escAbandonsTheWorkAndKeepsTheSong();
    void keysAfterTheOpenDialogGoToTheTrackList();
    void splashGoesWhenTheFirstModalWindowOpens();
    void reopenOpenedEmptyListsTheNextFile();
    void loadingStopsPlayback();
    void playsFromATickAndTellsTheSoundingTick();
    void aFailedPlayIsToldWhereItWasAskedAndLeavesNothingToContinue();
    void numberColumnsFitTheirWidestText();
    void volumeKeysStepTheRememberedVolume();
    void panelEndsAtTheLastPercentAndGoesBeforeTheTrackList();
    void aboutAndHelpAreMadeOnceWhenFirstShown();
    void fittedGridColumnsAreTheStylesWidths();

  private:
    void Open(const QString& file, std::initializer_list<ModalAnswers::Step> steps);

    // program_ owns the main window and main_ only points into it. A test that starts the program
    // again must set both, or main_ is left pointing at a destroyed window.
    std::unique_ptr<TKorvelProgram> program_;
    TFormKorvel* main_ = nullptr;
};

void MainWindowTest::initTestCase() {
    // The volume an earlier start left, which the program's first window takes.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // QFile creates a file but not its folder, so the folder has to exist before the open below.
    QDir().mkpath(folder);
    QFile settings(folder + "/settings");
    // Truncate drops whatever an earlier run left, so the file holds the volume line alone. The
    // first program must not be made before this is written.
    QVERIFY(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
    settings.write("volume=70\n");
}

void MainWindowTest::init() {
    // The list of recent files outlives a program, so it is removed before the next one is made.
    // Otherwise the tests that expect an empty Reopen menu would find the files of the test
    // before.
    QFile::remove(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/reopen");
    program_ = std::make_unique<TKorvelProgram>(QString());
    main_ = program_->FormKorvel.get();
    main_->show();
    // Several tests send keys or wait for paints, which need a window that is really on the
    // screen.
    QVERIFY(QTest::qWaitForWindowExposed(main_));
}

void MainWindowTest::cleanup() {
    // Destroys the program and the windows it owns before init makes the next one. main_ dangles
    // from here until init sets it again.
    program_.reset();
}

// The script has to stand before the chain starts, because RunWorkChain returns only after its
// modal windows have been dealt with. Steps are answered in the order given, and AllAnswered fails
// the test when the chain ended before a window that was expected.
void MainWindowTest::Open(const QString& file, std::initializer_list<ModalAnswers::Step> steps) {
    ModalAnswers script(steps);
    main_->RunWorkChain(file);
    QVERIFY(script.AllAnswered());
}

void MainWindowTest::enabledStatesBeforeAndAfterTheFirstSong() {
    struct Command {
        const char* name;
        bool before, after;
    };
    // Keyed by object name: the state with no song, then the state with a song loaded but not
    // played. Stop and Continue are off in both, as nothing sounds and nothing is paused.
    const Command commands[] = {
        {"OpenButton", true, true},
        {"PlayButton", false, true},
        {"StopButton", false, false},
        {"ContinueButton", false, false},
        {"StaffButton", false, true},
        {"TrackListButton", false, true},
        {"ComboBoxResolution", false, true},
        {"EditLength", false, true},
        {"EditBpm", false, true},
        {"EditMeter", false, true},
        {"EditKey", false, true},
        {"Open1", true, true},
        {"SaveAs1", false, true},
        {"Print1", false, true},
        {"Exit1", true, true},
        {"BPMChange1", false, true},
        {"MeterChange1", false, true},
        {"KeyChange1", false, true},
        {"Staff1", false, true},
        {"TrackList1", false, true},
        {"InfoList1", false, true},
        {"PlayList1", true, true},
        {"Play1", false, true},
        {"Stop1", false, false},
        {"Continue1", false, false},
        {"About1", true, true},
        {"KorvelHelp1", true, true},
    };
    // Looks for a widget first and then for a menu action, since the table mixes both. A name that
    // is neither counts as disabled.
    auto enabled = [this](const char* name) {
        if (auto* w = main_->findChild<QWidget*>(name)) return w->isEnabled();
        auto* a = main_->findChild<QAction*>(name);
        return a && a->isEnabled();
    };
    for (const Command& c : commands) QVERIFY2(enabled(c.name) == c.before, c.name);
    // The five Reopen entries have nothing to show, since init removed the list.
    for (QAction* re : main_->RE) QVERIFY(!re->isVisible() && !re->isEnabled());
    // No file yet: no ticks per quarter; the play length in the format it has once played.
    QCOMPARE(main_->EditTPQ->text(), QString());
    QCOMPARE(main_->EditLength1->text(), QString("00:00:00:000"));

    Open(kSatie, {ChooseTracksOk(), CloseStaff()});
    for (const Command& c : commands) QVERIFY2(enabled(c.name) == c.after, c.name);
    QCOMPARE(main_->EditTPQ->text(), QString::number(main_->Current().song.TicksPerQuarter));
    // Loading leaves the play length at zero; it is playing that fills it in, as
    // playStopContinueAndTheEnd checks.
    QCOMPARE(main_->EditLength1->text(), QString("00:00:00:000"));
}

void MainWindowTest::workChainFillsTheGridsAndShowsTheStaff() {
    QString caption;
    int pageShown = 0;
    // The caption and the page are taken while the window is open, because the chain goes on only
    // once it is closed.
    Open(kSatie, {ChooseTracksOk(), On<TFormStaffKorvel>([&](TFormStaffKorvel* w) {
                      caption = w->windowTitle();
                      pageShown = w->SpinEditPage->value();
                      w->close();
                  })});
    const TKorvelSong& song = main_->Current();
    QVERIFY(caption.startsWith("Staff - " + kSatie + "    "));
    QCOMPARE(pageShown, 1);
    QVERIFY(main_->windowTitle().startsWith("Korvel - " + kSatie));
    // The track table has one entry more than the grid has rows.
    QCOMPARE(main_->TracksGrid->model()->rowCount(), int(song.views.TrackGrid.size()) - 1);
    QCOMPARE(main_->RoundTrackGrid->model()->rowCount(), song.song.EventCount);
    QCOMPARE(main_->RoundTrackGrid->model()->headerData(3, Qt::Horizontal).toString(),
             QString("Time*"));
    QCOMPARE(main_->EditBpm->text().toStdString(), song.rounded.BoxBpm);
    QVERIFY(song.book.PageCount > 0);
    QCOMPARE(program_->FormStaffKorvel->SpinEditPage->maximum(), song.book.PageCount);
    // The progress panel must not outlast the chain, or it would go on covering the window after
    // the work is done.
    QVERIFY(main_->PanelQuickInfo->isHidden());
    // The chain left the track list's Exit usable again.
    QVERIFY(!program_->FormChooseTrack->ExitButton->isHidden());
}

void MainWindowTest::tickingTracksChoosesThem() {
    SHARED_MIDI_OR_QSKIP(kBach.toStdString());
    bool exitHidden = false;
    auto chooseFirst = On<TFormChooseTrack>([&](TFormChooseTrack* d) {
        // A file just opened has to go through Ok, so its track list hides Exit. This is recorded
        // here and checked after the chain, which then shows the button again.
        exitHidden = d->ExitButton->isHidden();
        d->NoneButton->click();
        d->OkButton->click(); // nothing checked: the dialog stays
        QVERIFY(d->isVisible());
        d->CheckBoxTrack->item(0)->setCheckState(Qt::Checked);
        d->OkButton->click();
    });
    Open(kBach, {chooseFirst, CloseStaff()});
    QVERIFY(exitHidden);
    const Song& song = main_->Current().song;
    QCOMPARE(song.SelectedCount, 1);
    // The dialog's rows count from 0 but the song's listed tracks from 1: ticking row 0 alone
    // gives SelectedCount 1 and SelectedListed[1] == 1.
    QCOMPARE(song.SelectedListed[1], 1);
}

// The rows of korvel-cli's rounded table for the same file and resolution.
int CliRoundedRows(const QString& file, const QString& resolution) {
    QProcess cli;
    cli.start(KORVEL_CLI, {"dump", file, "--stage", "rounded", "--resolution", resolution});
    // Gives up after a minute with -1, which can never equal an event count, so a tool that hangs
    // or does not start fails the comparison.
    if (!cli.waitForFinished(60000)) return -1;
    // Counts line ends, so it relies on the last row having one too: a header and 200 rows make
    // 201 line ends and give 200. No output at all gives -1 as well.
    return int(cli.readAllStandardOutput().count('\n')) - 1; // less the header
}

void MainWindowTest::resolutionRoundsAgainOnlyWhenItChanges() {
    SHARED_MIDI_OR_QSKIP(kBach.toStdString());
    Open(kBach, {ChooseTracksOk(), CloseStaff()});
    // A song opened with the choices untouched is rounded to 1/16, which makes the step to 1/8
    // below a real change.
    QCOMPARE(main_->Current().song.EventCount, CliRoundedRows(kBach, "1/16"));

    {
        ModalAnswers script({CloseStaff()});
        main_->ComboBoxResolution->setCurrentIndex(0);
        // setCurrentIndex does not emit activated, the signal of a user's choice, so the handler
        // is called by hand once the box shows the new index.
        main_->ComboBoxResolutionChange(0);
        QVERIFY(script.AllAnswered());
    }
    QCOMPARE(main_->Current().song.ResolutionIndex, uint8_t{0});
    QCOMPARE(main_->Current().song.EventCount, CliRoundedRows(kBach, "1/8"));
    QCOMPARE(main_->RoundTrackGrid->model()->rowCount(), main_->Current().song.EventCount);

    // The address of the table's storage tells whether a new table took its place: if it is
    // unchanged, no new rounding was put in. The same check serves in the tests of Exit and of
    // Esc.
    const EventRow* rows = main_->Current().table.RoundedEvents.data();
    // No script is set here, so a staff window opened by mistake would wait with nobody to close
    // it.
    main_->ComboBoxResolutionChange(0); // the same again: no staff window, no new table
    QCOMPARE(main_->Current().table.RoundedEvents.data(), rows);

    // The grids with triplets, by their names, each saying what it is.
    QCOMPARE(main_->ComboBoxResolution->count(), 6);
    QCOMPARE(main_->ComboBoxResolution->itemText(4), QString("1/16t"));
    QCOMPARE(main_->ComboBoxResolution->itemData(4, Qt::ToolTipRole).toString(),
             QString("1/16 with triplets"));
    {
        ModalAnswers script({CloseStaff()});
        main_->ComboBoxResolution->setCurrentIndex(4);
        main_->ComboBoxResolutionChange(4);
        QVERIFY(script.AllAnswered());
    }
    QCOMPARE(main_->Current().song.ResolutionIndex, uint8_t{4});
    QCOMPARE(main_->Current().song.EventCount, CliRoundedRows(kBach, "1/16t"));
}

void MainWindowTest::exitFromTheTrackListKeepsTheSong() {
    Open(kSatie, {ChooseTracksOk(), CloseStaff()});
    const EventRow* rows = main_->Current().table.RoundedEvents.data();
    ModalAnswers script({On<TFormChooseTrack>([](TFormChooseTrack* d) {
        d->ComboBoxResolution1->setCurrentIndex(0);
        // The dialog hears of the choice through activated, which setCurrentIndex alone does not
        // send, so the test sends it as a user's click would.
        emit d->ComboBoxResolution1->activated(0);
        d->CheckBoxAnalysis->setChecked(false); // boxes that drew nothing
        d->ExitButton->click();
    })});
    main_->TrackListClick();
    QVERIFY(script.AllAnswered());
    QCOMPARE(main_->Current().table.RoundedEvents.data(), rows); // no rounding ran
    // The index now says 1/8 while the events are still those rounded before, so a resolution
    // index alone does not tell how the current table was made.
    QCOMPARE(main_->Current().song.ResolutionIndex, uint8_t{0}); // but the choice stays
    QCOMPARE(main_->ComboBoxResolution->currentIndex(), 0);

    // The score is the pages shown: with their analysis lines, as korvel-cli writes it.
    QTemporaryDir dir;
    const QString score = dir.filePath("satie.musicxml"), cli = dir.filePath("cli");
    main_->SaveScore(score.toStdString());
    // The tool is given a path without an ending and adds .musicxml itself. It gets no resolution
    // and no analysis option, so equal bytes show that neither the 1/8 nor the unticked analysis
    // box of the abandoned dialog reached the score.
    QCOMPARE(
        QProcess::execute(KORVEL_CLI, {"export", kSatie, "--format", "musicxml", "--out", cli}), 0);
    QFile saved(score), expected(cli + ".musicxml");
    QVERIFY(saved.open(QIODevice::ReadOnly) && expected.open(QIODevice::ReadOnly));
    QVERIFY(saved.readAll() == expected.readAll());
}

void MainWindowTest::badFilesLeaveThePreviousSong() {
    Open(kSatie, {ChooseTracksOk(), CloseStaff()});
    const QString caption = main_->windowTitle();
    const int rows = main_->Current().song.EventCount;

    // The MIDI header announces six bytes of data and the file stops after one, so reading fails
    // inside the header.
    test::TempFile garbage(test::Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0}, "broken.mid");
    // A well-formed file whose one track has a name and no notes: it can be read, but leaves
    // nothing to show.
    test::TempFile empty(test::Smf(96, {test::Track().Name(0, "no notes")}), "empty.mid");
    struct Case {
        QString file;
        QString message;
    };
    const Case cases[] = {
        {QString::fromStdString(garbage.Path()), QString::fromStdString(garbage.Path())},
        {QDir::tempPath() + "/korvel-no-such-file.mid", "korvel-no-such-file.mid"},
        {QString::fromStdString(empty.Path()), "This is empty MIDI file."},
    };
    for (const Case& c : cases) {
        QString message;
        // One message is the whole script: a bad file must stop the chain before the track list.
        // The cases run one after another, so each also shows that the one before left the first
        // song in place.
        Open(c.file, {AnswerMessage(&message)});
        QVERIFY2(message.contains(c.message), qPrintable(message));
        QCOMPARE(main_->windowTitle(), caption);
        QCOMPARE(main_->Current().song.EventCount, rows);
        QCOMPARE(main_->Current().reader.Filename(), kSatie.toStdString());
        QVERIFY(main_->PanelQuickInfo->isHidden());
    }
    // A file joins the recent list only when it opens properly, so the song opened first is still
    // at the front.
    QCOMPARE(main_->RecentFiles().Entries()[0], kSatie.toStdString());
}

void MainWindowTest::recentListAfterSixOpens() {
    QTemporaryDir dir;
    QStringList files;
    for (const char* name : {"A", "B", "C", "D", "E", "F"}) {
        files << dir.filePath(QString(name) + ".mid");
        // The list goes by path and not by content, so copies of one song count as six files.
        QVERIFY(QFile::copy(kSatie, files.back()));
    }
    for (const QString& file : files) Open(file, {ChooseTracksOk(), CloseStaff()});
    Open(files[3], {ChooseTracksOk(), CloseStaff()}); // D moves to the front

    // Opening A to F leaves F E D C B, with A pushed out by the limit of five. Opening D again
    // moves it to the front instead of listing it twice: D F E C B, which are the indexes 3, 5, 4,
    // 2, 1.
    const QStringList expected{files[3], files[5], files[4], files[2], files[1]};
    for (int i = 0; i < kRecentCount; ++i) {
        QCOMPARE(QString::fromStdString(main_->RecentFiles().Entries()[size_t(i)]), expected[i]);
        QCOMPARE(main_->RE[size_t(i)]->text(), QString::number(i + 1) + " " + expected[i]);
        QVERIFY(main_->RE[size_t(i)]->isVisible() && main_->RE[size_t(i)]->isEnabled());
        // Adding i to Key_1 runs through the digit keys: entry 0 gets Ctrl+1 and entry 4 gets
        // Ctrl+5.
        QCOMPARE(main_->RE[size_t(i)]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + i)));
    }
    QFile list(QString::fromStdString(main_->RecentFiles().ListFile()));
    QVERIFY(list.open(QIODevice::ReadOnly));
    // The format on disk is one path a line, newest first, with CR LF after each, the last
    // included.
    QCOMPARE(list.readAll(), (expected.join("\r\n") + "\r\n").toUtf8());
    list.close();

    // A new start reads the same list back.
    program_.reset();
    program_ = std::make_unique<TKorvelProgram>(QString());
    main_ = program_->FormKorvel.get();
    QCOMPARE(main_->RE[4]->text(), "5 " + expected[4]);
}

void MainWindowTest::gridsFollowTheWindowHeight() {
    // What the menu bar and the other parts around the central widget take up. Adding it lets the
    // cases below state the height of the client area itself.
    const int frame = main_->height() - main_->centralWidget()->height();
    struct Case {
        int clientHeight, grid;
    };
    // Below the designed height the grids keep theirs; above it they fill the window.
    const Case cases[] = {{200, 289}, {319, 289}, {454, 424}};
    for (const Case& c : cases) {
        main_->resize(640, frame + c.clientHeight);
        // The layout may settle only after some events have been handled, so the height is waited
        // for before the grids are measured.
        QTRY_COMPARE(main_->centralWidget()->height(), c.clientHeight);
        QCOMPARE(main_->TracksGrid->height(), c.grid);
        QCOMPARE(main_->RoundTrackGrid->height(), c.grid);
        QCOMPARE(main_->TracksGrid->width(), 209);
    }
}

void MainWindowTest::changeListsAndInfoShowTheSong() {
    Open(kSatie, {ChooseTracksOk(), CloseStaff()});
    QStringList captions;
    int rows = 0;
    auto record = On<TFormInfoKorvel>([&](TFormInfoKorvel* w) {
        captions << w->windowTitle();
        rows = w->InfoGrid->rowCount();
        w->close();
    });
    // The three handlers share one step, which adds each window's caption in turn, so their order
    // here must be that of the captions expected below.
    for (auto click :
         {&TFormKorvel::EditBpmClick, &TFormKorvel::EditMeterClick, &TFormKorvel::EditKeyClick}) {
        ModalAnswers script({record});
        (main_->*click)();
        QVERIFY(script.AllAnswered());
        QVERIFY(rows >= 1);
    }
    QCOMPARE(captions, QStringList({"BPM Change", "Meter Change", "Key Change"}));

    QString title;
    ModalAnswers script({On<TFormInfo>([&](TFormInfo* w) {
        title = w->MemoTitle->toPlainText();
        w->close();
    })});
    main_->InfoListClick();
    QVERIFY(script.AllAnswered());
    QVERIFY(title.startsWith("Title/Subtitle:"));
}

// With the staff window in front, the program's keys do what they do in the main window, and
// the staff window stays, on the pages of the song shown; the window's own Ctrl+S and Ctrl+P
// are its pages'. Each key opens the window named, which is then closed.
void MainWindowTest::staffWindowTakesTheProgramsKeys() {
    // The names are what metaObject()->className() gives, so the program's own classes carry their
    // namespace and Qt's do not.
    const struct {
        const char* key;
        const char* opens; // the class of the modal window the key opens
    } keys[] = {
        {"Ctrl+T", "korvel::TFormChooseTrack"}, {"Ctrl+B", "korvel::TFormInfoKorvel"},
        {"Ctrl+M", "korvel::TFormInfoKorvel"},  {"Ctrl+K", "korvel::TFormInfoKorvel"},
        {"Ctrl+I", "korvel::TFormInfo"},        {"F3", "QFileDialog"},
        {"Ctrl+1", "korvel::TFormChooseTrack"}, {"Ctrl+S", "korvel::TFormChooseStaff"},
        {"Ctrl+P", "korvel::TFormChoosePrint"},
    };
    TFormStaffKorvel* staff = program_->FormStaffKorvel.get();
    QStringList failed;
    // Shortcuts fire only in the active window, and the window opened by the key before may have
    // taken that place, so the staff is made active again each time. The keys go to the page box,
    // a child that could otherwise take them for itself.
    const auto press = [staff](const char* key) {
        staff->activateWindow(); // back from the window before
        QVERIFY(QTest::qWaitForWindowActive(staff));
        QTest::keySequence(staff->SpinEditPage, QKeySequence(key));
    };
    Open(kSatie, {ChooseTracksOk(), On<TFormStaffKorvel>([&](TFormStaffKorvel* w) {
                      // Moves off the first page, so that finding page 1 after the loop shows that
                      // reopening really started the staff afresh.
                      w->SetPage(2);
                      for (const auto& c : keys) {
                          QString opened;
                          // Written as a bare step because the class is not known beforehand: it
                          // takes whichever modal window comes, notes its class and closes it.
                          // Returning false for the staff window tells the script that this one is
                          // not the answer, so it keeps waiting for the next.
                          ModalAnswers answers{[&](QWidget* d) {
                              if (d == w)
                                  return false; // the window that the key opens, over this one
                              opened = d->metaObject()->className();
                              // A new file's track list has no way out but Ok.
                              if (auto* tracks = qobject_cast<TFormChooseTrack*>(d);
                                  tracks && tracks->ExitButton->isHidden())
                                  tracks->OkButton->click();
                              else
                                  d->close();
                              return true;
                          }};
                          press(c.key);
                          // Failures are gathered and judged after the chain, with the key and the
                          // window it opened. A QVERIFY here would leave only this lambda and not
                          // the test.
                          if (opened != c.opens || !answers.AllAnswered() || !w->isVisible())
                              failed << QString(c.key) + ": " + opened;
                      }
                      // Reopened and rounded again from here (Ctrl+1): the window stayed, on the
                      // new pages.
                      QCOMPARE(w->SpinEditPage->maximum(), main_->Current().book.PageCount);
                      QCOMPARE(w->SpinEditPage->value(), 1);
                      // The play keys, and the volume.
                      press("Ctrl+Space");
                      // Ctrl+Space both plays and pauses, while Ctrl+Shift+Space goes on from the
                      // pause.
                      QCOMPARE(main_->PlayerMode(), TMPModes::Playing);
                      press("Ctrl+Space");
                      QCOMPARE(main_->PlayerMode(), TMPModes::Paused);
                      press("Ctrl+Shift+Space");
                      QCOMPARE(main_->PlayerMode(), TMPModes::Playing);
                      QVERIFY(w->StopButton->isEnabled() && !w->PlayButton->isEnabled());
                      const int volume = TVolume::Instance().Percent();
                      press("Ctrl+Down");
                      // The volume stops at 0, so a start below one step is still compared with
                      // the right value.
                      QCOMPARE(TVolume::Instance().Percent(), std::max(0, volume - TVolume::kStep));
                      // Takes back the step down, so the remembered volume is again what later
                      // tests expect: 70 to 60 and back to 70.
                      press("Ctrl+Up");
                      // Nothing else closes the staff here: Alt+X has to do it, or the chain would
                      // not return.
                      press("Alt+X"); // the end of the program: the staff window first
                  })});
    QVERIFY2(failed.isEmpty(), qPrintable(failed.join("; ")));
    QVERIFY(!staff->isVisible() && !main_->isVisible());
}

// The window opens taller than designed, to show the grids, and at the size the user left it;
// a settings file that is not the program's gives the first size again.
void MainWindowTest::opensAtTheSizeItWasLeftAt() {
    const QSize first = main_->size();
    QVERIFY2(main_->RoundTrackGrid->height() >= 30 * 14,
             qPrintable(QString::number(first.height())));
    // Differs from the first size both ways, so that a size taken from the settings cannot be
    // mistaken for the default.
    main_->resize(first.width() - 20, first.height() - 100);
    const QSize left = main_->size();
    QVERIFY(main_->close());
    // The new program is complete before the assignment destroys the old one, so the size has to
    // be saved by close() and not by the destruction.
    program_ = std::make_unique<TKorvelProgram>(QString());
    main_ = program_->FormKorvel.get();
    QCOMPARE(main_->size(), left);

    const QString file = SettingsFileName();
    // The first content has a readable height beside a width that is no number, and neither may be
    // used. The second needs its length given, since the constructor would otherwise stop at the
    // zero byte.
    for (const QByteArray& junk :
         {QByteArray("window.width=abc\nwindow.height=12345\n"), QByteArray("\0\xff\n", 3)}) {
        QFile settings(file);
        QVERIFY(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
        settings.write(junk);
        // Closed at once, so that the bytes are on disk before the next program reads them.
        settings.close();
        program_ = std::make_unique<TKorvelProgram>(QString());
        main_ = program_->FormKorvel.get();
        QCOMPARE(main_->size(), first);
    }
    QFile settings(file);
    QVERIFY(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Puts back the state from initTestCase. The volume test compares the whole file, so neither
    // the junk nor a window size may stay in it.
    settings.write("volume=70\n");
}

// Realtime > Play List... (Ctrl+L) shows the play list beside the main window.
void MainWindowTest::playListIsInTheRealtimeMenu() {
    QVERIFY(main_->PlayList1->isVisible() && main_->PlayList1->isEnabled());
    QCOMPARE(main_->PlayList1->shortcut(), QKeySequence("Ctrl+L"));
    QVERIFY(main_->menuBar()->findChild<QMenu*>("Realtime1")->actions().contains(main_->PlayList1));
    main_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(main_));
    QTest::keySequence(main_, QKeySequence("Ctrl+L"));
    // Made() only reports the window and is null until something has asked for it, so the null
    // check comes before isVisible().
    TFormPlayList* list = program_->FormPlayList.Made();
    QVERIFY(list && list->isVisible());
    QCOMPARE(main_->Play1->shortcut(), QKeySequence("Ctrl+Space"));
    QCOMPARE(main_->PlayButton->toolTip(), QString("Play (Ctrl+Space)"));
}

void MainWindowTest::playStopContinueAndTheEnd() {
    // Half a second of music, played for real through the test's dummy audio output.
    test::TempFile song(test::Smf(96, {test::Track().Tempo(0, 500000).Note(0, 96, 60)}),
                        "short.mid");
    Open(QString::fromStdString(song.Path()), {ChooseTracksOk(), CloseStaff()});
    struct Step {
        void (TFormKorvel::*command)();
        bool play, stop, cont;
    };
    // The states of Play, Stop and Continue right after each command: exactly one of Play and Stop
    // is on, and Continue is on only while paused. The menu items must agree with the buttons.
    const Step steps[] = {
        {&TFormKorvel::PlayClick, false, true, false},
        {&TFormKorvel::StopClick, true, false, true},
        {&TFormKorvel::ContinueClick, false, true, false},
    };
    for (const Step& step : steps) {
        (main_->*step.command)();
        QCOMPARE(main_->PlayButton->isEnabled(), step.play);
        QCOMPARE(main_->StopButton->isEnabled(), step.stop);
        QCOMPARE(main_->ContinueButton->isEnabled(), step.cont);
        QCOMPARE(main_->Play1->isEnabled(), step.play);
        QCOMPARE(main_->Stop1->isEnabled(), step.stop);
        QCOMPARE(main_->Continue1->isEnabled(), step.cont);
    }
    QCOMPARE(main_->EditLength1->text(), QString("00:00:00:500"));
    // The end: the buttons say so, the menu items and the staff window too.
    QTRY_VERIFY_WITH_TIMEOUT(main_->PlayButton->isEnabled(), 20000);
    QVERIFY(!main_->StopButton->isEnabled());
    QVERIFY(main_->Play1->isEnabled() && !main_->Stop1->isEnabled());
    QVERIFY(program_->FormStaffKorvel->PlayButton->isEnabled());
    QVERIFY(!program_->FormStaffKorvel->StopButton->isEnabled());
}

void MainWindowTest::saveAsWritesACopyWithTheMidRule() {
    Open(kSatie, {ChooseTracksOk(), CloseStaff()});
    QFile original(kSatie);
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    QTemporaryDir dir;
    struct Case {
        QString typed, written;
    };
    // The ending is added unless the name already ends in .mid in small letters, so copy3.MID
    // becomes copy3.MID.mid.
    const Case cases[] = {
        {"copy", "copy.mid"},
        {"copy2.mid", "copy2.mid"},
        {"copy3.MID", "copy3.MID.mid"},
    };
    for (const Case& c : cases) {
        ModalAnswers script({On<QFileDialog>([&](QFileDialog* d) {
            d->setDirectory(dir.path()); // then the name typed, as a user types it
            // fileNameEdit is the object name of the name field in Qt's own file dialog; a native
            // dialog has no such child.
            d->findChild<QLineEdit*>("fileNameEdit")->setText(c.typed);
            // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so
            // the file dialog's own version still runs, with its handling of the typed name.
            static_cast<QDialog*>(d)->accept();
        })});
        main_->SaveAsClick();
        QVERIFY(script.AllAnswered());
        QFile copy(dir.filePath(c.written));
        QVERIFY2(copy.open(QIODevice::ReadOnly), qPrintable(c.written));
        QCOMPARE(copy.readAll(), bytes);
    }
    // One file for each case and no more: no copy was written under a second name.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 3);
}

void MainWindowTest::escAbandonsTheWorkAndKeepsTheSong() {
    Open(kSatie, {ChooseTracksOk(), CloseStaff()});
    const EventRow* rows = main_->Current().table.RoundedEvents.data();
    const QString caption = main_->windowTitle();
    // Esc arrives while a pass runs: the first time the pass lets the window answer.
    auto pressEsc = [this] { QTest::keyClick(main_, Qt::Key_Escape); };

    // The timer fires when events are next handled, which is inside the chain while it loads. No
    // script is set, so a track list that opened in spite of Esc would be left waiting.
    QTimer::singleShot(0, main_, pressEsc);
    main_->RunWorkChain(kSatie); // abandoned while loading: no track list
    QCOMPARE(main_->windowTitle(), caption);

    {
        ModalAnswers script({ChooseTracksOk()});
        bool pressed = false; // Esc once the panel shows that rounding has begun
        AfterPaint rounding(main_->LabelQuickInfo, [&] {
            // The label may be painted many times while rounding runs. The flag keeps it to one
            // Esc, and the text check skips the paints of earlier stages.
            if (pressed || main_->LabelQuickInfo->text() != "Updating Resolution ...") return;
            pressed = true;
            // Sent through the event loop and not from inside the paint, so Esc arrives as a
            // user's key does, when the pass next handles events.
            QTimer::singleShot(0, main_, pressEsc);
        });
        main_->TrackListClick(); // abandoned while rounding: no staff window
        QVERIFY(script.AllAnswered());
        QVERIFY(pressed);
    }
    // An abandoned pass must not put a half-made table in place: the song still has the very
    // storage it had before.
    QCOMPARE(main_->Current().table.RoundedEvents.data(), rows);
    QVERIFY(main_->PanelQuickInfo->isHidden());

    // Afterwards the window works as before.
    Open(kSatie, {ChooseTracksOk(), CloseStaff()});
    // rows may point to freed storage by now; it is only compared as an address and never read.
    QVERIFY(main_->Current().table.RoundedEvents.data() != rows);
}

// The bar is painted at most once a frame, yet while the track list waits the panel behind it
// shows how far loading came.
// The loading's work has ended when the track list opens: its panel is gone, not left behind
// the dialog, and its bar ended at the loading's last percent.
void MainWindowTest::panelEndsAtTheLastPercentAndGoesBeforeTheTrackList() {
    // Loads the same file without a window to learn which percent loading reports last, so the
    // expected value follows the work and is not written into the test.
    WorkChain chain;
    test::RecordingProgress loading;
    chain.Open(kSatie.toStdString(), loading);
    QVERIFY(!loading.percents.empty());
    int shown = -1;
    bool visible = false;
    Open(kSatie, {On<TFormChooseTrack>([&](TFormChooseTrack* d) {
                      // Read as the track list opens, the moment between loading and rounding:
                      // later stages would move the bar on.
                      shown = main_->ProgressBarQuickInfo->value();
                      visible = main_->PanelQuickInfo->isVisible();
                      d->OkButton->click();
                  }),
                  CloseStaff()});
    QVERIFY(!visible);
    QCOMPARE(shown, loading.percents.back());
}

void MainWindowTest::aboutAndHelpAreMadeOnceWhenFirstShown() {
    QVERIFY(!program_->AboutBoxKorvel.Made() && !program_->FormHelpKorvel.Made());
    // The second round is the one that would show a second window being made.
    for (int shown = 1; shown <= 2; ++shown) {
        ModalAnswers script(
            {On<TAboutBoxKorvel>([](TAboutBoxKorvel* box) { box->OkButton->click(); })});
        main_->AboutClick();
        QVERIFY(script.AllAnswered());
        main_->HelpClick();
        QVERIFY(program_->FormHelpKorvel->isVisible());
        program_->FormHelpKorvel->close();
    }
    // One of each; the about box belongs to the main window, to centre on it and close with it.
    QCOMPARE(main_->findChildren<TAboutBoxKorvel*>().size(), 1);
    int helps = 0;
    // The help window is looked for among all top-level windows of the application, so a second
    // one would be found whoever its parent is.
    for (QWidget* w : QApplication::topLevelWidgets())
        helps += qobject_cast<TFormHelpKorvel*>(w) != nullptr;
    QCOMPARE(helps, 1);
}

// Fitting the event grid's columns measures each different text once: the widths are those
// the style gives cell by cell.
void MainWindowTest::fittedGridColumnsAreTheStylesWidths() {
    Open(kSatie, {ChooseTracksOk(), CloseStaff()});
    QTableView* grid = main_->RoundTrackGrid;
    auto* cells = dynamic_cast<TFittingDelegate*>(grid->itemDelegate());
    QVERIFY(cells);
    QStyledItemDelegate plain;
    for (int c = 0; c < grid->model()->columnCount(); ++c) {
        int fitted = 0;
        {
            // The object marks the time of one fitting. Its block ends before the delegate is
            // exchanged, so it never outlasts the measuring it is for.
            TFittingDelegate::Fit fit(*cells);
            grid->resizeColumnToContents(c);
            fitted = grid->columnWidth(c);
        }
        // A view does not own its delegate, so the first one survives the exchange. It must be set
        // back in each round: the next column needs it, and plain is destroyed at the end of the
        // test.
        grid->setItemDelegate(&plain);
        grid->resizeColumnToContents(c);
        grid->setItemDelegate(cells);
        QCOMPARE(fitted, grid->columnWidth(c));
    }
}

} // namespace

// The functions defined after this line run as well, since the slots are found through their
// declarations in the class.
QTEST_MAIN(MainWindowTest)
void MainWindowTest::keysAfterTheOpenDialogGoToTheTrackList() {
    bool noPopup = false, focused = false;
    ModalAnswers script({On<QFileDialog>([](QFileDialog* d) {
                             auto* name = d->findChild<QLineEdit*>("fileNameEdit");
                             QVERIFY(name);
                             // Typed as a user types it, so that the completion list opens.
                             QTest::keyClicks(name, kSatie.left(kSatie.size() - 6));
                             // Six characters were left out above so that completions still match.
                             // Now the whole path is set while their list may be open, and Return
                             // accepts it.
                             name->setText(kSatie);
                             QTest::keyClick(name, Qt::Key_Return);
                         }),
                         On<TFormChooseTrack>([&](TFormChooseTrack* d) {
                             // A completion list left open would take the keys meant for the track
                             // list. If there is one it is noted and hidden, so that the rest of
                             // the test can still run and end.
                             noPopup = QApplication::activePopupWidget() == nullptr;
                             if (!noPopup) QApplication::activePopupWidget()->hide();
                             // The focus has to be inside the dialog, because Alt+O is sent to
                             // whichever widget has it.
                             focused = d->isAncestorOf(QApplication::focusWidget());
                             // One Alt+O, and the staff window opens.
                             QTest::keyClick(QApplication::focusWidget(), Qt::Key_O,
                                             Qt::AltModifier);
                         }),
                         CloseStaff()});
    main_->OpenClick();
    QVERIFY(script.AllAnswered());
    QVERIFY(noPopup);
    QVERIFY(focused);
    QCOMPARE(main_->Current().reader.Filename(), kSatie.toStdString());
}

void MainWindowTest::splashGoesWhenTheFirstModalWindowOpens() {
    QVERIFY(program_->FormStartKorvel->isVisible());
    bool splashOverTheDialog = true;
    Open(kSatie, {On<TFormChooseTrack>([&](TFormChooseTrack* d) {
                      // Looked at while the dialog is open: after the chain it would be too late
                      // to tell whether the splash had stood over it.
                      splashOverTheDialog = program_->FormStartKorvel->isVisible();
                      d->OkButton->click();
                  }),
                  CloseStaff()});
    QVERIFY(!splashOverTheDialog);
}

void MainWindowTest::reopenOpenedEmptyListsTheNextFile() {
    QVERIFY(main_->ReopenNone->isVisible());
    main_->Reopen1->popup(main_->mapToGlobal(QPoint(0, 0)));
    QTRY_VERIFY(main_->Reopen1->isVisible());
    // An action has a place in the menu only once the menu is laid out, hence the popup and the
    // wait. A height above 0 shows that the entry takes up room and is not merely flagged visible.
    QVERIFY(main_->Reopen1->actionGeometry(main_->ReopenNone).height() > 0); // said plainly
    main_->Reopen1->hide();
    Open(kSatie, {ChooseTracksOk(), CloseStaff()});
    QVERIFY(!main_->ReopenNone->isVisible());
    main_->Reopen1->popup(main_->mapToGlobal(QPoint(0, 0)));
    QTRY_VERIFY(main_->Reopen1->isVisible());
    QVERIFY(main_->Reopen1->actionGeometry(main_->RE[0]).height() > 0);
    QVERIFY(main_->RE[0]->text().endsWith(kSatie));
    main_->Reopen1->hide();
}

void MainWindowTest::loadingStopsPlayback() {
    // 60 quarters at half a second each make 30 seconds, long enough for the song to be still
    // sounding when the next file is opened.
    test::TempFile song(test::Smf(96, {test::Track().Tempo(0, 500000).Note(0, 96 * 60, 60)}),
                        "long.mid");
    Open(QString::fromStdString(song.Path()), {ChooseTracksOk(), CloseStaff()});
    main_->PlayClick();
    QCOMPARE(main_->PlayerMode(), TMPModes::Playing);
    Open(kSatie, {ChooseTracksOk(), CloseStaff()});
    QVERIFY(main_->PlayerMode() != TMPModes::Playing);
    QVERIFY(main_->PlayButton->isEnabled() && main_->Play1->isEnabled());
    QVERIFY(!main_->StopButton->isEnabled() && !main_->Stop1->isEnabled());
}

// What the staff's play line asks for, through the real player: a bar's tick becomes the time
// the tempo map gives it, Stop keeps the tick, another song shown has none.
void MainWindowTest::playsFromATickAndTellsTheSoundingTick() {
    test::TempFile song(
        test::Smf(96, {test::Track().Tempo(0, 500000).Tempo(384, 250000).Note(0, 96 * 40, 60)}),
        "tempo.mid");
    Open(QString::fromStdString(song.Path()), {ChooseTracksOk(), CloseStaff()});
    QVERIFY(!main_->SoundingTick());
    // Tick 768 is thus 3 seconds into the song. Reckoned at the first tempo alone it would be 4,
    // so a tempo map that is ignored shows in the tick told back.
    main_->PlayFromTick(768); // 2 s for the first bar, 1 s for the second
    QCOMPARE(main_->PlayerMode(), TMPModes::Playing);
    main_->StopClick();
    const std::optional<int64_t> tick = main_->SoundingTick();
    // Allows for the sound that passes between the two calls: 96 ticks are a quarter, here 0.25
    // seconds.
    QVERIFY(tick && *tick >= 768 && *tick < 768 + 96);
    // Asked again while paused, the answer must be the same: the tick stands still until Continue.
    QCOMPARE(main_->SoundingTick(), tick);
    main_->ContinueClick();
    // Compares optionals: an empty one is less than any tick, so the wait goes on until there is a
    // tick and it has moved past the pause.
    QTRY_VERIFY(main_->SoundingTick() > tick);
    Open(kSatie, {ChooseTracksOk(), CloseStaff()});
    QVERIFY(!main_->SoundingTick());
}

void MainWindowTest::aFailedPlayIsToldWhereItWasAskedAndLeavesNothingToContinue() {
    // Held by pointer so that the file can be removed in the middle of the test, while the program
    // still has its song loaded.
    auto song = std::make_unique<test::TempFile>(
        test::Smf(96, {test::Track().Tempo(0, 500000).Note(0, 96 * 60, 60)}), "gone.mid");
    Open(QString::fromStdString(song->Path()), {ChooseTracksOk(), CloseStaff()});
    main_->PlayClick();
    main_->StopClick(); // paused: Continue would go on
    song.reset();       // the file is gone: playing it again fails
    QWidget* toldOver = nullptr;
    PlayStates after;
    // The first step only plans the click on Play and returns with the window still open, so that
    // the script is free to answer the message the click brings up. The staff is then met a second
    // time, and there its buttons are read and it is closed.
    ModalAnswers script({On<TFormStaffKorvel>([](TFormStaffKorvel* w) {
                             QTimer::singleShot(0, w->PlayButton, &QPushButton::click);
                         }),
                         On<QMessageBox>([&](QMessageBox* box) {
                             toldOver = box->parentWidget();
                             box->accept();
                         }),
                         On<TFormStaffKorvel>([&](TFormStaffKorvel* w) {
                             after = {w->PlayButton->isEnabled(), w->StopButton->isEnabled(),
                                      w->ContinueButton->isEnabled()};
                             w->close();
                         })});
    main_->StaffClick();
    QVERIFY(script.AllAnswered());
    // The message belongs to the staff window, where Play was pressed, and not to the main window
    // behind it.
    QCOMPARE(toldOver, static_cast<QWidget*>(program_->FormStaffKorvel.get()));
    // The pause from before is given up too: with the file gone, Continue would have nothing to go
    // on with.
    QVERIFY(after.Play && !after.Stop && !after.Continue);
    QVERIFY(!main_->ContinueButton->isEnabled() && !main_->Continue1->isEnabled());
}

void MainWindowTest::numberColumnsFitTheirWidestText() {
    // Past 10,000 rows and 100 bars: the last rows hold the widest numbers.
    test::Track notes;
    // Notes of 24 ticks end to end reach tick 240,000, which is 625 bars of four quarters.
    for (int i = 0; i < 10000; ++i) notes.Note(i * 24, 24, 60 + i % 12);
    test::TempFile song(test::Smf(96, {test::Track(), notes}), "many.mid");
    Open(QString::fromStdString(song.Path()), {ChooseTracksOk(), CloseStaff()});
    QAbstractItemModel* model = main_->RoundTrackGrid->model();
    const int last = model->rowCount() - 1;
    QVERIFY(last >= 10000);
    const QFontMetrics metrics(main_->RoundTrackGrid->font());
    for (const int column : {0, 3, 4, 5, 6, 7}) {
        const QString text = model->data(model->index(last, column)).toString();
        // Strictly less, so that some room is left beside the number in the cell.
        QVERIFY2(metrics.horizontalAdvance(text) < main_->RoundTrackGrid->columnWidth(column),
                 qPrintable(text));
    }
}

// The list file is read from outside: a FIFO must not block the start, a huge file is read
// only at its head, and a list that cannot be read is left as it is, not rewritten.
void MainWindowTest::recentListsThatAreNotOurs() {
    QTemporaryDir dir;
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        bool kept; // left as it is, and said so once
    };
    const Case cases[] = {
        {"a FIFO", [](const std::string& p) { QCOMPARE(::mkfifo(p.c_str(), 0600), 0); }, true},
        {"a folder",
         [](const std::string& p) { QVERIFY(QDir().mkpath(QString::fromStdString(p))); }, true},
        {"4 GB without a line end",
         [](const std::string& p) {
             // The cast matters: 4 << 30 does not fit an int. The file is only stretched and not
             // filled, so where sparse files are supported it takes hardly any room on the disk.
             QFile file(QString::fromStdString(p));
             QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(qint64(4) << 30));
         },
         false},
        {"unreadable",
         [](const std::string& p) {
             QFile file(QString::fromStdString(p));
             QVERIFY(file.open(QIODevice::WriteOnly) && file.write("/old/song.mid\r\n") > 0);
             file.close();
             QCOMPARE(::chmod(p.c_str(), 0), 0);
         },
         ::geteuid() != 0}, // root reads it all the same
    };
    for (const Case& c : cases) {
        const std::string path = dir.filePath(c.what).toStdString();
        c.make(path);
        TRecentFiles list(path);
        list.Read();
        // Root reads the unreadable list all the same.
        QVERIFY2(list.Entries()[0].empty() || (!c.kept && list.Entries()[0] == "/old/song.mid"),
                 c.what);
        struct stat before {};
        QCOMPARE(::lstat(path.c_str(), &before), 0);
        bool said = false;
        // Two additions show that the complaint comes once: where the list is kept the first
        // throws RecentListError, and the second must pass quietly.
        for (int i = 0; i < 2; ++i) {
            try {
                list.AddRecent("/new/song" + std::to_string(i) + ".mid");
            } catch (const RecentListError&) {
                QVERIFY2(!said, c.what); // once
                said = true;
            }
        }
        QCOMPARE(said, c.kept);
        QCOMPARE(list.Entries()[0], std::string("/new/song1.mid")); // the menu still lists it
        struct stat after {};
        QCOMPARE(::lstat(path.c_str(), &after), 0);
        if (c.kept) {
            // The same inode and mode mean that the file was neither replaced by a new one nor
            // made readable.
            QVERIFY2(after.st_ino == before.st_ino && after.st_mode == before.st_mode, c.what);
        }
    }
}

void MainWindowTest::volumeKeysStepTheRememberedVolume() {
    // Rests on the settings that initTestCase wrote and that opensAtTheSizeItWasLeftAt puts back.
    QCOMPARE(PlaybackVolume(), 70);
    QCOMPARE(main_->Volume1->text(), QString("Volume: 70 %"));
    QCOMPARE(main_->VolumeUp1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Up));
    QCOMPARE(main_->VolumeDown1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Down));
    QVERIFY(QTest::qWaitForWindowActive(main_));
    const struct {
        Qt::Key key;
        int volume;
    } steps[] = {{Qt::Key_Up, 80},
                 {Qt::Key_Up, 90},
                 {Qt::Key_Up, 100},
                 {Qt::Key_Up, 100},
                 {Qt::Key_Down, 90}};
    for (const auto& step : steps) {
        QTest::keyClick(main_, step.key, Qt::ControlModifier);
        QCOMPARE(PlaybackVolume(), step.volume);
        QCOMPARE(main_->Volume1->text(), QString("Volume: %1 %").arg(step.volume));
    }
    QFile settings(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/settings");
    QVERIFY(settings.open(QIODevice::ReadOnly));
    // The value is on disk already, with the window still open. It also stays there, so a test
    // added after this one starts at 90 and not at 70.
    QCOMPARE(settings.readAll(), QByteArray("volume=90\n"));
}

#include "MainWindowTest.moc"
