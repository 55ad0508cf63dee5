#include "render/PageRenderer.h"

#include "render/FontRegistry.h"
#include "render/TextDecoding.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QRect>

#include <gtest/gtest.h>

namespace korvel {
namespace {

bool Dark(const QImage& image, int x, int y) {
    return qGray(image.pixel(x, y)) < 128;
}

// The smallest rectangle holding every dark pixel inside area.
QRect Ink(const QImage& image, const QRect& area) {
    QRect ink;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (Dark(image, x, y)) ink |= QRect(x, y, 1, 1);
    return ink;
}

TEST(PageRendererTest, ImageIsAWhitePageOfTheRightSize) {
    QImage image = RenderPage(PageImage());
    EXPECT_EQ(image.size(), QSize(kPageWidth, kPageHeight));
    EXPECT_EQ(Ink(image, image.rect()), QRect());
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255));
}

TEST(PageRendererTest, LinesCoverTheRowsOfTheirWidth) {
    struct Case {
        int x1, y1, x2, y2, width;
        QRect ink; // exactly the dark pixels
    };
    const Case cases[] = {
        {50, 300, 700, 300, 1, QRect(QPoint(50, 300), QPoint(700, 300))},
        {50, 400, 700, 400, 3, QRect(QPoint(49, 399), QPoint(701, 401))},
        {120, 500, 120, 900, 1, QRect(QPoint(120, 500), QPoint(120, 900))},
    };
    for (const Case& c : cases) {
        PageImage page;
        page.DrawLine(c.x1, c.y1, c.x2, c.y2, c.width);
        QImage image = RenderPage(page);
        QRect ink = Ink(image, image.rect());
        // Round ends may add a pixel at each end; the rows across are exact.
        EXPECT_NEAR(ink.left(), c.ink.left(), 1) << c.width;
        EXPECT_NEAR(ink.right(), c.ink.right(), 1) << c.width;
        EXPECT_EQ(ink.top(), c.ink.top()) << c.width;
        EXPECT_EQ(ink.bottom(), c.ink.bottom()) << c.width;
        QPoint middle = c.ink.center();
        EXPECT_EQ(image.pixel(middle), qRgb(0, 0, 0));
    }
}

TEST(PageRendererTest, BezierBendsThroughItsMidpoint) {
    PageImage page;
    page.DrawBezier(100, 600, 200, 500, 300, 500, 400, 600, 1);
    QImage image = RenderPage(page);
    // At t = 1/2 the curve is at (250, 525); a straight chord would be at y 600.
    EXPECT_FALSE(Ink(image, QRect(249, 524, 3, 3)).isNull());
    EXPECT_TRUE(Ink(image, QRect(240, 590, 20, 20)).isNull());
    EXPECT_FALSE(Ink(image, QRect(99, 599, 3, 3)).isNull());
    EXPECT_FALSE(Ink(image, QRect(399, 599, 3, 3)).isNull());
}

TEST(PageRendererTest, ArialIsLiberationSansWithA2667PixelEmOnAnyDevice) {
    for (int dpi : {96, 192}) {
        QImage device(10, 10, QImage::Format_RGB32);
        device.setDotsPerMeterX(qRound(dpi / 0.0254));
        device.setDotsPerMeterY(qRound(dpi / 0.0254));
        QFont font = PageFont("Arial", 20, &device);
        QFontInfo info(font);
        EXPECT_TRUE(info.family() == "Arial" || info.family() == "Liberation Sans")
            << info.family().toStdString();
        // Ascent 0.905 em of 26.67 px.
        EXPECT_NEAR(QFontMetricsF(font, &device).ascent(), 24.14, 0.7) << dpi;
    }
}

// Each text drawn as QPainter::drawText draws it, with a font made for it alone.
QImage DrawnOneByOne(const PageImage& page, QImage image, QPointF origin) {
    QPainter painter(&image);
    painter.translate(origin);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setPen(Qt::black);
    for (const DrawOp& op : page.Ops()) {
        const TextOp t = page.TextAt(op);
        if (t.Text.empty()) continue;
        const QFont font = PageFont(std::string(t.Font), t.Size, &image);
        painter.setFont(font);
        painter.drawText(QPointF(t.X, t.Y + QFontMetricsF(font, &image).ascent()),
                         DecodePageText(std::string(t.Text)));
    }
    return image;
}

// Texts are shaped once and replayed as glyph runs; what lands on the picture is what
// drawText draws, at the page's origin and moved by a fraction of a pixel.
TEST(PageRendererTest, ReplayedTextHasThePixelsOfDrawText) {
    FontRegistry music({KORVEL_TEST_DATA "/k1.ttf"});
    ASSERT_TRUE(music.Registered());
    PageImage page;
    page.DrawText(20, 20, "Arial", 25, 238, "P\xf8\xedli\x9a \x9elu\x9dou\xe8k\xfd k\xf9\xf2");
    page.DrawText(20, 80, "Arial", 14, 1, "12");
    page.DrawText(60, 80, "Arial", 14, 1, "12"); // the same text again, from the cache
    page.DrawText(20, 120, "Arial", 10, 1, "tab\there");
    page.DrawText(20, 160, "Arial", 10, 1, "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d abc"); // Hebrew
    page.DrawText(20, 200, "Arial", 10, 1, "");
    for (int x : {20, 57, 91})
        page.DrawText(x, 300, "Korvel", 20, 1, std::string(1, char('a' + x % 26)));
    page.DrawText(20, 400, "Korvel", 20, 1, "=====");
    QImage blank(kPageWidth, kPageHeight, QImage::Format_RGB32);
    blank.setDotsPerMeterX(qRound(kPageDpi / 0.0254));
    blank.setDotsPerMeterY(qRound(kPageDpi / 0.0254));
    blank.fill(Qt::white);
    for (QPointF origin : {QPointF(0, 0), QPointF(13.25, 29.5)}) {
        QImage replayed = blank;
        {
            QPainter painter(&replayed);
            painter.translate(origin);
            DrawPage(painter, page);
        }
        EXPECT_EQ(replayed, DrawnOneByOne(page, blank, origin)) << origin.x();
        EXPECT_NE(replayed, blank);
    }
}

TEST(PageRendererTest, TextHangsFromItsCellTopLeft) {
    PageImage page;
    page.DrawText(100, 200, "Arial", 20, 1, "H");
    page.DrawText(400, 200, "Arial", 20, 238, "\xc8"); // Č
    QImage image = RenderPage(page);

    // Liberation Sans: ascent 0.905 em, cap height 0.688 em, em 26.67 px.
    QRect h = Ink(image, QRect(80, 150, 100, 120));
    ASSERT_FALSE(h.isNull());
    EXPECT_GE(h.left(), 100);
    EXPECT_LE(h.left(), 104);
    EXPECT_NEAR(h.top(), 200 + 24.1 - 18.3, 2);
    EXPECT_NEAR(h.bottom(), 200 + 24.1, 1.5);

    // The caron rises above the capital, as only the decoded letter would have it.
    QRect c = Ink(image, QRect(380, 150, 100, 120));
    ASSERT_FALSE(c.isNull());
    EXPECT_LT(c.top(), h.top() - 2);
    EXPECT_NEAR(c.bottom(), h.bottom(), 2);
}

} // namespace
} // namespace korvel
