// The SVG written directly against the picture export of the same pages: a real song's pages,
// rasterised by librsvg, come out as the PNG does, each glyph outline defined once.
#include "render/FontRegistry.h"
#include "render/PageFiles.h"
#include "support/Chain.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvel {
namespace {

QImage Grey(const QImage& image) {
    return image.convertToFormat(QImage::Format_Grayscale8);
}

QImage Raster(const QString& svg) {
    const QString png = svg + ".png";
    const int status = QProcess::execute(
        "rsvg-convert", {"-w", "750", "-h", "1060", "-b", "white", "-o", png, svg});
    EXPECT_EQ(status, 0) << "rsvg-convert (librsvg2-bin) on " << svg.toStdString();
    return Grey(QImage(png));
}

// The grey of each pixel averaged with its eight neighbours.
int Blurred(const QImage& image, int x, int y) {
    int sum = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int u = std::clamp(x + dx, 0, image.width() - 1);
            const int v = std::clamp(y + dy, 0, image.height() - 1);
            sum += image.constScanLine(v)[u];
        }
    return sum / 9;
}

// Pixels whose blurred grey differs by more than a quarter. The pictures draw lines without
// anti-aliasing and an SVG renderer with it: a line of one pixel on the grid is grey across
// two, which the blur evens out; a glyph or a line a pixel or more out of place is not.
int Differing(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return a.width() * a.height();
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            differing += std::abs(Blurred(a, x, y) - Blurred(b, x, y)) > 64;
    return differing;
}

int Dark(const QImage& image) {
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) dark += image.constScanLine(y)[x] < 128;
    return dark;
}

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class SvgPagesTest : public ::testing::Test {
  protected:
    FontRegistry font_{{KORVEL_TEST_DATA "/k1.ttf"}};
    QTemporaryDir dir_;
};

TEST_F(SvgPagesTest, RealPagesRasterAsThePngExport) {
    ASSERT_TRUE(font_.Registered());
    WorkChain chain;
    const SongSession& s =
        test::RunChain(chain, KORVEL_TEST_DATA "/samples/jam_satie_gymnopedie_no1.mid");
    ASSERT_GE(s.book.StaffPages.size(), 3u);
    for (int page = 1; page <= 2; ++page) {
        const QString svg = dir_.filePath("page.svg"), png = dir_.filePath("page.png");
        SavePageSvg(s.book.StaffPages[size_t(page)], svg.toStdString());
        SavePagePng(s.book.StaffPages[size_t(page)], png.toStdString());
        ASSERT_FALSE(FileBytes(svg).contains("Generated with Qt")) << "written directly";
        const QImage drawn = Raster(svg), picture = Grey(QImage(png));
        ASSERT_EQ(drawn.size(), QSize(750, 1060));
        EXPECT_GT(Dark(picture), 5000);
        EXPECT_LT(Differing(drawn, picture), 20) << "page " << page;
    }
}

// Accented letters are composite glyphs, a letter and its mark placed by the font. The
// pictures hint the text face, which moves a mark by up to a pixel: the glyphs are held to Qt's
// SVG, whose outlines are not hinted either.
TEST_F(SvgPagesTest, CompositeGlyphsRasterAsQtsSvg) {
    ASSERT_TRUE(font_.Registered());
    PageImage page;
    page.DrawText(40, 40, "Arial", 28, 1, "\xc3\x84rger \xc4\x8c\xc3\xa9 \xc5\x98 \xc3\xb6");
    page.DrawText(40, 200, "Korvel", 20, 1, "z,,,,a");
    const QString direct = dir_.filePath("direct.svg"), shaped = dir_.filePath("shaped.svg");
    SavePageSvg(page, direct.toStdString());
    QFile file(shaped);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(*ShapedPageSvg(page));
    file.close();
    const QImage a = Raster(direct), b = Raster(shaped);
    EXPECT_GT(Dark(a), 1000);
    EXPECT_LT(Differing(a, b), 5);
}

TEST_F(SvgPagesTest, EachGlyphIsDefinedOnceAndPlacedWhereverItIsDrawn) {
    ASSERT_TRUE(font_.Registered());
    PageImage page;
    for (int i = 0; i < 40; ++i) page.DrawText(20 + 15 * i, 100 + i % 7, "Korvel", 20, 1, "z");
    page.DrawText(20, 300, "Korvel", 20, 1, "zz");
    page.DrawText(20, 400, "Arial", 12, 1, "Cis Cis");
    const QString path = dir_.filePath("page.svg");
    SavePageSvg(page, path.toStdString());
    const QString svg = QString::fromUtf8(FileBytes(path));

    QStringList defined;
    for (const auto& m : QRegularExpression(" id=\"(\\w+)\"").globalMatch(svg))
        defined << m.captured(1);
    EXPECT_EQ(QSet<QString>(defined.begin(), defined.end()).size(), defined.size()) << "once";
    const auto uses = [&](const QString& id) { return svg.count("xlink:href=\"#" + id + "\""); };
    int glyphs = 0;
    for (const QString& id : defined) {
        EXPECT_GT(uses(id), 0) << id.toStdString() << " is drawn";
        glyphs += id[0] != 't';
    }
    EXPECT_EQ(glyphs, 1 + 3) << "z; C, i, s (a blank has no outline to define)";
    // "z" is defined once, in font units, and drawn 42 times: by its text 40 times, twice by "zz".
    const QRegularExpressionMatch z =
        QRegularExpression("<g id=\"(t\\d+)\"><use xlink:href=\"#(k\\d+)\"[^>]*/></g>").match(svg);
    ASSERT_TRUE(z.hasMatch()) << svg.toStdString();
    EXPECT_EQ(uses(z.captured(1)), 40);
    EXPECT_EQ(uses(z.captured(2)), 1 + 2);
}

// The words of a page are there as characters too, invisible over their outlines, for a viewer
// to find and copy; the music glyphs, letters of no meaning, are not.
TEST_F(SvgPagesTest, WordsAreSearchableCharactersThatShowNothing) {
    ASSERT_TRUE(font_.Registered());
    PageImage page;
    page.DrawText(20, 100, "Korvel", 20, 1, "zq");
    page.DrawText(20, 400, "Arial", 12, 1, "Cis & D<7>");
    page.DrawText(20, 500, "Arial", 12, 238,
                  "\xc8"
                  "es"); // Windows-1250
    const QString path = dir_.filePath("page.svg");
    SavePageSvg(page, path.toStdString());
    const QString svg = QString::fromUtf8(FileBytes(path));
    QStringList words;
    for (const auto& m :
         QRegularExpression("<text [^>]*fill-opacity=\"0\">([^<]*)</text>").globalMatch(svg))
        words << m.captured(1);
    EXPECT_EQ(words, (QStringList{"Cis &amp; D&lt;7&gt;", QString::fromUtf8("\xc4\x8c"
                                                                            "es")}));
    EXPECT_EQ(svg.count("<text"), 2);
}

TEST_F(SvgPagesTest, TextBeyondPlainGlyphsGoesThroughQt) {
    PageImage page;
    page.DrawText(20, 20, "Arial", 20, 1, "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d"); // Hebrew
    const QString path = dir_.filePath("hebrew.svg");
    SavePageSvg(page, path.toStdString());
    const QByteArray svg = FileBytes(path);
    EXPECT_TRUE(svg.contains("Generated with Qt"));
    EXPECT_GT(Dark(Raster(path)), 100) << "drawn";
}

} // namespace
} // namespace korvel
