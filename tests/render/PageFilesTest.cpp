/*
 * Checks how page files are named and how a PageImage is written as JPEG, BMP, PNG, PDF or SVG.
 * Most tests draw one sample page, write it to a temporary folder, then read the file back and
 * compare it with the rendered page or look into its bytes. The picture formats share a table of
 * writers, which the failure tests extend with other writers as functions of a path. Two tests
 * lower the file size limit of the whole process, so limit and signal handler must be put back
 * before anything else writes.
 */
#include "render/PageFiles.h"

#include "render/PageRenderer.h"
#include "staff/PrintStaff.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>

namespace korvel {
namespace {

// The extension comes off only if the name ends in exactly the one given, upper and lower case
// told apart. So song.jpg with .jpg gives song2.jpg, while song.JPG keeps its ending and becomes
// song.JPG2.jpg. Dots in folder names are left alone, and a name that is nothing but the extension
// leaves just the number.
TEST(PageFileNameTest, TakesOffTheExtensionThenAddsNumberAndExtension) {
    struct Case {
        const char* name;
        int page;
        const char* extension;
        const char* expected;
    };
    const Case cases[] = {
        {"song.jpg", 2, ".jpg", "song2.jpg"},
        {"song", 5, ".jpg", "song5.jpg"},
        {"song.JPG", 2, ".jpg", "song.JPG2.jpg"},
        {"/tmp/a.b/song.bmp", 12, ".bmp", "/tmp/a.b/song12.bmp"},
        {"song.jpg", 1, ".bmp", "song.jpg1.bmp"},
        {".jpg", 3, ".jpg", "3.jpg"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PageFileName(c.name, c.page, c.extension), c.expected) << c.name;
}

TEST(PageFileNameTest, AnIncompleteSetSaysWhichPagesWereWritten) {
    struct Case {
        std::vector<int> written, notWritten;
        const char* note;
    };
    // Pages in a row are drawn together: 1, 2, 3, 5 becomes 1-3, 5. A single page takes the
    // singular word, and with nothing written the list is dropped. Each note starts with a space
    // because it is meant to follow other text.
    const Case cases[] = {
        {{}, {1, 2}, " (no page was written)"},
        {{1}, {2}, " (written: page 1; not written: page 2)"},
        {{1, 2, 3, 5}, {6, 7, 9}, " (written: pages 1-3, 5; not written: pages 6-7, 9)"},
    };
    for (const Case& c : cases) EXPECT_EQ(PagesWrittenNote(c.written, c.notWritten), c.note);
}

// The tests below rely on this layout. The line crosses the full width at y 100, so pixel (375,
// 100) is dark; nothing comes near (375, 300), which stays white. The text lies above y 60 and the
// other shapes below it.
PageImage SamplePage() {
    PageImage page;
    page.DrawLine(0, 100, 749, 100, 5);
    page.DrawText(20, 20, "Arial", 20, 1, "Korvel");
    page.DrawBezier(100, 600, 200, 500, 300, 500, 400, 600, 2);
    return page;
}

struct PictureWriter {
    const char* name;
    std::function<void(const PageImage&, const std::string&)> save;
    // Decides how the file is compared: pixel by pixel if true, otherwise by two clear samples.
    bool lossless;
};

const PictureWriter kPictureWriters[] = {
    {"jpeg", SavePageJpeg, false},
    {"bmp", SavePageBmp, true},
    {"png", SavePagePng, true},
};

// GoogleTest builds a new object for each test, so each one starts with an empty folder, which
// QTemporaryDir deletes at the end.
class PageFilesTest : public ::testing::Test {
  protected:
    std::string Path(const QString& name) const { return dir_.filePath(name).toStdString(); }
    // Hidden entries are listed as well, so a temporary file left behind by a writer would show
    // up.
    QStringList Entries() const {
        return QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    QTemporaryDir dir_;
};

TEST_F(PageFilesTest, PicturesReadBackAsThePage) {
    const PageImage page = SamplePage();
    const QImage rendered = RenderPage(page);
    for (const PictureWriter& writer : kPictureWriters) {
        std::string path = Path(QString("page.") + writer.name);
        // An old file of that name is replaced.
        QFile old(QString::fromStdString(path));
        // The file must exist before the save, so that this tests replacing and not just creating.
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old bytes, longer than nothing");
        old.close();

        writer.save(page, path);
        QImage back(QString::fromStdString(path));
        ASSERT_FALSE(back.isNull()) << writer.name;
        EXPECT_EQ(back.size(), QSize(kPageWidth, kPageHeight)) << writer.name;
        if (writer.lossless) {
            // Both sides are brought to one pixel format first, since QImage counts images of
            // different formats as unequal and a grey PNG reads back as one channel.
            EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), rendered) << writer.name;
        } else {
            // JPEG alters pixels slightly, so it is enough that the line stays nearly black and
            // the empty paper nearly white.
            EXPECT_LT(qGray(back.pixel(375, 100)), 40) << writer.name;
            EXPECT_GT(qGray(back.pixel(375, 300)), 215) << writer.name;
        }
    }
}

// A page is all greys and is stored in one channel; a picture with a colour keeps its colours.
TEST_F(PageFilesTest, PngIsGreyExactlyWhenEveryPixelIsGrey) {
    const QImage page = RenderPage(SamplePage());
    QImage coloured = page;
    // Green differs by one in a single pixel, the least a colour can be. Storing this picture as
    // grey would lose it. QImage copies its data on this write, so the page itself stays grey.
    coloured.setPixel(375, 300, qRgb(200, 201, 200));
    const struct {
        const char* name;
        const QImage& image;
        bool grey;
    } cases[] = {{"page", page, true}, {"coloured", coloured, false}};
    for (const auto& c : cases) {
        const std::string path = Path(QString(c.name) + ".png");
        WritePng(c.image, path);
        const QImage back(QString::fromStdString(path));
        EXPECT_EQ(back.format() == QImage::Format_Grayscale8, c.grey) << c.name;
        EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), c.image) << c.name;
        // The resolution must survive too, as a viewer or printer takes the page's size from it.
        EXPECT_EQ(back.dotsPerMeterX(), c.image.dotsPerMeterX()) << c.name;
    }
}

TEST_F(PageFilesTest, JpegIsAPlainJfifFile) {
    std::string path = Path("page.jpg");
    SavePageJpeg(SamplePage(), path);
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("\xff\xd8\xff\xe0")) << "SOI then the JFIF marker";
    // Two marker pairs and a two-byte length come first, so the name starts at byte 6. The length
    // 5 is given explicitly because the name includes its closing zero.
    EXPECT_EQ(bytes.mid(6, 5), QByteArray("JFIF\0", 5));
    EXPECT_TRUE(bytes.endsWith("\xff\xd9"));
}

TEST_F(PageFilesTest, PdfHasOneVectorPagePerStaffPage) {
    const PageImage first = SamplePage();
    PageImage second;
    second.DrawLine(10, 10, 700, 1000, 1);
    std::string path = Path("pages.pdf");
    WritePdf({&first, &second}, path);

    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Latin-1 turns every byte into one character, so the binary parts of the file do not disturb
    // the search.
    QString pdf = QString::fromLatin1(file.readAll());
    EXPECT_TRUE(pdf.startsWith("%PDF-"));
    // The lookahead leaves out the /Pages node, the root of the page tree, which would otherwise
    // be counted as a page.
    EXPECT_EQ(pdf.count(QRegularExpression("/Type\\s*/Page(?!s)")), 2);
    // 750 x 1060 pixels at 96 dpi is 562.5 x 795 points; Qt keeps whole points.
    QRegularExpression box("/MediaBox\\s*\\[\\s*0 0 ([0-9.]+) ([0-9.]+)\\s*\\]");
    int boxes = 0;
    for (const QRegularExpressionMatch& m : box.globalMatch(pdf)) {
        ++boxes;
        EXPECT_NEAR(m.captured(1).toDouble(), 562.5, 0.5);
        EXPECT_NEAR(m.captured(2).toDouble(), 795, 0.5);
    }
    EXPECT_EQ(boxes, 2);
    // Drawn as paths and text, no picture.
    EXPECT_FALSE(pdf.contains("/Subtype /Image"));
}

// Counts the pixels darker than mid-grey. QRect's bottom and right are the last row and column
// inside it, hence the <= in both loops. The area must lie within the image.
int DarkPixels(const QImage& image, const QRect& area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) n += qGray(image.pixel(x, y)) < 128;
    return n;
}

// The browser's view of an SVG page: the picture's lines and the text's glyphs, the glyphs as
// filled paths so that no font is needed.
TEST_F(PageFilesTest, SvgShowsThePageWithTextAsOutlines) {
    const PageImage page = SamplePage();
    const std::string path = Path("page.svg");
    SavePageSvg(page, path);
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray svg = file.readAll();
    // The glyphs are outlines; the words are there once more as characters that show nothing,
    // for a viewer to find and copy.
    EXPECT_GT(svg.count("<text"), 0);
    // Equal counts mean that each text element is an invisible one; a visible one would need its
    // font and be drawn over the outlines.
    EXPECT_EQ(svg.count("<text"), svg.count("fill-opacity=\"0\">"));
    EXPECT_TRUE(svg.contains("viewBox=\"0 0 750 1060\""));

    QSvgRenderer renderer(svg);
    ASSERT_TRUE(renderer.isValid());
    QImage back(kPageWidth, kPageHeight, QImage::Format_RGB32);
    // A new QImage has undefined content, and the SVG is painted over it, so the paper must be
    // made white first.
    back.fill(Qt::white);
    QPainter painter(&back);
    renderer.render(&painter);
    painter.end();
    const QImage rendered = RenderPage(page);
    EXPECT_LT(qGray(back.pixel(375, 100)), 40);
    EXPECT_GT(qGray(back.pixel(375, 300)), 215);
    // The text's band and the rest are counted apart. In one sum, the many dark pixels of the long
    // line could hide that the glyphs are missing.
    for (const QRect& area : {QRect(0, 0, 750, 60), QRect(0, 60, 750, 1000)}) {
        const int want = DarkPixels(rendered, area), got = DarkPixels(back, area);
        EXPECT_GT(want, 50);
        // The two renderers smooth edges differently, so a fifth more or less is allowed: for 500
        // dark pixels, 400 to 600.
        EXPECT_NEAR(got, want, want / 5) << area.y();
    }
}

TEST_F(PageFilesTest, FailedWritesThrowNamingTheFileAndLeaveNoFile) {
    const PageImage page = SamplePage();
    std::vector<std::pair<const char*, std::function<void(const std::string&)>>> writers;
    // The lambdas refer to entries of the static table, not to the loop variable, so they stay
    // valid after the loop.
    for (const PictureWriter& writer : kPictureWriters)
        writers.emplace_back(
            writer.name, [&page, &writer](const std::string& path) { writer.save(page, path); });
    writers.emplace_back("pdf", [&page](const std::string& path) { WritePdf({&page}, path); });
    writers.emplace_back("svg", [&page](const std::string& path) { SavePageSvg(page, path); });

    ASSERT_TRUE(QDir(dir_.path()).mkdir("folder"));
    for (const auto& [name, write] : writers) {
        // A missing folder cannot be created in; a folder cannot be replaced by a file.
        for (const std::string& path : {Path("missing/page.x"), Path("folder")}) {
            try {
                write(path);
                ADD_FAILURE() << name << " wrote " << path;
            } catch (const PageFileError& e) {
                EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
            }
            // The folder made above must be all there is: no half-written page, no temporary file,
            // and the folder itself not replaced.
            EXPECT_EQ(Entries(), QStringList{"folder"}) << name << " " << path;
            EXPECT_TRUE(QDir(dir_.filePath("folder")).isEmpty());
        }
    }
    // A PDF without pages is refused, and before any file is left on disk.
    EXPECT_THROW(WritePdf(std::vector<const PageImage*>{}, Path("none.pdf")), PageFileError);
    EXPECT_EQ(Entries(), QStringList{"folder"});
}

// A disk that fills: files may grow to 512 bytes only, and each writer must say the system's
// reason. (The size limit stands in for a full disk, which a test cannot make.)
TEST_F(PageFilesTest, AFullDiskIsReportedWithTheSystemsReason) {
    const PageImage page = SamplePage();
    QImage coloured = RenderPage(page);
    // One coloured pixel keeps the PNG out of the one-channel form, so both forms meet the full
    // disk.
    coloured.setPixel(375, 300, qRgb(200, 201, 200));
    std::vector<std::pair<const char*, std::function<void(const std::string&)>>> writers;
    for (const PictureWriter& writer : kPictureWriters)
        writers.emplace_back(
            writer.name, [&page, &writer](const std::string& path) { writer.save(page, path); });
    writers.emplace_back("coloured png",
                         [&coloured](const std::string& path) { WritePng(coloured, path); });
    writers.emplace_back("pdf", [&page](const std::string& path) { WritePdf({&page}, path); });

    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default this signal ends the process when a file grows past the limit. Ignored, it lets
    // the write fail with an error that the writer can report.
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit goes down. The hard one stays, so the process is allowed to raise the
    // soft one again afterwards.
    small.rlim_cur = 512;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Results are gathered here and checked once the limit is lifted, because a test report
    // written to a file could run into the limit itself.
    std::vector<std::pair<std::string, std::string>> failures;
    for (const auto& [name, write] : writers) {
        try {
            // All writers use the same path in turn, so each one must clean up after its own
            // failure.
            write(Path("page.x"));
            failures.emplace_back(name, "no error");
        } catch (const PageFileError& e) {
            failures.emplace_back(name, e.what());
        }
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    for (const auto& [name, message] : failures) {
        EXPECT_EQ(message, "Cannot write file " + Path("page.x") + ": File too large") << name;
    }
    EXPECT_EQ(Entries(), QStringList{});
}

// Pages drawn and encoded on several threads make the very files one thread makes, and a
// failure part way is the same failure, leaving no page.
TEST_F(PageFilesTest, PagesMadeOnThreadsAreTheFilesOfOneThread) {
    StaffBook book;
    for (int p = 1; p <= 9; ++p) {
        PageImage page = SamplePage();
        // Slope, width and text vary with the page number, so pages swapped between threads would
        // not compare equal.
        page.DrawLine(10 * p, 200, 700, 200 + 50 * p, p % 4 + 1);
        page.DrawText(30, 900, "Arial", 12, 1, "page " + std::to_string(p));
        book.StaffPages.push_back(page);
    }
    book.PageCount = 9;
    // Out of order on purpose: the files must be named by page number, not by place in the list.
    const std::vector<int> pages{2, 1, 9, 3, 4, 5, 6, 7, 8};
    for (const char* extension : {".png", ".jpg", ".bmp"}) {
        SCOPED_TRACE(extension);
        SavePageFiles(book, pages, Path("one"), extension, {}, 1);
        // The same job with four threads instead of one; the files must match byte for byte.
        SavePageFiles(book, pages, Path("many"), extension, {}, 4);
        for (int p = 1; p <= 9; ++p) {
            QFile one(QString::fromStdString(PageFileName(Path("one"), p, extension)));
            QFile many(QString::fromStdString(PageFileName(Path("many"), p, extension)));
            ASSERT_TRUE(one.open(QIODevice::ReadOnly) && many.open(QIODevice::ReadOnly)) << p;
            EXPECT_EQ(one.readAll(), many.readAll()) << p;
        }
        // A full disk, as a file size limit makes it: the writer stops, the threads with it.
        rlimit old{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
        auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        small.rlim_cur = 512;
        std::vector<std::string> messages;
        for (int threads : {1, 4}) {
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
            try {
                SavePageFiles(book, pages, Path("cut"), extension, {}, threads);
                // Keeps one entry per run, so both indexes below are valid even if nothing was
                // thrown; the text then fails the check.
                messages.push_back("no error");
            } catch (const PageFileError& e) {
                messages.push_back(e.what());
            }
            ::setrlimit(RLIMIT_FSIZE, &old);
        }
        std::signal(SIGXFSZ, oldHandler);
        // Whichever thread fails first, the report must read as it does with one thread.
        EXPECT_EQ(messages[0], messages[1]);
        // Page 2 heads the list and already exceeds 512 bytes, so neither run may claim a finished
        // page or leave that file behind.
        EXPECT_NE(messages[1].find("(no page was written)"), std::string::npos) << messages[1];
        EXPECT_FALSE(
            QFile::exists(QString::fromStdString(PageFileName(Path("cut"), 2, extension))));
    }
}

} // namespace
} // namespace korvel
