// The play-list window with its real player on SDL's dummy driver: real files, real
// decoding at real speed, the real dialogs answered as a user would.
#include "playback/AudioFixtures.h"
#include "playback/SdlMediaPlayer.h"
#include "ui/Design.h"
#include "ui/FormPL1.h"
#include "ui/FormPlayList.h"
#include "ui/SoundControls.h"

#include "ModalAnswers.h"

#include <QtTest>

#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>

#include <deque>
#include <functional>
#include <memory>

using namespace korvel;

namespace {

// The open dialog: these files of one folder with that filter.
std::function<void(QFileDialog*)> Choose(const QStringList& files, const char* filter) {
    // The returned function is run later, on the open dialog, so it captures copies of both
    // arguments.
    return [files, filter](QFileDialog* d) {
        d->selectNameFilter(filter);
        // Only the first file's folder is entered and the names follow without a path, so the
        // files must all sit in that folder, and the list must not be empty.
        d->setDirectory(QFileInfo(files.first()).absolutePath());
        // Qt's own file dialog reads several names from one line when each is quoted and a space
        // stands between them: "C.mid" "D.mid" "A.mid".
        QStringList quoted;
        for (const QString& f : files) quoted << '"' + QFileInfo(f).fileName() + '"';
        // This field exists only in Qt's own dialog; with a native one findChild would give null.
        d->findChild<QLineEdit*>("fileNameEdit")->setText(quoted.join(' '));
        static_cast<QDialog*>(d)->accept(); // the file dialog's own accept, which is protected
    };
}

// Enters a row in the prompt and presses OK. Rows count from 1, as in the Index column.
std::function<void(TFormPL1*)> Row(int row) {
    return [row](TFormPL1* prompt) {
        prompt->SpinEditPL1->setValue(row);
        prompt->ButtonOK->click();
    };
}

// Reads the Name column from top to bottom. A cell without an item adds an empty name instead of
// being left out, so the result has one element for each grid row and a gap shows up when compared
// with Entries.
QStringList GridNames(const TFormPlayList& w) {
    QStringList names;
    for (int row = 0; row < w.PLGrid->rowCount(); ++row)
        names << (w.PLGrid->item(row, 1) ? w.PLGrid->item(row, 1)->text() : QString());
    return names;
}

// The files as the list itself holds them, in playing order. Tests compare this with GridNames to
// see that the grid has kept up with the list.
QStringList Entries(const TFormPlayList& w) {
    QStringList names;
    for (const std::string& f : w.List().PlayFiles()) names << QString::fromStdString(f);
    return names;
}

} // namespace

// Qt Test calls initTestCase once, then init and cleanup around each test slot. The files made at
// the start are therefore shared by the tests, while the window, its player and the stop counter
// are new for each one.
class PlayListWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void cleanup();
    void controlsAsDesigned();
    void threeFilesPlayInTurnWithoutEnd();
    void createOpenWithBothFilters();
    void longPathsShowTheirEnds();
    void insertAndDeleteThroughTheRowPrompt();
    void deleteKeepsTheLastEntry();
    void pauseContinueAndSeeking();
    void buttonKeys();
    void mainWindowStopsTheList();
    void savedListOpensTheSame();
    void faultsShowAMessageAndTheListGoesOn();
    void moreThanAHundredEntriesAreRefused();
    void escPausesAndHides();
    void volumeBarIsTheProgramsVolume();

  private:
    QString Make(const QString& name, const test::Bytes& bytes);
    QString MakeList(const QString& name, const QStringList& lines);
    // Deleted with its content when the test object goes. The tests share this folder, so a name
    // used twice would overwrite the earlier file.
    QTemporaryDir dir_;
    QString short1_, short2_, short3_;
    QStringList long_; // A, B, C, D, new1, new2: a minute each
    std::unique_ptr<TFormPlayList> w_;
    // Calls of StopMainPlayer since init. A count rather than a flag, so that tests can also show
    // that an action did not call it again.
    int mainStops_ = 0;
};

// The name may contain a subfolder, which the caller creates first, as longPathsShowTheirEnds
// does.
QString PlayListWindowTest::Make(const QString& name, const test::Bytes& bytes) {
    const QString path = dir_.filePath(name);
    test::Put(path.toStdString(), bytes);
    return path;
}

// Writes one path per line, each ended by CR LF, the same form that savedListOpensTheSame expects
// from the Save button. The file closes on return, so its content is written out before a caller
// opens it. A file that cannot be created gives a null name.
QString PlayListWindowTest::MakeList(const QString& name, const QStringList& lines) {
    QFile file(dir_.filePath(name));
    if (!file.open(QIODevice::WriteOnly)) return {};
    for (const QString& line : lines) file.write(QFile::encodeName(line) + "\r\n");
    return file.fileName();
}

void PlayListWindowTest::initTestCase() {
    // A failure here ends initTestCase, and Qt Test then runs none of the tests.
    QVERIFY(dir_.isValid());
    // Long enough that a busy machine cannot hide an entry from the watching loop.
    short1_ = Make("short1.mid", test::MidiQuarters(2)); // a second
    short2_ = Make("short2.wav", test::Wav(1000));
    // Two quarters last a second, so the 120 quarters of the files below last 60 seconds and do
    // not end while a test works with them.
    short3_ = Make("short3.mid", test::MidiQuarters(2));
    // The order counts: tests pick these files by index, 0 to 3 for A to D, 4 and 5 for the files
    // to insert.
    for (const char* name : {"A.mid", "B.mid", "C.mid", "D.mid", "new1.mid", "new2.mid"})
        long_ << Make(name, test::MidiQuarters(120));
}

void PlayListWindowTest::init() {
    w_ = std::make_unique<TFormPlayList>();
    mainStops_ = 0;
    // Stands in for the main window, which has to fall silent when the list starts to play.
    w_->StopMainPlayer = [this] { ++mainStops_; };
    w_->show();
    // Clicks, keys and grabbed pictures need a window that is really on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
}

// Runs after a failed test too, so no window or player is carried over into the next one.
void PlayListWindowTest::cleanup() {
    w_.reset();
}

void PlayListWindowTest::controlsAsDesigned() {
    TFormPlayList& w = *w_;
    QCOMPARE(w.windowTitle(), QString("Play List"));
    QCOMPARE(w.size(), QSize(271, 530));
    QCOMPARE(w.property(kHelpContextProperty).toInt(), 8);
    // Places are relative to each control's parent. Hints are compared exactly, including the
    // space that begins the Save button's.
    const struct {
        QWidget* control;
        const char* name;
        QPoint place;
        const char* hint;
    } controls[] = {
        {w.CreateOpenButton, "CreateOpenButton", {8, 8}, "Create/Open play list (Ctrl+O)"},
        {w.SaveButton, "SaveButton", {32, 8}, " Save play list (Ctrl+S)"},
        {w.PreviousButton, "PreviousButton", {64, 8}, "Previous track (Ctrl+Left)"},
        {w.NextButton, "NextButton", {88, 8}, "Next track (Ctrl+Right)"},
        {w.PauseButton, "PauseButton", {120, 8}, "Pause playing (Ctrl+Space)"},
        {w.ContinueButton, "ContinueButton", {144, 8}, "Continue playing (Ctrl+Shift+Space)"},
        {w.SeekingBar, "SeekingBar", {3, 40}, "Seeking Bar (click for change position)"},
        {w.PLGrid, "PLGrid", {0, 65}, "List of playing songs (click for change song)"},
    };
    for (const auto& c : controls) {
        QCOMPARE(c.control->objectName(), QString(c.name));
        QCOMPARE(c.control->pos(), c.place);
        QCOMPARE(c.control->toolTip(), QString(c.hint));
        // Before the first Create/Open only that button works.
        QCOMPARE(c.control->isEnabled(), c.control == w.CreateOpenButton);
    }
    QCOMPARE(w.SeekingBar->size(), QSize(265, 17));
    QCOMPARE(w.PLGrid->size(), QSize(271, 465));
    QCOMPARE(w.PLGrid->columnCount(), 2);
    // Without a list the grid has 49 rows; once one is open it has a row for each entry, such as 2
    // or 100 in the tests below.
    QCOMPARE(w.PLGrid->rowCount(), 49); // and the header row
    QCOMPARE(w.PLGrid->columnWidth(0), 37);
    QCOMPARE(w.PLGrid->columnWidth(1), 212);
    QCOMPARE(w.PLGrid->horizontalHeaderItem(0)->text(), QString("Index"));
    QCOMPARE(w.PLGrid->horizontalHeaderItem(1)->text(), QString("Name"));
    QCOMPARE(w.PLGrid->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(w.Insert1->shortcut(), QKeySequence(Qt::Key_Insert));
    QCOMPARE(w.Delete1->shortcut(), QKeySequence(Qt::Key_Delete));
    // Insert is available even without a list, but Delete has nothing to work on yet.
    QVERIFY(w.Insert1->isEnabled() && !w.Delete1->isEnabled());
    QCOMPARE(w.Close1->shortcut(), QKeySequence(Qt::Key_Escape));
    QCOMPARE(w.OpenDialogPL().fileMode(), QFileDialog::ExistingFiles);
    QCOMPARE(w.OpenDialogPL().selectedNameFilter(), QString("Audio File (*.mid,*.mp3,*.wav)"));
    QCOMPARE(w.OpenDialogPL().property(kHelpContextProperty).toInt(), 9);
    QCOMPARE(w.SaveDialogPL().nameFilters(), QStringList{kPlayListFilter});
    QCOMPARE(w.SaveDialogPL().property(kHelpContextProperty).toInt(), 10);
    // With this option off, the dialog asks before it replaces an existing file.
    QVERIFY(!w.SaveDialogPL().testOption(QFileDialog::DontConfirmOverwrite));
    QCOMPARE(w.TimerPL->interval(), 1000);
    QVERIFY(!w.TimerPL->isActive());
    QCOMPARE(w.FormPL1->height(), 52);
    QVERIFY(w.FormPL1->width() >= 107); // wider where the caption needs it
    QVERIFY(w.FormPL1->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(!(w.FormPL1->windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(!w.PlayListUsed());
    // Before a list exists the main window's Play leaves the window as it is.
    w.PausePlayList();
    // With a list open, the same call would enable Continue, as mainWindowStopsTheList checks.
    QVERIFY(!w.ContinueButton->isEnabled());
}

void PlayListWindowTest::threeFilesPlayInTurnWithoutEnd() {
    w_->OpenPlayList({short1_, short2_, short3_});
    QVERIFY(w_->PlayListUsed());
    QCOMPARE(mainStops_, 1);
    // The index right after opening is the first element; the loop adds each change to it.
    QList<int> order{w_->List().PlayIndex()};
    QElapsedTimer clock;
    clock.start();
    // Four elements show one full round and the step from the last entry back to the first. The
    // minute is only a limit: if it runs out, the comparison below fails with the shorter order.
    while (order.size() < 4 && clock.elapsed() < 60000) {
        // Keeps events running, which the player needs to move on, and looks often enough that an
        // entry lasting a second is not missed.
        QTest::qWait(5);
        if (w_->List().PlayIndex() != order.last()) order << w_->List().PlayIndex();
    }
    QCOMPARE(order, (QList<int>{1, 2, 3, 1}));
    // The play index counts from 1 and grid rows from 0. Without a selection, value(0) gives an
    // invalid index with row -1, so the check fails instead of reading past the end.
    QCOMPARE(w_->PLGrid->selectionModel()->selectedRows().value(0).row(), 0);
    QCOMPARE(mainStops_, 1); // the list goes on by itself
}

void PlayListWindowTest::createOpenWithBothFilters() {
    // B before A, so that a list sorted on opening would be noticed.
    const QString list = MakeList("two.kpl", {long_[1], long_[0]});
    QStringList shown;
    // Answers are used in the order they were added, one for each dialog that opens. AllAnswered
    // at the end shows that none was left over.
    ModalAnswers answers;
    answers
        .Then<QFileDialog>([&](QFileDialog* d) {
            if (auto* types = d->findChild<QComboBox*>("fileTypeCombo"))
                for (int i = 0; i < types->count(); ++i) shown << types->itemText(i);
            // C, D, A is not alphabetical either: the entries have to come in the order typed.
            Choose({long_[2], long_[3], long_[0]}, kAudioFilesFilter)(d);
        })
        .Then<QFileDialog>(Choose({list}, kPlayListFilter));
    w_->CreateOpenClick();
    QCOMPARE(shown, (QStringList{"Audio File (*.mid,*.mp3,*.wav)", "Play List (*.kpl)"}));
    QCOMPARE(Entries(*w_), (QStringList{long_[2], long_[3], long_[0]}));
    QCOMPARE(GridNames(*w_), Entries(*w_));
    // The Index column counts from 1, so row 2 shows 3.
    QCOMPARE(w_->PLGrid->item(2, 0)->text(), QString("3"));
    QCOMPARE(QString::fromStdString(w_->MediaPlayerPL->FileName), long_[2]);
    QCOMPARE(w_->MediaPlayerPL->Mode(), TMPModes::Playing);
    for (QWidget* c :
         std::initializer_list<QWidget*>{w_->SaveButton, w_->PreviousButton, w_->NextButton,
                                         w_->PauseButton, w_->PLGrid, w_->SeekingBar})
        QVERIFY2(c->isEnabled(), qPrintable(c->objectName()));
    QVERIFY(!w_->ContinueButton->isEnabled() && w_->Delete1->isEnabled());
    QVERIFY(w_->TimerPL->isActive());

    w_->CreateOpenClick(); // a new list replaces the old one
    // Under the list filter the .kpl file is replaced by the entries it names and does not become
    // an entry itself.
    QCOMPARE(Entries(*w_), (QStringList{long_[1], long_[0]}));
    QCOMPARE(w_->PLGrid->rowCount(), 2);
    QCOMPARE(QString::fromStdString(w_->MediaPlayerPL->FileName), long_[1]);

    // A MIDI and a WAV file picked under the list filter are entries, not lists to read.
    answers.Then<QFileDialog>(Choose({long_[3], short2_}, kPlayListFilter));
    w_->CreateOpenClick();
    QCOMPARE(Entries(*w_), (QStringList{long_[3], short2_}));
    QCOMPARE(w_->MediaPlayerPL->Mode(), TMPModes::Playing);
    QVERIFY(answers.AllAnswered());
}

// Two paths longer than the Name column, alike but for their ends, look different in the grid
// and carry their whole path as tool tip.
void PlayListWindowTest::longPathsShowTheirEnds() {
    const QString folder = "a folder with a name far too long for the column of the play list";
    QVERIFY(QDir(dir_.path()).mkpath(folder));
    const QStringList paths{Make(folder + "/Gymnopedie no 1.mid", test::MidiQuarters(120)),
                            Make(folder + "/Gymnopedie no 2.mid", test::MidiQuarters(120))};
    // short1_ takes the first row and with it the selection, so both long paths are drawn in the
    // plain colours.
    w_->OpenPlayList({short1_, paths[0], paths[1]});
    QTableWidget& grid = *w_->PLGrid;
    for (const QString& path : paths)
        QVERIFY(grid.fontMetrics().horizontalAdvance(path) > grid.columnWidth(1));
    // Rows 2 and 3: neither is selected, so only their texts can tell them apart.
    auto cell = [&grid](int row) {
        // Takes the Name cell alone; the numbers in the Index column differ anyway and would make
        // any two rows look different.
        return grid.viewport()->grab(grid.visualItemRect(grid.item(row, 1))).toImage();
    };
    QVERIFY(cell(1) != cell(2));
    QCOMPARE(grid.item(1, 1)->toolTip(), paths[0]);
    QCOMPARE(grid.item(2, 1)->toolTip(), paths[1]);
}

void PlayListWindowTest::insertAndDeleteThroughTheRowPrompt() {
    const QString& a = long_[0];
    const QString& b = long_[1];
    const QString& c = long_[2];
    const QString& d = long_[3];
    w_->OpenPlayList({a, b, c});
    // The Insert key is a shortcut of the window and works only while the window is active.
    QVERIFY(QTest::qWaitForWindowActive(w_.get()));
    QString label;
    ModalAnswers answers;
    answers.Then<QFileDialog>(Choose({long_[4], long_[5]}, kAudioFilesFilter))
        .Then<TFormPL1>([&](TFormPL1* prompt) {
            label = prompt->LabelPL1->text();
            QCOMPARE(prompt->SpinEditPL1->value(), 1);
            QCOMPARE(prompt->SpinEditPL1->maximum(), 3);
            Row(2)(prompt);
        });
    w_->PLGrid->setFocus();
    QTest::keyClick(w_->PLGrid, Qt::Key_Insert);
    QTRY_VERIFY(answers.AllAnswered());
    QCOMPARE(label, QString("Insert at rows"));
    // Row 2 was chosen, so the new files go in before the old second entry and keep their own
    // order. The entry playing stands before them and keeps index 1.
    QCOMPARE(Entries(*w_), (QStringList{a, long_[4], long_[5], b, c}));
    QCOMPARE(GridNames(*w_), Entries(*w_));
    QCOMPARE(w_->List().PlayIndex(), 1);
    QCOMPARE(w_->MediaPlayerPL->Mode(), TMPModes::Playing); // playing goes on

    w_->OpenPlayList({a, b, c, d});
    w_->PreviousClick(); // from the first entry to the last
    QCOMPARE(w_->List().PlayIndex(), 4);
    QCOMPARE(QString::fromStdString(w_->MediaPlayerPL->FileName), d);
    answers.Then<TFormPL1>([&](TFormPL1* prompt) {
        label = prompt->LabelPL1->text();
        // The prompt starts at the entry now playing, 4 here and 1 in the insertion above.
        QCOMPARE(prompt->SpinEditPL1->value(), 4);
        Row(3)(prompt);
    });
    w_->Delete1->trigger();
    QCOMPARE(label, QString("Delete from rows"));
    QCOMPARE(Entries(*w_), (QStringList{a, b, d}));
    QCOMPARE(GridNames(*w_), Entries(*w_));
    // Deleting row 3 moves D from 4 to 3. The index follows the entry that plays, so D goes on
    // without a restart.
    QCOMPARE(w_->List().PlayIndex(), 3);
    QCOMPARE(w_->MediaPlayerPL->Mode(), TMPModes::Playing);
    QVERIFY(answers.AllAnswered());
}

void PlayListWindowTest::deleteKeepsTheLastEntry() {
    // With a single entry Delete answers with a message, so no answer for the row prompt is
    // prepared.
    w_->OpenPlayList({long_[0]});
    QString message;
    ModalAnswers answers;
    answers.Message(&message);
    w_->DeleteClick();
    QCOMPARE(message, QString("I can not delete last item."));
    QCOMPARE(Entries(*w_), QStringList{long_[0]});
    QVERIFY(answers.AllAnswered());
}

// Each key does what its button does, as the list stands after the key before.
void PlayListWindowTest::buttonKeys() {
    w_->OpenPlayList({long_[0], long_[1], long_[2]});
    w_->activateWindow();
    TMediaPlayer& player = *w_->MediaPlayerPL;
    // The rows build on each other and must stay in this order: from entry 1, Right twice leads to
    // 3 and Left back to 2, where the other keys leave it. Ctrl+Space switches both ways,
    // Ctrl+Shift+Space only continues.
    const struct {
        QKeySequence key;
        int index;
        TMPModes mode;
    } cases[] = {
        {QKeySequence("Ctrl+Right"), 2, TMPModes::Playing},
        {QKeySequence("Ctrl+Right"), 3, TMPModes::Playing},
        {QKeySequence("Ctrl+Left"), 2, TMPModes::Playing},
        {QKeySequence("Ctrl+Space"), 2, TMPModes::Paused},  // Pause
        {QKeySequence("Ctrl+Space"), 2, TMPModes::Playing}, // and on again
        {QKeySequence("Ctrl+Space"), 2, TMPModes::Paused},
        {QKeySequence("Ctrl+Shift+Space"), 2, TMPModes::Playing},
        {QKeySequence("Ctrl+Shift+Space"), 2, TMPModes::Playing}, // Continue is disabled
    };
    for (const auto& c : cases) {
        // Sent to the grid, which has uses of its own for arrows and Space, to show that the
        // window's shortcuts come first.
        QTest::keySequence(w_->PLGrid, c.key);
        QCOMPARE(w_->List().PlayIndex(), c.index);
        QCOMPARE(player.Mode(), c.mode);
    }
    // The file dialogs of Create/Open and Save.
    QStringList titles;
    ModalAnswers answers;
    // Notes which dialog came up and cancels it, so nothing is opened or saved.
    const auto title = [&](QFileDialog* d) {
        titles << d->windowTitle();
        d->reject();
    };
    answers.Then<QFileDialog>(title).Then<QFileDialog>(title);
    for (const char* key : {"Ctrl+O", "Ctrl+S"}) {
        w_->activateWindow(); // back from the dialog before
        QVERIFY(QTest::qWaitForWindowActive(w_.get()));
        QTest::keySequence(w_->PLGrid, QKeySequence(key));
    }
    QCOMPARE(titles.join(","), QString("Open,Save"));
    QVERIFY(answers.AllAnswered());
}

void PlayListWindowTest::pauseContinueAndSeeking() {
    w_->OpenPlayList({long_[0]});
    TMediaPlayer& player = *w_->MediaPlayerPL;
    w_->PauseClick();
    QCOMPARE(player.Mode(), TMPModes::Paused);
    QVERIFY(!w_->PauseButton->isEnabled() && w_->ContinueButton->isEnabled());
    QVERIFY(!w_->TimerPL->isActive());
    // Read while paused, so that Continue can be shown to go on from there and not from the start.
    const int64_t paused = player.Position();
    w_->ContinueClick();
    QCOMPARE(player.Mode(), TMPModes::Playing);
    QVERIFY(player.Position() >= paused);
    QVERIFY(w_->PauseButton->isEnabled() && !w_->ContinueButton->isEnabled());
    QVERIFY(w_->TimerPL->isActive());
    // One stop from opening the list and one from Continue; Pause adds none.
    QCOMPARE(mainStops_, 2);

    const int width = w_->SeekingBar->width();
    // Pixel 132 of 265 is the middle of the bar. The tolerance below allows for rounding and for
    // the music played before the position is read.
    QTest::mouseClick(w_->SeekingBar, Qt::LeftButton, {}, QPoint(width / 2, 8));
    QCOMPARE(mainStops_, 3);
    QCOMPARE(player.Mode(), TMPModes::Playing);
    const int64_t half = player.Length() / 2;
    QVERIFY2(std::abs(player.Position() - half) < 3000,
             qPrintable(QString::number(player.Position())));
    QCOMPARE(w_->SeekingBar->value(), 50);
    // Pixel 238 would be nine tenths of the song, far beyond the limit checked next, so a right
    // click that moved the music would be noticed.
    QTest::mouseClick(w_->SeekingBar, Qt::RightButton, {}, QPoint(width * 9 / 10, 8));
    QVERIFY(player.Position() < half + 5000);
    QCOMPARE(mainStops_, 3);
    // The timer shows where the song stands.
    w_->SeekingBar->setValue(0);
    // The bar was put to 0 by hand, so only the timer can bring it back to 50. That also shows
    // that setting the value does not move the music.
    QTRY_VERIFY_WITH_TIMEOUT(w_->SeekingBar->value() >= 50, 10000);
    // The bar shows the position of the last timer tick, so it may lag behind the player but not
    // run ahead; the 1 covers rounding.
    QVERIFY(w_->SeekingBar->value() <= player.Position() * 100 / player.Length() + 1);
}

void PlayListWindowTest::mainWindowStopsTheList() {
    w_->OpenPlayList({long_[0], long_[1]});
    TMediaPlayer& player = *w_->MediaPlayerPL;
    // Lets some music play first, so that the position kept over the stop is not simply 0.
    QTRY_VERIFY(player.Position() > 200);
    w_->PausePlayList(); // the main window's Play
    // Stopped, where the window's own Pause button leaves Paused; Continue has to work from both.
    QCOMPARE(player.Mode(), TMPModes::Stopped);
    QVERIFY(!w_->PauseButton->isEnabled() && w_->ContinueButton->isEnabled());
    const int64_t stopped = player.Position();
    w_->ContinueClick();
    QCOMPARE(player.Mode(), TMPModes::Playing);
    QVERIFY(player.Position() >= stopped);
    w_->NextClick();
    QCOMPARE(w_->List().PlayIndex(), 2);
    QCOMPARE(mainStops_, 3); // Create/Open, Continue, Next
}

void PlayListWindowTest::savedListOpensTheSame() {
    w_->OpenPlayList({short1_, long_[0], short2_});
    // Typed without an ending; saving has to add .kpl.
    const QString typed = dir_.filePath("saved");
    ModalAnswers answers;
    answers
        .Then<QFileDialog>([&](QFileDialog* d) {
            d->findChild<QLineEdit*>("fileNameEdit")->setText(typed);
            static_cast<QDialog*>(d)->accept();
        })
        .Then<QFileDialog>(Choose({typed + ".kpl"}, kPlayListFilter));
    w_->SaveClick();
    QFile saved(typed + ".kpl");
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    saved.close();
    // Whole paths in playing order, with a line end after the last one too.
    QCOMPARE(bytes, QFile::encodeName(short1_ + "\r\n" + long_[0] + "\r\n" + short2_ + "\r\n"));
    // Noted before the list is opened again, to compare with afterwards.
    const QDateTime written = QFileInfo(saved).lastModified();

    const QStringList before = Entries(*w_);
    w_->CreateOpenClick();
    QCOMPARE(Entries(*w_), before);
    QFile again(typed + ".kpl");
    QVERIFY(again.open(QIODevice::ReadOnly));
    QCOMPARE(again.readAll(), bytes); // opening never writes
    QCOMPARE(QFileInfo(again).lastModified(), written);
    QVERIFY(answers.AllAnswered());
}

void PlayListWindowTest::faultsShowAMessageAndTheListGoesOn() {
    const QString missing = dir_.filePath("gone.mid");
    const QString list = MakeList("holes.kpl", {missing, long_[0], long_[1]});
    QString message;
    ModalAnswers answers;
    answers.Message(&message);
    w_->OpenPlayList({list});
    QTRY_VERIFY(answers.AllAnswered());
    // Only the beginning is fixed; the reason after the colon is left open.
    QVERIFY2(message.startsWith("Cannot play file " + missing + ": "), qPrintable(message));

    QCOMPARE(w_->List().PlayCount(), 3);
    QCOMPARE(w_->List().PlayIndex(), 2); // the missing entry passed over, the list going on
    QCOMPARE(w_->MediaPlayerPL->Mode(), TMPModes::Playing);

    // A list file of binary junk: a message naming it, the list and the file as they were.
    const QString junk = Make("junk.kpl", {'/', 'a', 0, 1, 2, 0xFF, '\r', '\n'});
    // Size and time are noted to show that a list that cannot be read is not written back either.
    const QDateTime stamp = QFileInfo(junk).lastModified();
    answers.Message(&message);
    w_->OpenPlayList({junk});
    QVERIFY2(message.startsWith("Cannot open play list " + junk + ": "), qPrintable(message));
    QCOMPARE(w_->List().PlayCount(), 3);
    QCOMPARE(w_->MediaPlayerPL->Mode(), TMPModes::Playing);
    QCOMPARE(QFileInfo(junk).size(), 8);
    QCOMPARE(QFileInfo(junk).lastModified(), stamp);

    // An entry that cannot play, reached by the list itself: told of once, and passed over
    // each time round.
    answers.Message(&message);
    w_->OpenPlayList({short1_, missing});
    QTRY_VERIFY_WITH_TIMEOUT(answers.AllAnswered(), 30000);
    QVERIFY2(message.startsWith("Cannot play file " + missing + ": "), qPrintable(message));
    // After the message the list passes the last entry and comes round to the first.
    QTRY_COMPARE_WITH_TIMEOUT(w_->List().PlayIndex(), 1, 5000);
    QCOMPARE(w_->MediaPlayerPL->Mode(), TMPModes::Playing);
    // short1 ends again: the missing entry once more, without a second message (one would
    // wait unanswered).
    QTRY_VERIFY_WITH_TIMEOUT(w_->MediaPlayerPL->Position() > 500, 5000);
    // A position that falls from above 500 to below 300 means that short1_ has started anew, and
    // with two entries it does so only after the missing one has had its turn.
    QTRY_VERIFY_WITH_TIMEOUT(w_->MediaPlayerPL->Position() < 300, 5000);
    QCOMPARE(w_->List().PlayIndex(), 1);
    // A second message would still be open here as a modal box.
    QVERIFY(!QApplication::activeModalWidget());

    // No entry plays at all: each told of once, and the list stops.
    answers.Message().Message();
    // Two different names, since each file is told of once.
    w_->OpenPlayList({missing, missing + "2"});
    QTRY_VERIFY_WITH_TIMEOUT(answers.AllAnswered(), 30000);
    QVERIFY(!w_->PauseButton->isEnabled());
}

void PlayListWindowTest::moreThanAHundredEntriesAreRefused() {
    QStringList lines;
    // A to D over and over: 25 full rounds make 100 lines and the last one is A again. The same
    // file may stand in a list many times.
    for (int i = 0; i < 101; ++i) lines << long_[i % 4];
    const QString list = MakeList("many.kpl", lines);
    QString message;
    ModalAnswers answers;
    answers.Message(&message);
    w_->OpenPlayList({list});
    QTRY_VERIFY(answers.AllAnswered());
    QCOMPARE(message, QString(kTooManyEntries));
    // The first 100 entries are kept and play; only the surplus is dropped.
    QCOMPARE(w_->List().PlayCount(), 100);
    QCOMPARE(w_->PLGrid->rowCount(), 100);

    // The limit is reported after both the files and the row have been chosen, so the answers are
    // queued in that order.
    answers.Then<QFileDialog>(Choose({long_[4]}, kAudioFilesFilter)).Then<TFormPL1>(Row(1));
    answers.Message(&message);
    // The text from the first half is the same, so without this the next check could pass on the
    // old message.
    message.clear();
    w_->InsertClick();
    QCOMPARE(message, QString(kTooManyEntries));
    QCOMPARE(w_->List().PlayCount(), 100);
    QVERIFY(answers.AllAnswered());
}

void PlayListWindowTest::escPausesAndHides() {
    w_->OpenPlayList({long_[0]});
    // Esc is the shortcut of the Close1 action and needs the active window.
    QVERIFY(QTest::qWaitForWindowActive(w_.get()));
    QTest::keyClick(w_.get(), Qt::Key_Escape);
    QVERIFY(!w_->isVisible());
    QVERIFY(w_->MediaPlayerPL->Mode() != TMPModes::Playing);
    QVERIFY(!w_->TimerPL->isActive());
    QVERIFY(w_->ContinueButton->isEnabled() && !w_->PauseButton->isEnabled());
    w_->show(); // showing it again does not restart it
    QVERIFY(w_->MediaPlayerPL->Mode() != TMPModes::Playing);
}

void PlayListWindowTest::volumeBarIsTheProgramsVolume() {
    QSlider& bar = *w_->VolumeBar;
    QCOMPARE(bar.pos(), QPoint(176, 10));
    QCOMPARE(bar.toolTip(), QString("Volume"));
    QVERIFY(bar.isEnabled()); // before any list, too
    QCOMPARE(bar.value(), PlaybackVolume());
    bar.setValue(40);
    QCOMPARE(PlaybackVolume(), 40);
    // The main window's Realtime menu changes the same volume.
    TVolume::Instance().Step(TVolume::kStep);
    // From 40 one step gives 50, and the bar follows although nobody touched it: it shows the
    // shared volume and keeps no value of its own.
    QCOMPARE(bar.value(), 50);
    // The volume belongs to the whole program and outlives this window, so it is set to 100 and
    // not left at 50.
    bar.setValue(100);
}

// Creates the QApplication and runs the slots. The moc file is included after it because the class
// with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(PlayListWindowTest)
#include "PlayListWindowTest.moc"
