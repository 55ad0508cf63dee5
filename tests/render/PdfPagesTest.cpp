// The PDF written directly against the PDF Qt writes of the same pages: a real song's pages,
// rasterised by poppler, come out the same, and the direct way is the one taken.
#include "render/FontRegistry.h"
#include "render/PageFiles.h"
#include "support/Chain.h"
#include "util/PageText.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvel {
namespace {

QImage Raster(const QString& pdf, int page) {
    const QString prefix = pdf + "-" + QString::number(page);
    const int status = QProcess::execute("pdftoppm", {"-r", "96", "-gray", "-png", "-singlefile",
                                                      "-f", QString::number(page), "-l",
                                                      QString::number(page), pdf, prefix});
    EXPECT_EQ(status, 0) << "pdftoppm (poppler-utils) on " << pdf.toStdString();
    return QImage(prefix + ".png").convertToFormat(QImage::Format_Grayscale8);
}

// Pixels of the page whose grey differs by more than a third: edges that anti-aliasing puts a
// shade apart stay below it, a glyph or line out of place does not. (Qt rounds the page to
// whole points, a pixel wider.)
int Differing(const QImage& a, const QImage& b) {
    if (b.width() < a.width() || b.height() < a.height()) return a.width() * a.height();
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            differing += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 85;
    return differing;
}

// The characters a viewer finds, in order of their code, not of their place: how it groups
// them into words depends on fractions of a pixel.
QString Sorted(QString text) {
    text.remove(QRegularExpression("\\s"));
    std::sort(text.begin(), text.end());
    return text;
}

QString Characters(const QString& pdf) {
    QProcess p;
    p.start("pdftotext", {pdf, "-"});
    p.waitForFinished();
    return Sorted(QString::fromUtf8(p.readAllStandardOutput()));
}

// The characters a reader should find on the pages: every word's, and of the music glyphs,
// which are drawn with letters of no meaning, only the digits (bar numbers, meters).
QString CharactersMeant(const std::vector<const PageImage*>& pages) {
    QString text;
    for (const PageImage* page : pages)
        for (const DrawOp& op : page->Ops()) {
            if (op.Kind != DrawOp::Kind::Text) continue;
            const TextOp t = page->TextAt(op);
            ForEachPageCharacter(t.Text, [&](char32_t c) {
                if (t.Font != "Korvel" || (c >= '0' && c <= '9')) text += QString::fromUcs4(&c, 1);
            });
        }
    return Sorted(text);
}

TEST(PdfPagesTest, DirectPdfRastersAsQtsPdfOfTheSamePages) {
    FontRegistry font({KORVEL_TEST_DATA "/k1.ttf"});
    ASSERT_TRUE(font.Registered());
    WorkChain chain;
    const SongSession& s =
        test::RunChain(chain, KORVEL_TEST_DATA "/samples/jam_satie_gymnopedie_no1.mid");
    ASSERT_GE(s.book.StaffPages.size(), 3u);
    const std::vector<const PageImage*> pages = {&s.book.StaffPages[1], &s.book.StaffPages[2]};

    QTemporaryDir dir;
    const QString direct = dir.filePath("direct.pdf"), shaped = dir.filePath("shaped.pdf");
    WritePdf(pages, direct.toStdString());
    WriteShapedPdf(pages, shaped.toStdString());
    QFile file(direct);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("/Producer (Korvel)")) << "written directly";

    for (int page = 1; page <= 2; ++page) {
        const QImage a = Raster(direct, page), b = Raster(shaped, page);
        ASSERT_EQ(a.size(), QSize(750, 1060));
        // A text one pixel off moves thousands of pixels; a long title a fraction of a pixel
        // off, a few hundred.
        EXPECT_LT(Differing(a, b), 50) << "page " << page;
    }
    const QString characters = Characters(direct);
    EXPECT_EQ(characters, CharactersMeant(pages)) << "the text to search and copy";
    EXPECT_GT(characters.size(), 100);
}

TEST(PdfPagesTest, TextBeyondPlainGlyphsGoesThroughQt) {
    PageImage page;
    page.DrawText(20, 20, "Arial", 20, 1, "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d"); // Hebrew
    QTemporaryDir dir;
    const QString path = dir.filePath("hebrew.pdf");
    WritePdf({&page}, path.toStdString());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    EXPECT_FALSE(bytes.contains("/Producer (Korvel)"));
}

} // namespace
} // namespace korvel
