// The help window and its pages: every window's context has its section, F1 finds it from
// any window (also from inside a modal dialog), and the pages explain every label the
// analysis writes.
#include "analysis/ChordAnalysis.h"
#include "analysis/FunctionalAnalysis.h"
#include "analysis/Harmony.h"
#include "analysis/NoteNames.h"
#include "ui/DataFiles.h"
#include "ui/Design.h"
#include "ui/FormHelpKorvel.h"

#include "UrlRecorder.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QDesktopServices>
#include <QDialog>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QVBoxLayout>
#include <QtTest>

#include <set>
#include <string>

using namespace korvel;

namespace {

QDir HelpFolder() {
    return QFileInfo(FindDataFile("help/index.html")).absoluteDir();
}

QMap<QString, QString> HelpPages() {
    QMap<QString, QString> pages;
    const QDir folder = HelpFolder();
    for (const QString& name : folder.entryList({"*.html"}, QDir::Files)) {
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::ReadOnly)) pages.insert(name, QString::fromUtf8(file.readAll()));
    }
    return pages;
}

QStringList Captures(const QString& html, const QString& pattern) {
    QStringList found;
    for (const QRegularExpressionMatch& m : QRegularExpression(pattern).globalMatch(html))
        found << QTextDocumentFragment::fromHtml(m.captured(1)).toPlainText();
    return found;
}

QSet<QString> Anchors(const QString& html) {
    const QStringList names = Captures(html, "<a\\s+name=\"([^\"]+)\"");
    return QSet<QString>(names.begin(), names.end());
}

// Where the named anchor stands in the browser's viewport, in pixels from its top; -1 when
// the page has no such anchor. An anchor before a heading names the heading's block.
int AnchorTop(QTextBrowser* browser, const QString& anchor) {
    QTextDocument* doc = browser->document();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        bool named = block.charFormat().anchorNames().contains(anchor);
        for (auto it = block.begin(); !it.atEnd(); ++it)
            named = named || it.fragment().charFormat().anchorNames().contains(anchor);
        if (named)
            return int(doc->documentLayout()->blockBoundingRect(block).top()) -
                   browser->verticalScrollBar()->value();
    }
    return -1;
}

// Every chord label NameChord can write, over every shape of a chord stacked on position 12.
std::set<std::string> ChordLabels() {
    std::set<std::string> labels;
    for (int type : {0, 1, 2, 3, 4, 5, 6, 8})
        for (int shape = 0; shape < (1 << 11); ++shape) {
            ChordGrid grid{};
            grid[12] = true;
            for (int i = 0; i < 11; ++i) grid[size_t(13 + i)] = (shape >> i) & 1;
            const std::string label = NameChord(type, grid).Label;
            if (!label.empty()) labels.insert(label);
        }
    return labels;
}

std::set<std::string> FunctionSymbols() {
    std::set<std::string> symbols{"FX"}; // the foreign mark is written by the pass itself
    for (int mode : {1, 2})
        for (int pc = 0; pc < 12; ++pc)
            if (const std::string s = FunctionSymbol(pc, 0, mode); !s.empty()) symbols.insert(s);
    return symbols;
}

std::set<std::string> KeyLabels() {
    std::set<std::string> keys;
    for (int k = 0; k < kKeyCount; ++k) keys.insert(KeyName(k));
    return keys;
}

std::set<std::string> NoteNames() {
    std::set<std::string> names;
    for (int key = 0; key < kKeyCount; ++key)
        for (int pc = 0; pc < 12; ++pc) {
            names.insert(std::string(ScaleName(key, pc)));
            names.insert(std::string(DefaultName(key, pc)));
        }
    for (int type = 1; type <= kChordTypes; ++type)
        for (int row = 1; row <= kChordSpellingRows; ++row)
            for (const SpelledTone& tone : ChordSpelling(type, row).Tones)
                names.insert(std::string(tone.Name));
    names.erase("");
    return names;
}

// Where the link to href stands in the browser's viewport; a null point when it is not there.
QPoint LinkPoint(QTextBrowser* browser, const QString& href) {
    QTextDocument* doc = browser->document();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().anchorHref() == href) {
                QTextCursor cursor(doc);
                cursor.setPosition(it.fragment().position() + 1);
                return browser->cursorRect(cursor).center();
            }
    return {};
}

struct FakeKeyWindow {
    QWidget window;
    QLineEdit* edit = new QLineEdit(&window);
    FakeKeyWindow() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(edit);
    }
};

} // namespace

class HelpWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void everyContextHasOneAnchor() {
        QMap<int, int> seen;
        const QMap<QString, QString> pages = HelpPages();
        QVERIFY(pages.contains("index.html"));
        for (const QString& html : pages)
            for (const QString& n : Captures(html, "<a\\s+name=\"context-(\\d+)\""))
                ++seen[n.toInt()];
        for (int context = kHelpContents; context <= kHelpAbout; ++context)
            QVERIFY2(seen.value(context) == 1, qPrintable(QString("context-%1").arg(context)));
    }

    // A link to a page or anchor that is not there would open an empty page.
    void everyLinkLeadsSomewhere() {
        const QMap<QString, QString> pages = HelpPages();
        for (auto page = pages.begin(); page != pages.end(); ++page)
            for (const QString& href : Captures(*page, "<a\\s+href=\"([^\"]+)\"")) {
                if (href.startsWith("http") || href.startsWith("mailto:")) continue;
                const QString target =
                    href.section('#', 0, 0).isEmpty() ? page.key() : href.section('#', 0, 0);
                const QString anchor = href.section('#', 1);
                const QString where = page.key() + ": " + href;
                QVERIFY2(pages.contains(target), qPrintable(where));
                QVERIFY2(anchor.isEmpty() || Anchors(pages[target]).contains(anchor),
                         qPrintable(where));
            }
    }

    void showContextOpensItsSection_data() {
        QTest::addColumn<int>("context");
        QTest::addColumn<QString>("anchor");
        for (int context = kHelpContents; context <= kHelpAbout; ++context)
            QTest::addRow("%d", context) << context << QString("context-%1").arg(context);
        QTest::addRow("unknown") << 99 << QString("context-1");
        QTest::addRow("zero") << 0 << QString("context-1");
    }
    void showContextOpensItsSection() {
        QFETCH(int, context);
        QFETCH(QString, anchor);
        TFormHelpKorvel help;
        help.ShowContext(kHelpAbout); // start elsewhere, so that every row has to move
        help.ShowContext(context);
        QVERIFY(help.isVisible());
        QCOMPARE(help.windowTitle(), QString("Korvel Help"));
        QCOMPARE(help.HelpBrowser->source().fragment(), anchor);
        const int top = AnchorTop(help.HelpBrowser, anchor);
        QVERIFY2(top >= 0 && top < help.HelpBrowser->viewport()->height(),
                 qPrintable(QString::number(top)));
    }

    // F1 finds the context on the way up from the focused widget; a menu shortcut on F1 in
    // the same window does not fire as well.
    void f1OpensTheContextOfItsWindow_data() {
        QTest::addColumn<int>("windowContext");
        QTest::addColumn<QString>("anchor");
        QTest::addRow("staff window") << int(kHelpStaff) << QString("context-4");
        QTest::addRow("no context") << 0 << QString("context-1");
    }
    void f1OpensTheContextOfItsWindow() {
        QFETCH(int, windowContext);
        QFETCH(QString, anchor);
        TFormHelpKorvel help;
        THelpKeyFilter filter(help);
        qApp->installEventFilter(&filter);
        FakeKeyWindow w;
        if (windowContext) SetHelpContext(&w.window, windowContext);
        bool menuFired = false;
        auto* menuHelp = new QAction(&w.window);
        menuHelp->setShortcut(Qt::Key_F1);
        w.window.addAction(menuHelp);
        connect(menuHelp, &QAction::triggered, [&] { menuFired = true; });
        w.window.show();
        w.window.activateWindow(); // window shortcuts fire only in the active window
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        w.edit->setFocus();
        QTest::keyClick(w.edit, Qt::Key_F1);
        QVERIFY(help.isVisible());
        QCOMPARE(help.HelpBrowser->source().fragment(), anchor);
        QVERIFY(!menuFired);
        qApp->removeEventFilter(&filter);
    }

    // Closed with Esc, the help gives the keys back to the window it was opened from, not to
    // another window of the program (the play list's help, and the main window beside it).
    void closedHelpGivesTheKeysBack() {
        QWidget mainWindow, list;
        mainWindow.show();
        list.show();
        TFormHelpKorvel help(&mainWindow);
        THelpKeyFilter filter(help);
        qApp->installEventFilter(&filter);
        list.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&list));
        QTest::keyClick(&list, Qt::Key_F1);
        QVERIFY(QTest::qWaitForWindowActive(&help));
        mainWindow.activateWindow(); // as a window manager may, once the help goes
        QTest::keyClick(help.windowHandle(), Qt::Key_Escape);
        QVERIFY(!help.isVisible());
        QTRY_VERIFY(list.isActiveWindow());
        qApp->removeEventFilter(&filter);
    }

    // From inside a modal dialog: F1 opens its context, and the help window still takes keys
    // (Esc closes it) while the dialog runs.
    void helpStaysUsableBesideAModalDialog() {
        QWidget mainWindow; // as the program makes it: a window of its own with an owner
        mainWindow.show();
        TFormHelpKorvel help(&mainWindow);
        THelpKeyFilter filter(help);
        qApp->installEventFilter(&filter);
        QDialog dialog;
        SetHelpContext(&dialog, kHelpTrackList);
        auto* edit = new QLineEdit(&dialog);
        QString shownAnchor;
        bool shownDuringDialog = false, closedByEsc = false;
        QTimer::singleShot(0, &dialog, [&] {
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_F1);
            shownDuringDialog = help.isVisible();
            shownAnchor = help.HelpBrowser->source().fragment();
            // Through the window, as the window system delivers keys, where blocking applies.
            QTest::keyClick(help.windowHandle(), Qt::Key_Escape);
            closedByEsc = !help.isVisible();
            dialog.reject();
        });
        dialog.exec();
        qApp->removeEventFilter(&filter);
        QVERIFY(shownDuringDialog);
        QCOMPARE(shownAnchor, QString("context-11"));
        QVERIFY(closedByEsc);
    }

    // A click on a link to a page of the help shows it in the window; a web address goes to
    // the desktop's browser or mail program, and the page stays; any other address opens
    // nothing.
    void linksToPagesStayInTheWindow() {
        QTemporaryDir dir;
        const QString index = dir.filePath("index.html");
        for (const auto& [name, html] :
             {std::pair{index, QString("<p><a href=\"next.html#part\">next</a> "
                                       "<a href=\"#context-1\">top</a> "
                                       "<a href=\"https://example.org/korvel\">web</a> "
                                       "<a href=\"mailto:korvel@example.org\">mail</a> "
                                       "<a href=\"ftp://example.org/f\">other</a></p>")},
              std::pair{dir.filePath("next.html"), QString("<p>x</p><a name=\"part\"></a>")}}) {
            QFile out(name);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(html.toUtf8());
        }
        const QUrl start = QUrl::fromLocalFile(index);
        const struct {
            const char* href;
            QUrl shown;   // the page the window shows afterwards
            QUrl desktop; // what went to the desktop's programs; empty: nothing
        } links[] = {
            {"next.html#part", start.resolved(QUrl("next.html#part")), {}},
            {"#context-1", start.resolved(QUrl("#context-1")), {}},
            {"https://example.org/korvel", start, QUrl("https://example.org/korvel")},
            {"mailto:korvel@example.org", start, QUrl("mailto:korvel@example.org")},
            {"ftp://example.org/f", start, {}}, // no page of the program, and no web page
        };
        UrlRecorder recorder;
        for (const char* scheme : {"file", "http", "https", "mailto", "ftp"})
            QDesktopServices::setUrlHandler(scheme, &recorder, "open");
        TFormHelpKorvel help;
        help.resize(720, 560);
        help.LoadPages(index);
        help.ShowContext(kHelpContents);
        for (const auto& link : links) {
            recorder.opened.clear();
            help.HelpBrowser->setSource(start);
            const QPoint at = LinkPoint(help.HelpBrowser, link.href);
            QVERIFY2(!at.isNull(), link.href);
            QTest::mouseClick(help.HelpBrowser->viewport(), Qt::LeftButton, {}, at);
            QCOMPARE(help.HelpBrowser->source(), link.shown);
            QCOMPARE(recorder.opened,
                     link.desktop.isEmpty() ? QList<QUrl>{} : QList<QUrl>{link.desktop});
        }
        for (const char* scheme : {"file", "http", "https", "mailto", "ftp"})
            QDesktopServices::unsetUrlHandler(scheme);
    }

    // The program's help window is made at the first F1, here inside a modal dialog whose
    // showing made nothing; it is usable beside the dialog, and F1 again shows the same one.
    void helpWindowIsMadeAtTheFirstF1() {
        TOnDemand<TFormHelpKorvel> help([] { return std::make_unique<TFormHelpKorvel>(); });
        THelpKeyFilter filter(help);
        qApp->installEventFilter(&filter);
        QDialog dialog;
        SetHelpContext(&dialog, kHelpTrackList);
        auto* edit = new QLineEdit(&dialog);
        bool madeBeforeF1 = true, closedByEsc = false;
        TFormHelpKorvel *first = nullptr, *again = nullptr;
        QString shownAnchor;
        QTimer::singleShot(0, &dialog, [&] {
            madeBeforeF1 = help.Made() != nullptr;
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_F1);
            first = help.Made();
            if (!first) return dialog.reject();
            shownAnchor = first->HelpBrowser->source().fragment();
            QTest::keyClick(first->windowHandle(), Qt::Key_Escape);
            closedByEsc = !first->isVisible();
            QTest::keyClick(edit, Qt::Key_F1);
            again = help.Made();
            dialog.reject();
        });
        dialog.exec();
        qApp->removeEventFilter(&filter);
        QVERIFY(!madeBeforeF1);
        QVERIFY(first);
        QCOMPARE(shownAnchor, QString("context-11"));
        QVERIFY(closedByEsc);
        QCOMPARE(again, first);
        QVERIFY(first->isVisible());
    }

    void brokenHelpFilesGiveAMessage_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content"); // empty: the file is not written
        QTest::addColumn<bool>("message");
        QTest::addRow("not found") << QString() << QByteArray() << true;
        QTest::addRow("missing folder") << QString("none/index.html") << QByteArray() << true;
        QTest::addRow("too large") << QString("index.html") << QByteArray(5 << 20, 'a') << true;
        QTest::addRow("binary junk")
            << QString("index.html") << QByteArray(1, '\0') + "\xff<a name=\"context-\xfe\x01"
            << false;
    }
    void brokenHelpFilesGiveAMessage() {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(bool, message);
        QTemporaryDir dir;
        const QString path = file.isEmpty() ? QString() : dir.filePath(file);
        if (!content.isEmpty()) {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(content);
        }
        TFormHelpKorvel help;
        help.LoadPages(path);
        help.ShowContext(kHelpStaff);
        QVERIFY(help.isVisible());
        const QString text = help.HelpBrowser->toPlainText();
        QCOMPARE(text.startsWith("The help pages were not found: "), message);
        if (message)
            for (const QString& folder : DataFolders())
                QVERIFY2(text.contains(folder), qPrintable(folder));
    }

    // Each label the analysis can write is explained, marked as a label in the pages.
    void everyAnalysisLabelIsExplained() {
        QSet<QString> labels, notes;
        for (const QString& html : HelpPages()) {
            for (const QString& l : Captures(html, "<code class=\"label\">(.*?)</code>"))
                labels << l;
            for (const QString& n : Captures(html, "<span class=\"note\">(.*?)</span>")) notes << n;
        }
        const std::set<std::string> modes{"Maj", "min", "Maj*", "min*", "Maj**", "min/Maj", "TX"};
        const std::set<std::string> found{"|G/e|"};
        for (const auto& set : {ChordLabels(), FunctionSymbols(), KeyLabels(), modes, found})
            for (const std::string& label : set)
                QVERIFY2(labels.contains(QString::fromStdString(label)), label.c_str());
        for (const std::string& name : NoteNames())
            QVERIFY2(notes.contains(QString::fromStdString(name)), name.c_str());
    }
};

QTEST_MAIN(HelpWindowTest)
#include "HelpWindowTest.moc"
