// The staff window, its page-choice dialogs, saving and printing, on a real song's pages.
#include "exchange/MusicXml.h"
#include "render/FontRegistry.h"
#include "render/PageRenderer.h"
#include "song/SongLimits.h"
#include "staff/PlayLine.h"
#include "support/Chain.h"
#include "ui/DataFiles.h"
#include "ui/FormChoosePrint.h"
#include "ui/FormChooseStaff.h"
#include "ui/FormHelpKorvel.h"
#include "ui/FormStaffKorvel.h"
#include "ui/SoundControls.h"
#include "ui/StaffPrinting.h"

#include "ModalAnswers.h"
#include "support/SharedMidi.h"

#include <QtTest>

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyleOption>
#include <QTemporaryDir>

#include <deque>
#include <functional>
#include <map>
#include <memory>

using namespace korvel;

namespace {

// The main window's playback commands, with the enabled states they leave.
class FakePlay : public TPlayCommands {
  public:
    // The order is Play, Stop, Continue: at the start only Play can be pressed.
    PlayStates states{true, false, false};
    void PlayClick() override { states = {false, true, false}; }
    void StopClick() override { states = {true, false, true}; }
    void ContinueClick() override { states = {false, true, false}; }
    PlayStates ButtonStates() const override { return states; }
    // Besides noting the tick, it makes that tick the sounding one, so that the play line can move
    // to the clicked bar as it would with real playback.
    void PlayFromTick(int64_t tick) override {
        playedFrom = tick;
        sounding = tick;
        states = {false, true, false};
    }
    std::optional<int64_t> SoundingTick() const override { return sounding; }
    // playedFrom is set only by PlayFromTick(), so an empty value proves that no click started
    // playback. An empty sounding means silence.
    std::optional<int64_t> playedFrom, sounding;
};

// Images are equal only if their formats agree too, so both sides are brought to the same one
// before comparing.
QImage Rgb(const QImage& image) {
    return image.convertToFormat(QImage::Format_RGB32);
}

// Takes the pixmap of the label, not a grab of the window. The play line is a widget of its own
// and so does not appear in it.
QImage Shown(const TFormStaffKorvel& w) {
    return Rgb(w.ImageStaff->pixmap().toImage());
}

// Counts the page objects in the raw file, or gives -1 if it cannot be read or is no PDF. The
// look-ahead in the pattern keeps out "/Type /Pages", the node of the page tree, which would
// otherwise add to the count.
int PdfPageCount(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return -1;
    const QByteArray bytes = file.readAll();
    if (!bytes.startsWith("%PDF")) return -1;
    static const QRegularExpression page(R"(/Type\s*/Page(?![s\w]))");
    int count = 0;
    // Latin-1 turns each byte into one character, so binary parts of the file cannot upset the
    // conversion.
    for (auto pages = page.globalMatch(QString::fromLatin1(bytes)); pages.hasNext(); pages.next())
        ++count;
    return count;
}

// The size of the first page's /MediaBox of a PDF, in points; empty when it has none.
QSizeF MediaBoxSize(const QByteArray& pdf) {
    static const QRegularExpression box(R"(/MediaBox\s*\[\s*0\s+0\s+([0-9.]+)\s+([0-9.]+)\s*\])");
    const QRegularExpressionMatch m = box.match(QString::fromLatin1(pdf));
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

// The smallest rectangle holding every pixel that is not white.
QRect InkBounds(const QImage& image) {
    // Starts as a null rectangle, which |= replaces by the first pixel found. A white image
    // therefore gives an empty result, which the print test rules out before it compares.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255)) bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// The choice dialog: only the given pages (1-based) checked, then Ok.
std::function<void(TPageChoiceDialog*)> Choose(std::vector<int> pages) {
    // None comes first because the dialog opens with all pages checked. Page n is row n - 1 of the
    // list.
    return [pages](TPageChoiceDialog* d) {
        d->NoneButton->click();
        for (int page : pages) d->CheckBox->item(page - 1)->setCheckState(Qt::Checked);
        d->OkButton->click();
    };
}

// The filter has to be worded exactly as the dialog offers it. It matters as much as the name:
// "song" becomes song2.png or song.pdf depending on the filter alone.
std::function<void(QFileDialog*)> SaveAs(const QString& path, const QString& filter) {
    return [path, filter](QFileDialog* d) {
        d->selectNameFilter(filter);
        d->findChild<QLineEdit*>("fileNameEdit")->setText(path);
        static_cast<QDialog*>(d)->accept(); // the file dialog's own accept, which is protected
    };
}

} // namespace

class StaffWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void cleanupTestCase();
    void paging_data();
    void paging();
    void shownPageIsTheExportedPng();
    void zoomDrawsThePageAtEachSize();
    void volumeKeysWorkWhereTheMusicIsHeard();
    void buttonKeys();
    void zoomWhilePlayingKeepsTheLineInView();
    void playLineFollowsTheMusic();
    void centring();
    void pageRowTextsDoNotOverlap();
    void opensModalWithTheMainWindowsPlayStates();
    void choiceDialog();
    void choiceSurvivesTheHelp();
    void savesChosenPages_data();
    void savesChosenPages();
    void saveErrorShowsBoxAndPicture();
    void saveRefusesMorePagesThanTheLimit();
    void savesTheScoreAsMusicXml();
    void saveHintAndHelpNameEveryType();
    void printsOneSheetPerPageFilled();
    void printWithoutPrinterOffersPdf();

  private:
    std::unique_ptr<FontRegistry> font_;
    // Declared before window_, because members are destroyed in reverse order and the window draws
    // from this song's pages.
    std::unique_ptr<WorkChain> chain_; // the song through the whole chain to its pages
    // Not owned; it is set from the result of running chain_ and stays null when the song file is
    // not there.
    const SongSession* song_ = nullptr;
    FakePlay play_;
    std::unique_ptr<TFormStaffKorvel> window_;
    std::unique_ptr<TFormChooseStaff> chooseStaff_;
    std::unique_ptr<TFormChoosePrint> choosePrint_;
    int pages_ = 0;
};

void StaffWindowTest::initTestCase() {
    font_ = std::make_unique<FontRegistry>(
        std::vector<std::string>{FindDataFile("k1.ttf").toStdString()});
    QVERIFY(font_->Registered());
    const QString file = QStringLiteral(KORVEL_SHARED_MIDI) + "/mtx_loofnou_satb.mid";
    // A skip in initTestCase() skips all the tests, as none of them can do without the song.
    SHARED_MIDI_OR_QSKIP(file.toStdString());
    chain_ = std::make_unique<WorkChain>();
    song_ = &test::RunChain(*chain_, file.toStdString());
    pages_ = song_->book.PageCount;
    QVERIFY2(pages_ >= 6, "the tests save page 5 of at least six");

    window_ = std::make_unique<TFormStaffKorvel>(song_->book, play_);
    chooseStaff_ = std::make_unique<TFormChooseStaff>();
    choosePrint_ = std::make_unique<TFormChoosePrint>();
    // The window is handed the dialogs by reference, so they are made before this call and
    // released after the window.
    window_->UseDialogs(*chooseStaff_, *choosePrint_);
    window_->SetPageCount(pages_);
    // The size the other tests count on; at 200 % a page of 1500 pixels is then wider than the
    // view.
    window_->resize(1000, 700);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void StaffWindowTest::cleanupTestCase() {
    // The window goes first, since it was given the two dialogs. Resetting an empty pointer does
    // nothing, so this also works when the song was missing.
    window_.reset();
    chooseStaff_.reset();
    choosePrint_.reset();
}

void StaffWindowTest::paging_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("shown");

    QTest::newRow("12 + Enter of 7 is 7") << 7 << 1 << "12"
                                          << "Enter" << 7 << 7;
    QTest::newRow("0 + click is 1") << 7 << 4 << "0"
                                    << "mouse" << 1 << 1;
    QTest::newRow("a click on the up arrow") << 7 << 4 << ""
                                             << "arrow" << 5 << 5;
    QTest::newRow("3 + Return") << 7 << 6 << "3"
                                << "Return" << 3 << 3;
    QTest::newRow("Up") << 7 << 3 << ""
                        << "Up" << 4 << 4;
    QTest::newRow("Up stops at the last") << 7 << 7 << ""
                                          << "Up" << 7 << 7;
    QTest::newRow("Down stops at 1") << 7 << 1 << ""
                                     << "Down" << 1 << 1;
    QTest::newRow("PageDown from 3 is 4") << 7 << 3 << ""
                                          << "PageDown" << 4 << 4;
    QTest::newRow("PageUp from 3 is 2") << 7 << 3 << ""
                                        << "PageUp" << 2 << 2;
    QTest::newRow("PageUp stops at 1") << 7 << 1 << ""
                                       << "PageUp" << 1 << 1;
    QTest::newRow("PageDown stops at the last") << 7 << 7 << ""
                                                << "PageDown" << 7 << 7;
    QTest::newRow("Home") << 7 << 5 << ""
                          << "Home" << 1 << 1;
    QTest::newRow("End") << 7 << 2 << ""
                         << "End" << 7 << 7;
    QTest::newRow("typing alone does not redraw") << 7 << 2 << "5"
                                                  << "" << 5 << 2;
    QTest::newRow("the wheel does not page") << 7 << 2 << ""
                                             << "wheel" << 2 << 2;
}

void StaffWindowTest::paging() {
    QFETCH(int, count);
    QFETCH(int, start);
    QFETCH(QString, typed);
    QFETCH(QString, action);
    QFETCH(int, value);
    QFETCH(int, shown);

    TFormStaffKorvel& w = *window_;
    w.SetPageCount(count);
    w.SetPage(start);
    QCOMPARE(w.OfWhith->text(), QString("of %1").arg(count));
    QSpinBox* box = w.SpinEditPage;
    auto* edit = box->findChild<QLineEdit*>();
    box->setFocus();
    if (!typed.isEmpty()) {
        box->selectAll();
        QTest::keyClicks(box, typed);
        QCOMPARE(edit->text(), typed);
    }
    const std::map<QString, Qt::Key> keys{
        {"Enter", Qt::Key_Enter},   {"Return", Qt::Key_Return},    {"Up", Qt::Key_Up},
        {"Down", Qt::Key_Down},     {"Home", Qt::Key_Home},        {"End", Qt::Key_End},
        {"PageUp", Qt::Key_PageUp}, {"PageDown", Qt::Key_PageDown}};
    if (keys.count(action)) QTest::keyClick(box, keys.at(action));
    if (action == "mouse") QTest::mouseClick(edit, Qt::LeftButton);
    if (action == "arrow") {
        QStyleOptionSpinBox option;
        option.initFrom(box);
        option.subControls = QStyle::SC_SpinBoxUp;
        const QRect up =
            box->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, box);
        QTest::mouseClick(box, Qt::LeftButton, {}, up.center());
    }
    if (action == "wheel") {
        QWheelEvent wheel(QPointF(5, 5), box->mapToGlobal(QPointF(5, 5)), {}, QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(box, &wheel);
    }
    QCOMPARE(box->value(), value);
    QVERIFY(Shown(w) == RenderPage(song_->book.StaffPages[size_t(shown)]));
    w.SetPageCount(pages_);
}

void StaffWindowTest::shownPageIsTheExportedPng() {
    QTemporaryDir dir;
    const QString file = QStringLiteral(KORVEL_SHARED_MIDI) + "/mtx_loofnou_satb.mid";
    QProcess cli;
    // Exports the page in a process of its own, so the comparison covers the command line
    // program's whole way to the PNG. The page number is added to the name given, which makes
    // page3.png.
    cli.start(KORVEL_CLI,
              {"export", file, "--out", dir.filePath("page"), "--format", "png", "--pages", "3"});
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(cli.exitCode(), 0);
    const QImage exported(dir.filePath("page3.png"));
    QCOMPARE(exported.size(), QSize(750, 1060));

    window_->SetPage(3);
    // The file and the pixmap may come in different formats, so both go through Rgb() before they
    // are compared pixel by pixel.
    QVERIFY(Shown(*window_) == Rgb(exported));
    QCOMPARE(window_->ImageStaff->size(), QSize(750, 1060));
}

// Ctrl++ and Ctrl+- step the size from 50 % to 400 %, each drawn from the page's operations
// (200 % is the page rendered at twice the scale, not a bitmap blown up); Ctrl+0 and 100 % is
// the exported page again.
void StaffWindowTest::zoomDrawsThePageAtEachSize() {
    window_->SetPage(3);
    const QImage normal = Shown(*window_);
    window_->activateWindow();
    for (int i = 0; i < 3; ++i) QTest::keyClick(window_.get(), Qt::Key_Equal, Qt::ControlModifier);
    QCOMPARE(window_->Zoom(), 2.0); // 125 %, 150 %, 200 %
    // The expected picture is drawn by RenderPage() at scale 2, so an enlarged bitmap, with its
    // blurred edges, would not be equal.
    QVERIFY(Shown(*window_) == RenderPage(song_->book.StaffPages[3], 2.0));
    QCOMPARE(window_->ImageStaff->size(), QSize(1500, 2120));
    // Far more steps than there are sizes, to show that the zoom stops at 400 % and does not run
    // on; the loop below does the same for 50 %.
    for (int i = 0; i < 20; ++i) window_->ZoomBy(1);
    QCOMPARE(window_->Zoom(), 4.0);
    for (int i = 0; i < 20; ++i) QTest::keyClick(window_.get(), Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(window_->Zoom(), 0.5);
    QCOMPARE(window_->ImageStaff->size(), QSize(375, 530));
    QTest::keyClick(window_.get(), Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(window_->Zoom(), 1.0);
    QVERIFY(Shown(*window_) == normal);
    QCOMPARE(window_->ImageStaff->size(), QSize(750, 1060));
}

// The main window's volume keys work here too, where the music is heard, and leave the page
// where it is.
void StaffWindowTest::volumeKeysWorkWhereTheMusicIsHeard() {
    const int volume = TVolume::Instance().Percent(), page = window_->SpinEditPage->value();
    QTest::keyClick(window_.get(), Qt::Key_Down, Qt::ControlModifier);
    QCOMPARE(TVolume::Instance().Percent(), std::max(0, volume - TVolume::kStep));
    QTest::keyClick(window_.get(), Qt::Key_Up, Qt::ControlModifier);
    // Worked out from the lowered value and not from the starting one: from 100 it goes to 90 and
    // back to 100, but from 5 it goes to 0 and then to 10. Stepping down first also keeps the
    // upper end out of it.
    QCOMPARE(TVolume::Instance().Percent(), std::max(0, volume - TVolume::kStep) + TVolume::kStep);
    QCOMPARE(window_->SpinEditPage->value(), page);
}

// Each button has its key, named in its tool tip; a disabled button's key does nothing.
void StaffWindowTest::buttonKeys() {
    TFormStaffKorvel& w = *window_;
    play_.states = {true, false, false};
    w.CopyPlayStates();
    w.activateWindow();
    const struct {
        QKeySequence key;
        PlayStates after;
    } plays[] = {
        {QKeySequence("Ctrl+Shift+Space"), {true, false, false}}, // nothing to continue
        {QKeySequence("Ctrl+Space"), {false, true, false}},       // Play
        {QKeySequence("Ctrl+Space"), {true, false, true}},        // Stop
        {QKeySequence("Ctrl+Shift+Space"), {false, true, false}}, // Continue
    };
    for (const auto& c : plays) {
        QTest::keySequence(w.SpinEditPage, c.key);
        QVERIFY2(play_.states.Play == c.after.Play && play_.states.Stop == c.after.Stop &&
                     play_.states.Continue == c.after.Continue,
                 qPrintable(c.key.toString()));
        QCOMPARE(w.StopButton->isEnabled(), c.after.Stop);
    }
    QVERIFY(w.PlayButton->toolTip().endsWith("(Ctrl+Space)"));
    QVERIFY(w.ContinueButton->toolTip().endsWith("(Ctrl+Shift+Space)"));

    const struct {
        QKeySequence key;
        QPushButton* button;
        QWidget* opens;
    } dialogs[] = {{QKeySequence("Ctrl+S"), w.SaveButton, chooseStaff_.get()},
                   {QKeySequence("Ctrl+P"), w.PrintButton, choosePrint_.get()}};
    for (const auto& c : dialogs) {
        bool opened = false;
        ModalAnswers answers{ModalAnswers::On<QDialog>([&](QDialog* d) {
            opened = d == c.opens;
            d->close();
        })};
        w.activateWindow(); // back from the dialog before
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::keySequence(w.SpinEditPage, c.key);
        QVERIFY2(opened && answers.AllAnswered(), qPrintable(c.key.toString()));
        QVERIFY(c.button->toolTip().endsWith("(" + c.key.toString() + ")"));
    }
}

// A zoom while the music plays takes the view to the play line at once, wherever the new size
// put it, and the window says the size.
void StaffWindowTest::zoomWhilePlayingKeepsTheLineInView() {
    TFormStaffKorvel& w = *window_;
    const StaffBook& book = song_->book;
    int32_t bar = 1;
    while (book.BarPlacement[size_t(bar)].Page < 3) ++bar;
    while (book.BarPlacement[size_t(bar) + 1].Page == 3) ++bar; // the page's last bar
    play_.sounding = book.BarSpans[size_t(bar)].StartTick;
    w.SetZoom(1.0);
    w.FollowMusic();
    QCOMPARE(w.SpinEditPage->value(), 3);
    const auto lineSeen = [&] {
        const QRect viewport = w.ScrollBox1->viewport()->rect();
        const QRect line(w.PlayLine()->mapTo(w.ScrollBox1->viewport(), QPoint(0, 0)),
                         w.PlayLine()->size());
        return w.PlayLine()->isVisible() && viewport.intersects(line);
    };
    QVERIFY(lineSeen());
    for (double zoom : {1.25, 2.0, 4.0, 0.5, 3.0}) {
        w.SetZoom(zoom);
        const PlaySpot spot = *SpotOfTick(book, *play_.sounding, 1);
        QCOMPARE(w.PlayLine()->y(), qRound(spot.Top * zoom)); // where the music is at this size
        QVERIFY2(lineSeen(), qPrintable(QString::number(zoom)));
        QCOMPARE(w.LabelZoom->text(), QString("Zoom: %1 %").arg(qRound(zoom * 100)));
    }
    // At 400 % the view moved right along the system; the next system comes into view from
    // the page's left edge, its staff labels whole, the line near them still in view.
    w.SetZoom(4.0);
    QVERIFY(w.ScrollBox1->horizontalScrollBar()->value() > 0);
    play_.sounding = book.BarSpans[size_t(bar) + 1].StartTick; // the next page's first bar
    w.FollowMusic();
    QCOMPARE(w.SpinEditPage->value(), 4);
    QCOMPARE(w.ScrollBox1->horizontalScrollBar()->value(), 0);
    QVERIFY(lineSeen());
    w.SetZoom(1.0);
    play_.sounding.reset();
    w.FollowMusic();
}

// The line marks the sounding tick over the page (the page itself stays as exported), the page
// turns when the music reaches another one, a page chosen by hand stays until then, and
// Ctrl+click plays from the bar clicked, at every size.
void StaffWindowTest::playLineFollowsTheMusic() {
    TFormStaffKorvel& w = *window_;
    const StaffBook& book = song_->book;
    // The test asks for the spots of group 1 only and walks through pages 1 to 3; the search in
    // pageStart() would not end for a page the book does not have.
    QVERIFY(book.Groups == 1 && book.Pages >= 3);
    const auto pageStart = [&](int page) {
        // Bars are numbered from 1 in BarPlacement and BarSpans, so the search starts there and
        // gives the first tick of the page's first bar.
        int32_t bar = 1;
        while (book.BarPlacement[size_t(bar)].Page < page) ++bar;
        return book.BarSpans[size_t(bar)].StartTick;
    };
    // The middle of the line is what marks the tick, so half its width is added to its left edge.
    const auto lineX = [&] { return w.PlayLine()->x() + w.PlayLine()->width() / 2; };
    w.SetPage(1);
    play_.sounding = pageStart(2) + 1;
    // Called directly, so that the checks do not depend on when the window would look at the music
    // by itself.
    w.FollowMusic();
    QCOMPARE(w.SpinEditPage->value(), 2);
    QVERIFY(w.PlayLine()->isVisible());
    QCOMPARE(lineX(), SpotOfTick(book, *play_.sounding, 1)->X);
    QVERIFY(Shown(w) == RenderPage(book.StaffPages[2]));

    // The music is still on page 2. Choosing page 1 by hand must hold, and the line is hidden
    // because its place is not on the page shown.
    w.SetPage(1);
    w.FollowMusic();
    QCOMPARE(w.SpinEditPage->value(), 1);
    QVERIFY(!w.PlayLine()->isVisible());
    // Now the music moves on to another page, which ends the choice made by hand.
    play_.sounding = pageStart(3);
    w.FollowMusic();
    QCOMPARE(w.SpinEditPage->value(), 3);
    QVERIFY(w.PlayLine()->isVisible());

    const PlaySpot spot = *SpotOfTick(book, pageStart(3), 1);
    // A little to the right of the bar's first tick and below the top of the spot, so the click
    // falls inside the bar and not on its edge.
    const QPoint onBar(spot.X + 4, spot.Top + 60);
    QTest::mouseClick(w.ImageStaff, Qt::LeftButton, {}, onBar);
    QVERIFY(!play_.playedFrom); // a plain click keeps its meaning: none
    for (double zoom : {1.0, 2.0}) {
        w.SetZoom(zoom);
        // Emptied for each size, or the second round could pass with the tick noted in the first.
        play_.playedFrom.reset();
        QTest::mouseClick(w.ImageStaff, Qt::LeftButton, Qt::ControlModifier, onBar * zoom);
        // The click lies a little inside the bar, yet playing starts at the bar's first tick.
        QCOMPARE(play_.playedFrom, std::optional<int64_t>(pageStart(3)));
        // Spots are given in pixels of the page at 100 %, so a spot at 100 puts the line at 200
        // when the page is shown at twice the size.
        QCOMPARE(lineX(), qRound(spot.X * zoom));
        QCOMPARE(w.SpinEditPage->value(), 3);
    }
    // At 200 % the page is wider than the window: along a system the view moves with the line.
    int32_t first = 1;
    while (book.BarPlacement[size_t(first)] != BarPlace{2, 3}) ++first;
    // Moves on while the bars lie in the same system; last ends as its final bar, so the bar after
    // it begins the next system.
    int32_t last = first;
    while (book.BarPlacement[size_t(last) + 1] == BarPlace{2, 3}) ++last;
    play_.sounding = book.BarSpans[size_t(first)].StartTick;
    w.FollowMusic();
    play_.sounding = book.BarSpans[size_t(last) + 1].StartTick - 1; // the end of the system
    // Makes sure there is something to scroll: the zoom is still 200 % from the loop, and without
    // scrolling this spot would lie outside the view.
    QVERIFY(SpotOfTick(book, *play_.sounding, 1)->X * 2 > w.ScrollBox1->viewport()->width());
    w.FollowMusic();
    // Measured from the view's left edge and not from the page's, as the question is whether the
    // line can be seen.
    const int seen = w.PlayLine()->mapTo(w.ScrollBox1->viewport(), QPoint(0, 0)).x();
    QVERIFY2(seen >= 0 && seen < w.ScrollBox1->viewport()->width(),
             qPrintable(QString::number(seen)));
    w.SetZoom(1.0);
    // Back to silence for the later tests. The line disappears, but the page last reached stays.
    play_.sounding.reset();
    play_.playedFrom.reset();
    w.FollowMusic();
    QVERIFY(!w.PlayLine()->isVisible());
    QCOMPARE(w.SpinEditPage->value(), 3);
}

void StaffWindowTest::centring() {
    TFormStaffKorvel& w = *window_;
    w.resize(1200, 700);
    // For the picture (1200 - 750) / 2 - 15 is 210, and for the message panel below (1200 - 458) /
    // 2 - 15 is 356.
    QCOMPARE(w.ImageStaff->x(), (1200 - 750) / 2 - 15);
    QCOMPARE(w.PanelMessageFile->x(), (1200 - 458) / 2 - 15);
    w.resize(779, 700);
    // Here the same sum gives 14 - 15, which is -1; the picture stops at 0, so its left edge stays
    // in reach.
    QCOMPARE(w.ImageStaff->x(), 0);
    QCOMPARE(w.PanelMessageFile->x(), (779 - 458) / 2 - 15);
    w.resize(1000, 700);
}

// "Page :", its box and "of N" side by side: each text, as wide as the window's font draws
// it, ends before the next control starts.
void StaffWindowTest::pageRowTextsDoNotOverlap() {
    TFormStaffKorvel& w = *window_;
    w.SetPageCount(9999);
    const struct {
        QWidget* control;
        int textEnd;
        QWidget* next;
    } row[] = {
        {w.LabelPageStaff,
         w.LabelPageStaff->x() +
             w.LabelPageStaff->fontMetrics().horizontalAdvance(w.LabelPageStaff->text()),
         w.SpinEditPage},
        {w.SpinEditPage, w.SpinEditPage->x() + w.SpinEditPage->width(), w.OfWhith},
        {w.OfWhith, w.OfWhith->x() + w.OfWhith->fontMetrics().horizontalAdvance(w.OfWhith->text()),
         w.LabelZoom},
        {w.LabelZoom,
         w.LabelZoom->x() + w.LabelZoom->fontMetrics().horizontalAdvance("Zoom: 400 %"), nullptr},
    };
    QCOMPARE(w.LabelZoom->text(), QString("Zoom: 100 %"));
    // The size's text fits its label whole, as wide as it gets.
    QVERIFY(w.LabelZoom->fontMetrics().horizontalAdvance("Zoom: 400 %") <= w.LabelZoom->width());
    QVERIFY(w.LabelZoom->height() >= w.LabelZoom->fontMetrics().height());
    for (const auto& c : row) {
        const int limit = c.next ? c.next->x() : w.Panel1->width();
        QVERIFY2(c.textEnd <= limit, qPrintable(c.control->objectName()));
    }
    w.SetPageCount(pages_);
}

// Playback running in the main window: the window opens maximized with Stop enabled and Play
// disabled; its buttons run the main window's commands and take their states; Esc closes it.
void StaffWindowTest::opensModalWithTheMainWindowsPlayStates() {
    // A window and playback commands of its own, so that opening it maximized does not disturb the
    // shared window.
    FakePlay play;
    play.states = {false, true, false};
    TFormStaffKorvel w(song_->book, play);
    w.SetPageCount(pages_);
    w.SetPage(2);
    QCOMPARE(w.windowTitle(), QString("Staff"));
    // A check that fails inside the step leaves only the step, so this flag, set after the checks
    // there, shows that they were all passed.
    bool checked = false;
    ModalAnswers answers;
    answers.Then<TFormStaffKorvel>([&](TFormStaffKorvel* shown) {
        QVERIFY(shown->windowState() & Qt::WindowMaximized);
        QVERIFY(!shown->PlayButton->isEnabled());
        QVERIFY(shown->StopButton->isEnabled());
        QVERIFY(!shown->ContinueButton->isEnabled());
        QVERIFY(Shown(*shown) == RenderPage(song_->book.StaffPages[2]));
        // The fake's StopClick() leaves Play and Continue enabled and Stop disabled, and the
        // buttons must take that over at once.
        shown->StopButton->click();
        QVERIFY(shown->PlayButton->isEnabled());
        QVERIFY(!shown->StopButton->isEnabled());
        QVERIFY(shown->ContinueButton->isEnabled());
        checked = true;
        // Sent to the page box, so that Esc closes the window even when the typing goes there.
        QTest::keyClick(shown->SpinEditPage, Qt::Key_Escape);
    });
    w.ShowModal();
    QVERIFY(checked);
    QVERIFY(answers.AllAnswered());
    QVERIFY(!w.isVisible());
}

// More pages than the 1000 flags the dialogs once had; Ok with none checked stays open, Exit
// cancels, and every opening starts from all pages checked.
void StaffWindowTest::choiceDialog() {
    TFormChoosePrint d;
    d.SetPageCount(1200);
    bool stayedOpen = false;
    ModalAnswers answers;
    // The step asks for the common base class, which is why the same steps answer both the print
    // and the staff dialog.
    answers.Then<TPageChoiceDialog>([&](TPageChoiceDialog* shown) {
        QCOMPARE(shown->CheckBox->count(), 1200);
        QCOMPARE(shown->CheckBox->item(0)->text(), QString("1. page"));
        QCOMPARE(shown->CheckBox->item(1199)->text(), QString("1200. page"));
        QCOMPARE(shown->CheckBox->item(1199)->checkState(), Qt::Checked);
        shown->NoneButton->click();
        shown->OkButton->click();
        // Read before Exit is clicked, while the dialog should still be waiting for a page to be
        // checked.
        stayedOpen = shown->isVisible();
        shown->ExitButton->click();
    });
    d.ShowModal();
    QVERIFY(stayedOpen);
    QVERIFY(d.Cancelled);

    answers.Then<TPageChoiceDialog>([](TPageChoiceDialog* shown) {
        // The last opening ended with nothing checked, so a checked row shows that the old state
        // was not carried over.
        QCOMPARE(shown->CheckBox->item(4)->checkState(), Qt::Checked);
        shown->CheckBox->item(1099)->setCheckState(Qt::Unchecked);
        shown->OkButton->click();
    });
    d.ShowModal();
    QVERIFY(!d.Cancelled);
    QCOMPARE(d.PageChosen.size(), size_t(1200));
    // One of 1200 pages was unchecked. PageChosen counts from 0, so element 1099 belongs to page
    // 1100.
    QCOMPARE(ChosenPages(d.PageChosen, 1200).size(), size_t(1199));
    QCOMPARE(int(d.PageChosen[1099]), 0);

    answers.Then<TPageChoiceDialog>(
        [](TPageChoiceDialog* shown) { QTest::keyClick(shown->CheckBox, Qt::Key_Escape); });
    d.ShowModal();
    QVERIFY(d.Cancelled);
    QVERIFY(answers.AllAnswered());
}

// F1 in the page list opens the help; back in the list, the pages chosen before are still
// the ones chosen.
void StaffWindowTest::choiceSurvivesTheHelp() {
    TFormHelpKorvel help;
    THelpKeyFilter filter(help);
    // Installed on the application, as F1 arrives at whatever widget has the focus. The filter is
    // a local object and is taken off again after the dialog.
    qApp->installEventFilter(&filter);
    TFormChooseStaff d;
    d.SetPageCount(6);
    bool helpShown = false;
    ModalAnswers answers;
    answers.Then<TPageChoiceDialog>([&](TPageChoiceDialog* shown) {
        shown->NoneButton->click();
        shown->CheckBox->item(1)->setCheckState(Qt::Checked);
        shown->CheckBox->item(4)->setCheckState(Qt::Checked);
        shown->CheckBox->setFocus();
        QTest::keyClick(shown->CheckBox, Qt::Key_F1);
        helpShown = help.isVisible() && help.HelpBrowser->source().fragment() == "context-5";
        // Esc must reach the help and not the dialog, where it would cancel the choice, so the
        // help has to be the active window first.
        QVERIFY(QTest::qWaitForWindowActive(&help));
        // Back to the list, as closing the help or a click on the list does.
        QTest::keyClick(help.windowHandle(), Qt::Key_Escape);
        shown->activateWindow();
        // The widget's state, not its window's: with the help as its transient child, the
        // dialog's window counts as active already.
        QTRY_VERIFY(shown->isActiveWindow());
        shown->OkButton->click();
    });
    d.ShowModal();
    qApp->removeEventFilter(&filter);
    QVERIFY(answers.AllAnswered());
    QVERIFY(helpShown);
    QVERIFY(!d.Cancelled);
    // Rows 1 and 4 of the list are pages 2 and 5.
    QCOMPARE(ChosenPages(d.PageChosen, 6), (std::vector<int>{2, 5}));
}

void StaffWindowTest::savesChosenPages_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("files");

    QTest::newRow("song.jpg") << "song.jpg"
                              << "JPEG (*.jpg)" << QStringList{"song2.jpg", "song5.jpg"};
    QTest::newRow("song") << "song"
                          << "JPEG (*.jpg)" << QStringList{"song2.jpg", "song5.jpg"};
    QTest::newRow("song.JPG") << "song.JPG"
                              << "JPEG (*.jpg)" << QStringList{"song.JPG2.jpg", "song.JPG5.jpg"};
    QTest::newRow("bitmap") << "song.bmp"
                            << "Bitmap (*.bmp)" << QStringList{"song2.bmp", "song5.bmp"};
    QTest::newRow("png") << "song"
                         << "PNG (*.png)" << QStringList{"song2.png", "song5.png"};
    QTest::newRow("pdf") << "song"
                         << "PDF (*.pdf)" << QStringList{"song.pdf"};
    QTest::newRow("svg") << "song"
                         << "SVG (*.svg)" << QStringList{"song2.svg", "song5.svg"};
}

// Pages 2 and 5, with the progress text the window paints before each file; afterwards the
// window shows the page it showed before.
void StaffWindowTest::savesChosenPages() {
    QFETCH(QString, name);
    QFETCH(QString, filter);
    QFETCH(QStringList, files);

    QTemporaryDir dir;
    TFormStaffKorvel& w = *window_;
    w.SetPage(3);
    QStringList painted;
    struct PaintSpy : QObject {
        QStringList* texts;
        QLabel* label;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint && (texts->isEmpty() || texts->last() != label->text()))
                texts->append(label->text());
            return false;
        }
    } spy;
    spy.texts = &painted;
    spy.label = w.LabelFile;
    w.LabelFile->installEventFilter(&spy);

    ModalAnswers answers;
    answers.Then<TPageChoiceDialog>(Choose({2, 5}))
        .Then<QFileDialog>(SaveAs(dir.filePath(name), filter));
    w.SaveButtonClick();
    w.LabelFile->removeEventFilter(&spy);
    QVERIFY(answers.AllAnswered());

    QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name), files);
    if (filter.startsWith("PDF")) {
        QCOMPARE(PdfPageCount(dir.filePath(files[0])), 2);
    } else {
        const QString of = QString(" of %1    name:").arg(pages_);
        QCOMPARE(painted, QStringList({"Now creating file 2" + of + dir.filePath(files[0]),
                                       "Now creating file 5" + of + dir.filePath(files[1])}));
        for (int i = 0; i < 2; ++i) {
            if (filter.startsWith("SVG")) { // drawn as the pages are in the SVG writer's tests
                QFile svg(dir.filePath(files[i]));
                QVERIFY(svg.open(QIODevice::ReadOnly));
                QVERIFY(svg.readAll().contains(R"(viewBox="0 0 750 1060")"));
                continue;
            }
            const QImage saved(dir.filePath(files[i]));
            QCOMPARE(saved.size(), QSize(750, 1060));
            if (!filter.startsWith("JPEG"))
                QVERIFY(Rgb(saved) == RenderPage(song_->book.StaffPages[i == 0 ? 2 : 5]));
        }
    }
    QVERIFY(w.ImageStaff->isVisible());
    QVERIFY(!w.PanelMessageFile->isVisible());
    QCOMPARE(w.SpinEditPage->value(), 3);
    QVERIFY(Shown(w) == RenderPage(song_->book.StaffPages[3]));
}

// A folder that cannot be written (a plain file stands where it should be, which stops root
// too): one error box naming the file, the later pages skipped, the picture back, no file.
void StaffWindowTest::saveErrorShowsBoxAndPicture() {
    QTemporaryDir dir;
    QFile blocker(dir.filePath("folder"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TFormStaffKorvel& w = *window_;
    w.SetPage(4);
    QString error;
    ModalAnswers answers;
    answers.Then<TPageChoiceDialog>(Choose({2, 5}))
        .Then<QFileDialog>(SaveAs(dir.filePath("folder/song"), "JPEG (*.jpg)"))
        .Then<QMessageBox>([&](QMessageBox* box) {
            error = box->text();
            // The picture has to be back before the user reads the message, not only after OK.
            QVERIFY(w.ImageStaff->isVisible());
            box->accept();
        });
    w.SaveButtonClick();
    QVERIFY(answers.AllAnswered());
    QVERIFY2(error.contains(dir.filePath("folder/song2.jpg")), qPrintable(error));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"folder"});
    QVERIFY(w.ImageStaff->isVisible());
    QVERIFY(!w.PanelMessageFile->isVisible());
    QVERIFY(Shown(w) == RenderPage(song_->book.StaffPages[4]));
}

// More pages than may be written at once, as pictures or as one PDF: one box naming the limit,
// before anything is written. The pages are blank: nothing is drawn before the refusal.
void StaffWindowTest::saveRefusesMorePagesThanTheLimit() {
    const int count = int(SongLimits{}.MaxPagesWritten) + 1;
    StaffBook book;
    book.StaffPages.resize(size_t(count) + 1);
    book.Pages = book.PageCount = count;
    book.Groups = 1;
    TFormStaffKorvel w(book, play_);
    TFormChooseStaff chooseStaff;
    TFormChoosePrint choosePrint;
    w.UseDialogs(chooseStaff, choosePrint);
    w.SetPageCount(count);
    QTemporaryDir dir;
    for (const QString filter : {"PNG (*.png)", "PDF (*.pdf)"}) {
        QString error;
        ModalAnswers answers;
        answers
            .Then<TPageChoiceDialog>([](TPageChoiceDialog* d) {
                d->AllButton->click();
                d->OkButton->click();
            })
            .Then<QFileDialog>(SaveAs(dir.filePath("song"), filter))
            .Then<QMessageBox>([&](QMessageBox* box) {
                error = box->text();
                box->accept();
            });
        w.SaveButtonClick();
        QVERIFY(answers.AllAnswered());
        QCOMPARE(error, QString("the song has 5,001 pages; at most 5,000 can be written at once; "
                                "choose fewer pages"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{});
    }
}

// Three chosen pages on a PDF printer: three sheets, each page as large as the printable area
// allows with its proportions; the drawing itself scales, text included.
// The MusicXML filter hands the file to the score writer, whatever pages were chosen; a file
// that cannot be written is one error box, and the picture comes back.
void StaffWindowTest::savesTheScoreAsMusicXml() {
    QTemporaryDir dir;
    QFile blocker(dir.filePath("folder"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TFormStaffKorvel& w = *window_;
    w.SetPage(2);
    QVERIFY(w.SavePictureDialogStaff().nameFilters().contains("MusicXML (*.musicxml)"));
    QStringList written;
    // The path is noted before the writing is tried, so that the failing case is recorded as well.
    // SaveScore() returns the reason, empty on success, and the exception is how the window learns
    // of a failure.
    w.SetScoreWriter([&](const std::string& file) {
        written.append(QString::fromStdString(file));
        if (const std::string reason = chain_->SaveScore(file); !reason.empty())
            throw std::runtime_error(reason);
    });
    const struct {
        QString name;
        bool fails;
    } cases[] = {{"song", false}, {"other.musicxml", false}, {"folder/song", true}};
    for (const auto& c : cases) {
        QString error;
        ModalAnswers answers;
        answers.Then<TPageChoiceDialog>(Choose({2}))
            .Then<QFileDialog>(SaveAs(dir.filePath(c.name), "MusicXML (*.musicxml)"));
        // The error box is expected only in the failing case; if one came up in the others,
        // AllAnswered() would be false.
        if (c.fails)
            answers.Then<QMessageBox>([&](QMessageBox* box) {
                error = box->text();
                box->accept();
            });
        w.SaveButtonClick();
        QVERIFY(answers.AllAnswered());
        // The ending is added only when it is missing: "song" becomes song.musicxml, and
        // other.musicxml stays as it is.
        const QString file =
            dir.filePath(c.name.endsWith(".musicxml") ? c.name : c.name + ".musicxml");
        QCOMPARE(written.last(), file);
        // Without an error box the text stays empty and cannot contain the name, so one comparison
        // covers both outcomes.
        QCOMPARE(error.contains(file), c.fails);
        QFile saved(file);
        QCOMPARE(saved.open(QIODevice::ReadOnly), !c.fails);
        // The closing tag of the root element stands at the end of the score, so finding it shows
        // that the writing did not break off.
        if (!c.fails) QVERIFY(saved.readAll().contains("</score-partwise>"));
        QVERIFY(w.ImageStaff->isVisible());
        QVERIFY(!w.PanelMessageFile->isVisible());
    }
    // The writer refers to local variables of this test and must not stay in the shared window
    // after it.
    w.SetScoreWriter({});
}

// The Save button's hint names each type the save dialog offers by its ending, and the help
// page each by the dialog's own words.
void StaffWindowTest::saveHintAndHelpNameEveryType() {
    QFile help(FindDataFile("help/staff.html"));
    QVERIFY(help.open(QIODevice::ReadOnly));
    // Runs of spaces and line breaks become one space, so a type name broken over two lines of the
    // HTML is still found.
    const QString page = QString::fromUtf8(help.readAll()).simplified();
    const QString hint = window_->SaveButton->toolTip();
    static const QRegularExpression ending(R"(\(\*\.(\w+)\)$)");
    for (const QString& type : window_->SavePictureDialogStaff().nameFilters()) {
        const QString extension = ending.match(type).captured(1);
        // The pattern wants a single ending in brackets at the end. A filter with several patterns
        // gives an empty extension, which hint.contains() would accept, so it is ruled out first.
        QVERIFY2(!extension.isEmpty(), qPrintable(type));
        QVERIFY2(hint.contains(extension, Qt::CaseInsensitive), qPrintable(type));
        QVERIFY2(page.contains("<b>" + type + "</b>"), qPrintable(type));
    }
}

void StaffWindowTest::printsOneSheetPerPageFilled() {
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    // Printing to a PDF needs no installed printer, and its sheets can be counted afterwards.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("print.pdf"));
    printer.setPageSize(QPageSize(QPageSize::A4));
    std::vector<int> announced;
    // PrintPages() returns the rectangle each page was drawn into, so the layout can be checked by
    // numbers, without reading the PDF.
    const auto targets =
        PrintPages(printer, song_->book, {1, 3, 5}, [&](int page) { announced.push_back(page); });
    QCOMPARE(announced, (std::vector<int>{1, 3, 5}));
    QCOMPARE(PdfPageCount(dir.filePath("print.pdf")), 3);

    // The printable area is moved to the origin, since the returned rectangles are measured from
    // its corner and not from that of the paper.
    const QRectF area(QPointF(0, 0), printer.pageRect(QPrinter::DevicePixel).size());
    QVERIFY(area.width() > 3000); // 1200 dpi: the page is far larger than 750 device pixels
    QCOMPARE(targets.size(), size_t(3));
    for (const QRectF& target : targets) {
        QVERIFY(area.adjusted(-0.5, -0.5, 0.5, 0.5).contains(target));
        // Filled means that width or height reaches the edge; the proportions, checked next,
        // rarely allow both.
        QVERIFY(qAbs(target.width() - area.width()) < 1 ||
                qAbs(target.height() - area.height()) < 1);
        QVERIFY(qAbs(target.width() / target.height() - 750.0 / 1060.0) < 1e-6);
    }

    const PageImage& page = song_->book.StaffPages[3];
    QImage twice(1500, 2120, QImage::Format_RGB32);
    twice.fill(Qt::white);
    QPainter painter(&twice);
    DrawPageScaled(painter, page, QRectF(0, 0, 1500, 2120));
    // The painter has to be finished before the image is read.
    painter.end();
    const QRect once = InkBounds(RenderPage(page));
    const QRect scaled = InkBounds(twice);
    QVERIFY(!once.isEmpty());
    // Drawn at twice the size, the ink must end at twice the distance on all four sides. The
    // margin of 4 covers smoothed edges, and that right() and bottom() name the last pixel: pixel
    // 10 becomes pixels 20 and 21.
    for (auto [a, b] :
         {std::pair{scaled.left(), once.left() * 2}, std::pair{scaled.top(), once.top() * 2},
          std::pair{scaled.right(), once.right() * 2},
          std::pair{scaled.bottom(), once.bottom() * 2}})
        QVERIFY2(qAbs(a - b) <= 4, qPrintable(QString("%1 against %2").arg(a).arg(b)));
}

// Without a printer the pages go to a PDF on the paper of the user's locale, offered under the
// song's name.
void StaffWindowTest::printWithoutPrinterOffersPdf() {
    if (!QPrinterInfo::availablePrinters().isEmpty()) QSKIP("a printer is installed here");
    const struct {
        const char* locale;
        QSizeF size; // in points
    } papers[] = {{"de_DE", {595.3, 841.9}}, {"en_US", {612, 792}}};
    window_->SetSongFile("/music/loofnou satb.mid");
    for (const auto& paper : papers) {
        QLocale::setDefault(QLocale(paper.locale));
        QTemporaryDir dir;
        QString question, offered;
        ModalAnswers answers;
        answers.Then<TPageChoiceDialog>(Choose({1, 2}))
            .Then<QMessageBox>([&](QMessageBox* box) {
                question = box->text();
                box->button(QMessageBox::Yes)->click();
            })
            .Then<QFileDialog>([&](QFileDialog* d) {
                offered = d->findChild<QLineEdit*>("fileNameEdit")->text();
                SaveAs(dir.filePath("printed"), "PDF (*.pdf)")(d);
            });
        window_->PrintButtonClick();
        QVERIFY(answers.AllAnswered());
        QVERIFY(question.contains("no printer"));
        QCOMPARE(offered, QString("loofnou satb.pdf"));
        QCOMPARE(PdfPageCount(dir.filePath("printed.pdf")), 2);
        QFile pdf(dir.filePath("printed.pdf"));
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        const QSizeF size = MediaBoxSize(pdf.readAll());
        QVERIFY2(std::abs(size.width() - paper.size.width()) < 1 &&
                     std::abs(size.height() - paper.size.height()) < 1,
                 paper.locale);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1); // none aside
        QVERIFY(window_->ImageStaff->isVisible());
    }
    QLocale::setDefault(QLocale::system());
}

QTEST_MAIN(StaffWindowTest)
#include "StaffWindowTest.moc"
