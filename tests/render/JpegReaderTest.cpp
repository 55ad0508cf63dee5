/*
 * Tests the JPEG reader against files from the program's own writer, against two pictures shipped
 * as data, and against damaged bytes. Synthetic colour blocks are written, read back and compared
 * by their mean difference, since JPEG does not keep exact pixels. For the damaged cases one good
 * file is cut short or given a false size in its header. A failure must give a null image together
 * with a message.
 */
#include "render/JpegReader.h"

#include "render/PageFiles.h"

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace korvel {
namespace {

// Flat colour blocks split on 16-pixel block edges (none where a side is too short): JPEG
// keeps such areas close, so the read-back can be compared.
int BlockSplit(int side) {
    // Integer division rounds half the side down to a multiple of 16: 48 gives 24 / 16 * 16 = 16,
    // and 64 gives 32. A side of 3 gives 0, so the whole side becomes one block.
    const int split = side / 2 / 16 * 16;
    return split > 0 ? split : side;
}

QImage Blocks(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    // Where a side is not split, w or h equals the full side and the rectangles beyond it are
    // empty.
    const int w = BlockSplit(width), h = BlockSplit(height);
    painter.fillRect(0, 0, w, h, QColor(200, 30, 30));
    painter.fillRect(w, 0, width - w, h, QColor(30, 160, 40));
    painter.fillRect(0, h, w, height - h, QColor(20, 40, 180));
    painter.fillRect(w, h, width - w, height - h, QColor(240, 240, 240));
    return image;
}

// Average difference per colour channel, on a scale of 0 to 255. Both images must have the same
// size, as the loops run over the first one's; three bytes a pixel are compared, without the
// padding at the end of a row.
double MeanDifference(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB888);
    const QImage y = b.convertToFormat(QImage::Format_RGB888);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int i = 0; i < x.width() * 3; ++i)
            sum += std::abs(int(x.constScanLine(row)[i]) - int(y.constScanLine(row)[i]));
    return sum / (double(x.width()) * x.height() * 3);
}

QByteArray JpegBytes(const QImage& image) {
    // WriteJpeg wants a path, so the picture takes a detour through a folder that is deleted on
    // return, after the bytes have been read.
    QTemporaryDir dir;
    const std::string path = dir.filePath("p.jpg").toStdString();
    WriteJpeg(image, path);
    QFile file(QString::fromStdString(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// The same file with the frame header claiming another size.
QByteArray WithFrameSize(QByteArray bytes, int width, int height) {
    // After the two marker bytes come two of length and one of precision, then height and width,
    // high byte first. A height of 4000 is stored as 0x0F, 0xA0 at offsets 5 and 6.
    const qsizetype sof = bytes.indexOf(QByteArray("\xff\xc0", 2));
    EXPECT_GT(sof, 0);
    bytes[sof + 5] = char(height >> 8);
    bytes[sof + 6] = char(height);
    bytes[sof + 7] = char(width >> 8);
    bytes[sof + 8] = char(width);
    return bytes;
}

TEST(JpegReaderTest, ReadsBackWhatWriteJpegWrote) {
    // Besides a common size, the longest side allowed is tried in both directions.
    const QSize sizes[] = {{64, 48}, {kMaxJpegSide, 2}, {3, kMaxJpegSide}};
    QTemporaryDir dir;
    for (const QSize size : sizes) {
        const QImage original = Blocks(size.width(), size.height());
        const std::string path = dir.filePath("back.jpg").toStdString();
        WriteJpeg(original, path);
        std::string error;
        const QImage back = ReadJpeg(path, &error);
        ASSERT_FALSE(back.isNull()) << error;
        EXPECT_EQ(back.size(), size);
        EXPECT_LT(MeanDifference(original, back), 4.0) << size.width() << "x" << size.height();
    }
}

TEST(JpegReaderTest, DataPicturesDecodeAtTheirSizes) {
    const struct {
        const char* name;
        QSize size;
    } pictures[] = {{"splash.jpg", {300, 245}}, {"about.jpg", {278, 80}}};
    for (const auto& picture : pictures) {
        std::string error;
        const QImage image = ReadJpeg(std::string(KORVEL_TEST_DATA) + "/" + picture.name, &error);
        // A failed read gives a null image of size 0 x 0, so this one check covers failure too and
        // prints the reason.
        EXPECT_EQ(image.size(), picture.size) << picture.name << ": " << error;
    }
}

TEST(JpegReaderTest, BrokenBytesFailCleanly) {
    const QByteArray good = JpegBytes(Blocks(64, 48));
    const struct {
        const char* name;
        QByteArray bytes;
        const char* inError; // a part of the message, or "" for any
    } cases[] = {
        {"empty", {}, ""},
        {"garbage", "not a picture, only words", ""},
        {"start marker only", good.left(2), ""},
        {"cut in the header", good.left(100), ""},
        {"cut in the scan", good.left(good.size() * 2 / 3), ""},
        {"end marker missing", good.left(good.size() - 2), ""},
        {"side too long", WithFrameSize(good, kMaxJpegSide + 1, 8), "too large"},
        {"huge header", WithFrameSize(good, 60000, 60000), "too large"},
        {"too many pixels", WithFrameSize(good, 16000, 16000), "too large"},
        {"size claims more rows", WithFrameSize(good, 64, 4000), ""},
    };
    for (const auto& c : cases) {
        std::string error;
        const QImage image = ReadJpegBytes(c.bytes, &error);
        // Even a file that lacks just its end marker, or has fewer rows than its header claims,
        // must give no image at all rather than a partly filled one.
        EXPECT_TRUE(image.isNull()) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_NE(error.find(c.inError), std::string::npos) << c.name << ": " << error;
    }
}

TEST(JpegReaderTest, UnreadableFilesFailWithTheirName) {
    QTemporaryDir dir;
    // The second path is the folder itself, which exists but cannot be read as a file.
    const std::string paths[] = {dir.filePath("missing.jpg").toStdString(),
                                 dir.path().toStdString()};
    for (const std::string& path : paths) {
        std::string error;
        EXPECT_TRUE(ReadJpeg(path, &error).isNull()) << path;
        EXPECT_NE(error.find(path), std::string::npos) << error;
    }
}

} // namespace
} // namespace korvel
