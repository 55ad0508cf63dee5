/*
 * Checks the splash window, the about box, the help window its links lead to, and the tool icons,
 * by driving real widgets with clicks and keys. Most tests walk a table of cases whose name goes
 * into the failure message. For the whole run a recorder stands in for the desktop's URL handlers,
 * so a test can tell whether a link left the program. Expected version texts come from running
 * korvel-cli, not from a constant.
 */
#include "ui/AboutBoxKorvel.h"
#include "ui/Design.h"
#include "ui/FormHelpKorvel.h"
#include "ui/FormStartKorvel.h"
#include "ui/ToolIcons.h"

#include "UrlRecorder.h"

#include <QDesktopServices>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <functional>

using namespace korvel;

// A link of any of these schemes goes to the recorder in place of a desktop program.
constexpr const char* kSchemes[] = {"file", "http", "https", "mailto"};

// A file address by its real path, so that data/samples/../x and data/x compare equal.
QUrl Canonical(const QUrl& url) {
    // The file has to exist, since canonicalFilePath() gives an empty string for a missing one.
    // Addresses that are not local files pass through unchanged.
    return url.isLocalFile() ? QUrl::fromLocalFile(QFileInfo(url.toLocalFile()).canonicalFilePath())
                             : url;
}

// The lines a browser shows, without the spaces that end them.
QStringList ShownLines(const QTextBrowser& browser) {
    QStringList lines = browser.toPlainText().split('\n');
    for (QString& line : lines) line = line.trimmed();
    return lines;
}

class AboutSplashTest : public QObject {
    Q_OBJECT
  private slots:
    // Qt Test calls this once before the first test and cleanupTestCase once after the last.
    void initTestCase() {
        for (const char* scheme : kSchemes)
            QDesktopServices::setUrlHandler(scheme, &recorder_, "open");
    }
    void cleanupTestCase() {
        // The handlers are taken back while recorder_ still exists, so Qt is not left with a
        // pointer to a destroyed object.
        for (const char* scheme : kSchemes) QDesktopServices::unsetUrlHandler(scheme);
    }

    // Closing must also stop the timer, whichever way it happens. Each way gets a new splash, so
    // no state carries over from the one before.
    void splashClosesOnItsTimerAndOnAClickOnThePicture() {
        const struct {
            const char* way;
            std::function<void(TFormStartKorvel&)> close;
        } ways[] = {
            {"timer",
             [](TFormStartKorvel& s) { QMetaObject::invokeMethod(s.TimerStart, "timeout"); }},
            {"click", [](TFormStartKorvel& s) { QTest::mouseClick(s.ImageStart, Qt::LeftButton); }},
        };
        for (const auto& way : ways) {
            TFormStartKorvel splash;
            QCOMPARE(splash.TimerStart->interval(), 4000);
            QVERIFY(splash.TimerStart->isSingleShot());
            QVERIFY2(!splash.TimerStart->isActive(), way.way); // the main window starts it
            splash.show();
            // Without this start the last check of the loop would hold even if closing left the
            // timer alone.
            splash.TimerStart->start();
            way.close(splash);
            QVERIFY2(!splash.isVisible(), way.way);
            QVERIFY2(!splash.TimerStart->isActive(), way.way);
        }
    }

    void aboutBoxShowsTheMemoryWithThousandsSeparators() {
        TAboutBoxKorvel box;
        // The figure differs from machine to machine, so the label is checked for its form only;
        // the fixed cases below check the grouping itself.
        const QRegularExpression figure("^\\d{1,3}(,\\d{3})* kB$");
        QVERIFY2(figure.match(box.LabelMemory->text()).hasMatch(),
                 qPrintable(box.LabelMemory->text()));
        QVERIFY(AvailableMemoryKb() > 0);
        const struct {
            std::uint64_t kb;
            const char* text;
        } cases[] = {{0, "0 kB"},
                     {999, "999 kB"},
                     {1000, "1,000 kB"},
                     {123456, "123,456 kB"},
                     {12345678, "12,345,678 kB"}};
        for (const auto& c : cases) QCOMPARE(MemoryFigureText(c.kb), QString(c.text));
    }

    // Only the Ok button, by mouse or by its mnemonic, gives Accepted. Esc and clicks elsewhere
    // close the box as Rejected, including a click on a label that lies on the panel.
    void aboutBoxClosesOnOkEscAndClicks() {
        const struct {
            const char* way;
            std::function<void(TAboutBoxKorvel&)> act;
            int result;
        } ways[] = {
            {"Ok", [](TAboutBoxKorvel& b) { QTest::mouseClick(b.OkButton, Qt::LeftButton); },
             QDialog::Accepted},
            {"Alt+O", [](TAboutBoxKorvel& b) { QTest::keyClick(&b, Qt::Key_O, Qt::AltModifier); },
             QDialog::Accepted},
            {"Esc", [](TAboutBoxKorvel& b) { QTest::keyClick(&b, Qt::Key_Escape); },
             QDialog::Rejected},
            {"picture", [](TAboutBoxKorvel& b) { QTest::mouseClick(b.ImageAbout, Qt::LeftButton); },
             QDialog::Rejected},
            {"panel", [](TAboutBoxKorvel& b) { QTest::mouseClick(b.PanelAbout, Qt::LeftButton); },
             QDialog::Rejected},
            {"label on the panel",
             [](TAboutBoxKorvel& b) { QTest::mouseClick(b.LabelVersion, Qt::LeftButton); },
             QDialog::Rejected},
        };
        for (const auto& way : ways) {
            TAboutBoxKorvel box;
            box.show();
            box.activateWindow(); // mnemonics work in the active window only
            QVERIFY(QTest::qWaitForWindowActive(&box));
            way.act(box);
            // The check is repeated while events are handled, until the box has closed or the time
            // runs out.
            QTRY_VERIFY2(!box.isVisible(), way.way); // a mnemonic clicks after its flash
            QCOMPARE(box.result(), way.result);
        }
    }

    // The links lead to the program's own files: the help window shows them at their page,
    // the box stays open, and no desktop program is asked (its handler may be an editor).
    void aboutLinksOpenInTheHelpWindow() {
        const struct {
            const char* name;
            QUrl page;
            const char* shows; // a line of the page, as the window shows it
        } links[] = {
            {"LabelCredit1", AboutLinkUrl(kCreditProject), "Korvel Help"},
            {"LabelCredit2", QUrl::fromLocalFile(KORVEL_SAMPLES "/../k1-LICENSE.txt"),
             "k1.ttf (font family \"Korvel\") is a Modified Version of the music font of LilyPond"},
            {"LabelWebPage", AboutLinkUrl(kWebPage), "Korvel Help"},
        };
        // Declared before the box, the help window is destroyed after it, so the box does not
        // outlive the window it was handed.
        TFormHelpKorvel help;
        TAboutBoxKorvel box;
        box.UseHelp(help);
        box.show();
        for (const auto& link : links) {
            // Both traces of the link before are cleared, so a visible window and a recorded
            // address can only come from this click.
            recorder_.opened.clear();
            help.hide();
            auto* label = box.findChild<QLabel*>(link.name);
            QVERIFY(label);
            QCOMPARE(label->cursor().shape(), Qt::PointingHandCursor);
            QVERIFY(label->font().underline());
            QTest::mouseClick(label, Qt::LeftButton);
            QVERIFY(box.isVisible());
            QVERIFY2(help.isVisible(), link.name);
            // The expected licence path contains "/../", so both sides are reduced to real paths
            // before they are compared.
            QCOMPARE(Canonical(help.HelpBrowser->source()), Canonical(link.page));
            // The whole line has to match, not just a part of it. This shows that the page was
            // really loaded, which the address alone does not.
            QVERIFY2(ShownLines(*help.HelpBrowser).contains(link.shows), link.name);
            QCOMPARE(recorder_.opened, QList<QUrl>{});
        }
    }

    // Every control at its designed place, and every text whole inside its window.
    void controlsAtTheirDesignedPlaces() {
        // The one version of the build, as korvel-cli --version says it.
        QProcess cli;
        // KORVEL_CLI must name a program that can be run; it is given 30 seconds, and the last
        // word of its output is taken as the version.
        cli.start(KORVEL_CLI, {"--version"});
        QVERIFY(cli.waitForFinished(30000));
        const QString version =
            QString::fromUtf8(cli.readAllStandardOutput()).trimmed().split(' ').last();
        QVERIFY(!version.isEmpty());
        // These byte arrays are named variables because the table below keeps bare pointers into
        // them; a temporary would be gone before the loop reads it.
        const QByteArray splashText =
            ("Analysing music tool for Linux from MIDI v. " + version).toUtf8();
        const QByteArray versionText = ("Version " + version).toUtf8();
        TFormStartKorvel splash;
        TAboutBoxKorvel box;
        splash.show();
        box.show();
        QCOMPARE(splash.size(), QSize(315, 266));
        QVERIFY(splash.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(splash.windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(splash.palette().color(QPalette::Window), QColor(Qt::black));
        QCOMPARE(box.size(), QSize(293, 200));
        QCOMPARE(box.windowTitle(), QString("About Korvel"));
        QCOMPARE(box.windowType(), Qt::Tool);
        QCOMPARE(box.property(kHelpContextProperty).toInt(), int(kHelpAbout));

        // Positions are relative to each control's parent. A null text means the text is not
        // compared, and only LabelLastVersion is expected to be hidden.
        const struct {
            QWidget* window;
            const char* name;
            QRect place; // width and height 0: sized to the text
            const char* text;
            bool visible;
            bool movable = false; // may stand further right when a wider font needs the room
        } controls[] = {
            {&splash, "ImageStart", {7, 0, 300, 245}, nullptr, true},
            {&splash, "LabelAnalysing", {39, 218, 0, 0}, splashText.constData(), true},
            {&splash, "LabelLoading", {134, 247, 0, 0}, "loading ...", true},
            {&box, "PanelAbout", {0, 0, 293, 200}, nullptr, true},
            {&box, "ImageAbout", {7, 10, 278, 80}, nullptr, true},
            {&box, "LabelVersion", {8, 100, 0, 0}, versionText.constData(), true},
            {&box, "LabelCredit1", {8, 116, 0, 0}, kCreditProject.text, true},
            {&box, "LabelCredit2", {8, 132, 0, 0}, kCreditFont.text, true},
            {&box, "LabelPsychicalMemory", {8, 148, 0, 0}, "Free memory :", true},
            {&box, "LabelMemory", {80, 148, 0, 0}, nullptr, true, true},
            {&box, "LabelWebPage", {8, 164, 0, 0}, kWebPage.text, true},
            {&box, "LabelLastVersion", {8, 180, 0, 0}, "Get last version", false},
            {&box, "OkButton", {248, 160, 38, 25}, "&Ok", true},
        };
        for (const auto& c : controls) {
            // Controls are found by object name, so renaming one in the program breaks this table.
            auto* control = c.window->findChild<QWidget*>(c.name);
            QVERIFY2(control, c.name);
            const QRect place = control->geometry();
            QCOMPARE(place.y(), c.place.y());
            // LabelMemory stands to the right of "Free memory :" on the same line, so a wider font
            // may push it beyond x 80. Its y stays fixed.
            if (c.movable)
                QVERIFY(place.x() >= c.place.x());
            else
                QCOMPARE(place.x(), c.place.x());
            // Controls sized to their text have no fixed size, as it depends on the font; for them
            // the width check below applies.
            if (c.place.width() > 0) QCOMPARE(place.size(), c.place.size());
            QCOMPARE(control->isVisible(), c.visible);
            if (auto* label = qobject_cast<QLabel*>(control)) {
                if (c.text) QCOMPARE(label->text(), QString(c.text));
                // A label narrower than its size hint would show its text cut off.
                QVERIFY2(place.width() >= label->sizeHint().width(), c.name);
            }
            if (auto* button = qobject_cast<QPushButton*>(control))
                QCOMPARE(button->text(), QString(c.text));
            // Geometry is given in the parent's coordinates, so it is the parent's own rectangle
            // that must contain it.
            QVERIFY2(control->parentWidget()->rect().contains(place), c.name);
        }
        // Texts do not run into each other.
        for (QWidget* window : {static_cast<QWidget*>(&splash), static_cast<QWidget*>(&box)}) {
            QList<QLabel*> texts = window->findChildren<QLabel*>();
            // Only labels with words are compared, so a text may lie over a picture:
            // LabelAnalysing at y 218 starts above the lower edge of ImageStart at 245. Hidden
            // labels still count.
            texts.removeIf([](QLabel* label) { return label->text().isEmpty(); });
            for (QLabel* a : texts)
                for (QLabel* b : texts)
                    QVERIFY2(a == b || !a->geometry().intersects(b->geometry()),
                             qPrintable(a->objectName() + " " + b->objectName()));
        }
        // The pictures are the data files, decoded.
        QCOMPARE(splash.ImageStart->pixmap().size(), QSize(300, 245));
        QCOMPARE(box.ImageAbout->pixmap().size(), QSize(278, 80));
        // fontInfo() reports the font actually in use, not the one asked for, so this fails where
        // Liberation Sans is not installed.
        QCOMPARE(splash.LabelLoading->fontInfo().family(), QString("Liberation Sans"));
    }

    // Without a desktop theme every tool picture comes from the program's own icons.
    void toolIconsFallBackToTheDataIcons() {
        // The theme name is global to the application, so it is kept here and put back at the end
        // for whatever runs next.
        const QString theme = QIcon::themeName();
        QIcon::setThemeName("no-such-theme");
        for (ToolPicture picture :
             {ToolPicture::Open, ToolPicture::Play, ToolPicture::Stop, ToolPicture::Continue,
              ToolPicture::Staff, ToolPicture::TrackList, ToolPicture::Print, ToolPicture::Save}) {
            // Each picture must offer both sizes, 16 and 32, in one icon.
            const QList<QSize> sizes = ToolIcon(picture).availableSizes();
            QVERIFY2(sizes.contains(QSize(16, 16)) && sizes.contains(QSize(32, 32)),
                     qPrintable(QString::number(int(picture))));
        }
        QIcon::setThemeName(theme);
    }

  private:
    // Being a member, the recorder lives through all the tests; those that look at it clear its
    // list first.
    UrlRecorder recorder_;
};

QTEST_MAIN(AboutSplashTest)
#include "AboutSplashTest.moc"
