#include "render/PageRenderer.h"

#include "render/TextDecoding.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <mutex>

namespace korvel {

namespace {

void AddFontSubstitutions() {
    static std::once_flag once;
    // Fontconfig usually aliases Arial already; saying it here keeps the page metrics even on
    // a machine whose fontconfig setup does not.
    std::call_once(once, [] { QFont::insertSubstitutions("Arial", {"Liberation Sans", "Arimo"}); });
}

QPen PagePen(int width) {
    // A Windows pen of width 0 is still one pixel wide; wider pens have round ends.
    QPen pen(Qt::black, width < 1 ? 1 : width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    return pen;
}

void DrawTextOp(QPainter& painter, const TextOp& op) {
    if (op.Text.empty()) return;
    QFont font = PageFont(op.Font, op.Size, painter.device());
    painter.setFont(font);
    QFontMetricsF metrics(font, painter.device());
    painter.drawText(QPointF(op.X, op.Y + metrics.ascent()), DecodePageText(op.Text, op.Charset));
}

void DrawBezierOp(QPainter& painter, const BezierOp& op) {
    QPainterPath path(QPointF(op.X0, op.Y0));
    path.cubicTo(QPointF(op.X1, op.Y1), QPointF(op.X2, op.Y2), QPointF(op.X3, op.Y3));
    painter.setPen(PagePen(op.Width));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

} // namespace

QFont PageFont(const std::string& face, int size, const QPaintDevice* device) {
    AddFontSubstitutions();
    QFont font(QString::fromStdString(face));
    double dpi = device ? device->logicalDpiY() : kPageDpi;
    if (dpi <= 0) dpi = kPageDpi;
    // Points are resolved against the device's resolution; scale them so the em comes out
    // in page pixels.
    font.setPointSizeF(size > 0 ? size * kPageDpi / dpi : 1.0);
    // Windows' TextOut does not kern, and the music font's placement assumes plain advances.
    font.setKerning(false);
    // The music font's outlines are placed to the tenth of a pixel; hinting would move staff
    // lines and heads by up to a pixel.
    if (face == "Korvel") font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

void DrawPage(QPainter& painter, const PageImage& page) {
    painter.save();
    // Aliased lines, as the pages were designed: a one-pixel staff line stays one black row.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setPen(QPen(Qt::black));
    for (const DrawOp& op : page.Ops()) {
        switch (op.Kind) {
        case DrawOp::Kind::Text:
            painter.setPen(QPen(Qt::black));
            DrawTextOp(painter, op.Text);
            break;
        case DrawOp::Kind::Line:
            painter.setPen(PagePen(op.Line.Width));
            painter.drawLine(op.Line.X1, op.Line.Y1, op.Line.X2, op.Line.Y2);
            break;
        case DrawOp::Kind::Bezier:
            DrawBezierOp(painter, op.Bezier);
            break;
        }
    }
    painter.restore();
}

QImage RenderPage(const PageImage& page) {
    QImage image(kPageWidth, kPageHeight, QImage::Format_RGB32);
    // 96 dpi whatever the screen says, so saved files carry the page's own resolution.
    image.setDotsPerMeterX(qRound(kPageDpi / 0.0254));
    image.setDotsPerMeterY(qRound(kPageDpi / 0.0254));
    image.fill(Qt::white);
    QPainter painter(&image);
    DrawPage(painter, page);
    painter.end();
    return image;
}

} // namespace korvel
