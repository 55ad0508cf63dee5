#include "render/PageRenderer.h"

#include "render/TextDecoding.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QTextLayout>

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

void DrawBezierOp(QPainter& painter, const BezierOp& op) {
    QPainterPath path(QPointF(op.X0, op.Y0));
    path.cubicTo(QPointF(op.X1, op.Y1), QPointF(op.X2, op.Y2), QPointF(op.X3, op.Y3));
    painter.setPen(PagePen(op.Width));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

// Text that one line of a QTextLayout lays out exactly as QPainter::drawText does: no
// control characters (tabs, line breaks) and nothing that bidi reordering could move.
bool LaysOutAsOneRun(const QString& text) {
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() >= 0x0590) return false;
    return true;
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

PageTexts::Style& PageTexts::StyleOf(const TextStyle& key) {
    for (const auto& style : styles_)
        if (style->key == key) return *style;
    auto style = std::make_unique<Style>();
    style->key = key;
    style->font = PageFont(key.Font, key.Size, device_);
    style->ascent = QFontMetricsF(style->font, device_).ascent();
    styles_.push_back(std::move(style));
    return *styles_.back();
}

void PageTexts::BeginPage(const PageImage& page) {
    pageStyles_.clear();
    for (const TextStyle& style : page.Styles()) pageStyles_.push_back(&StyleOf(style));
}

void PageTexts::Shape(const Style& style, Shaped& shaped) const {
    shaped.shaped = true;
    QTextLayout layout(shaped.text, style.font, device_);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    const double baseline = line.ascent();
    for (QGlyphRun run : layout.glyphRuns()) {
        QList<QPointF> positions = run.positions();
        for (QPointF& p : positions) p.ry() -= baseline;
        run.setPositions(positions);
        shaped.runs.push_back(run);
    }
}

void PageTexts::Draw(QPainter& painter, const PageImage& page, const TextRef& op) {
    if (op.Length == 0) return;
    Style& style = *pageStyles_[op.Style];
    const std::string_view bytes = page.TextOf(op);
    auto found = style.texts.find(bytes);
    if (found == style.texts.end()) {
        Shaped text;
        text.text = DecodePageText(std::string(bytes));
        text.asRuns = LaysOutAsOneRun(text.text);
        found = style.texts.emplace(std::string(bytes), std::move(text)).first;
    }
    Shaped& text = found->second;
    const QPointF baseline(op.X, op.Y + style.ascent);
    if (outlines_) {
        QPainterPath path;
        path.addText(baseline, style.font, text.text);
        // The music font's glyphs overlap their own contours (a stem over its head).
        path.setFillRule(Qt::WindingFill);
        painter.fillPath(path, Qt::black);
        return;
    }
    // Scaled (printing), glyphs drawn from runs come out a fraction of a pixel apart from
    // drawText's, so scaled pages keep to drawText, with the fonts made once.
    if (!text.asRuns || painter.transform().type() > QTransform::TxTranslate) {
        painter.setFont(style.font);
        painter.drawText(baseline, text.text);
        return;
    }
    if (!text.shaped) Shape(style, text);
    for (const QGlyphRun& run : text.runs) painter.drawGlyphRun(baseline, run);
}

void DrawPage(QPainter& painter, const PageImage& page) {
    PageTexts texts(painter.device());
    DrawPage(painter, page, texts);
}

void DrawPage(QPainter& painter, const PageImage& page, PageTexts& texts) {
    painter.save();
    // Aliased lines, as the pages were designed: a one-pixel staff line stays one black row.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setPen(QPen(Qt::black));
    texts.BeginPage(page);
    for (const DrawOp& op : page.Ops()) {
        switch (op.Kind) {
        case DrawOp::Kind::Text:
            painter.setPen(QPen(Qt::black));
            texts.Draw(painter, page, op.Text);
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
    return RenderPage(page, 1.0);
}

namespace {

#if defined(__x86_64__)
__attribute__((target("avx"))) void ZeroUpperHalves() {
    __builtin_ia32_vzeroupper();
}
#endif

// Qt's drawing can leave the upper halves of the AVX registers in use, and then every SSE
// instruction after it pays on many x86 cores: zlib's deflate of a page took 2.7 times as long
// as in a program of its own. Cleared once the page is drawn, before it is compressed.
void ClearUpperAvxHalves() {
#if defined(__x86_64__)
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx) ZeroUpperHalves();
#endif
}

} // namespace

QImage RenderPage(const PageImage& page, double scale) {
    QImage image(qRound(kPageWidth * scale), qRound(kPageHeight * scale), QImage::Format_RGB32);
    // 96 dpi whatever the screen says, so saved files carry the page's own resolution.
    image.setDotsPerMeterX(qRound(kPageDpi * scale / 0.0254));
    image.setDotsPerMeterY(qRound(kPageDpi * scale / 0.0254));
    image.fill(Qt::white);
    QPainter painter(&image);
    if (scale != 1.0) painter.scale(scale, scale);
    DrawPage(painter, page);
    painter.end();
    ClearUpperAvxHalves();
    return image;
}

} // namespace korvel
