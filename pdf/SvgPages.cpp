#include "pdf/SvgPages.h"

#include "pdf/Out.h"
#include "util/KUtils.h"
#include "util/PageText.h"

#include <map>
#include <sstream>
#include <unordered_map>

namespace korvel::pdf {

namespace {

// The marks of the faces' glyph names: "k12" is glyph 12 of "Korvel".
constexpr char kGlyphMark[kFaces] = {'k', 'a'};

// The number of a text left out: a page not taken.
constexpr size_t kNoText = SIZE_MAX;

// The face whose texts are words (titles, names, the analysis), which a reader searches and
// copies; the music face's are glyphs that mean nothing as characters.
constexpr int kWordFace = 1;

// The characters of a page text as XML character data.
std::string XmlCharacters(std::string_view bytes) {
    std::string out;
    ForEachPageCharacter(bytes, [&](char32_t c) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                 (c >= 0xE000 && c <= 0xFFFD) || c >= 0x10000)
            AppendUtf8(out, c);
    });
    return out;
}

Out& operator<<(Out& out, const TrueTypeFont::Point& p) {
    return out << p.x << ' ' << p.y;
}

TrueTypeFont::Point Halfway(const TrueTypeFont::Point& a, const TrueTypeFont::Point& b) {
    return {(a.x + b.x) / 2, (a.y + b.y) / 2, true};
}

// A closed contour as path data: straight between points on the curve, a quadratic Bézier
// through each point off it.
void ContourPath(Out& out, const TrueTypeFont::Contour& contour) {
    const size_t n = contour.size();
    size_t first = 0;
    while (first < n && !contour[first].onCurve) ++first;
    // With no point on the curve, it starts halfway between the last point and the first.
    const bool allOff = first == n;
    const TrueTypeFont::Point start = allOff ? Halfway(contour[n - 1], contour[0]) : contour[first];
    out << 'M' << start;
    const TrueTypeFont::Point* control = nullptr;
    for (size_t i = allOff ? 0 : 1; i < n; ++i) {
        const TrueTypeFont::Point& p = contour[(first + i) % n];
        if (p.onCurve) {
            if (control)
                out << 'Q' << *control << ' ' << p;
            else
                out << 'L' << p;
            control = nullptr;
            continue;
        }
        if (control) out << 'Q' << *control << ' ' << Halfway(*control, p);
        control = &p;
    }
    if (control) out << 'Q' << *control << ' ' << start;
    out << 'Z';
}

} // namespace

// One page's file: the outlines of its glyphs and its texts defined first, then each text
// placed by its cell's top-left corner, then the lines and curves, a path for each width.
// Everything is black on white, so drawing the texts before the lines changes no pixel.
class SvgPage {
  public:
    SvgPage(SvgPages& pages, const PageImage& page, std::ostream& file)
        : pages_(pages), page_(page), out_(file) {
        for (int f = 0; f < kFaces; ++f)
            if (const TrueTypeFont* font = pages_.faces_.Font(f))
                used_[f].assign(font->GlyphCount(), false);
    }

    void Write() {
        FindTexts();
        out_ << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             << "<svg xmlns=\"http://www.w3.org/2000/svg\" "
                "xmlns:xlink=\"http://www.w3.org/1999/xlink\" version=\"1.1\" "
                "width=\"198.438mm\" height=\"280.458mm\" viewBox=\"0 0 "
             << kPageWidth << ' ' << kPageHeight << "\">\n<title>Korvel page</title>\n<defs>\n";
        WriteGlyphs();
        for (size_t t = 0; t < keys_.size(); ++t)
            out_ << "<g id=\"t" << t << "\">" << pages_.Glyphs(keys_[t], texts_[t]) << "</g>\n";
        out_ << "</defs>\n<rect width=\"" << kPageWidth << "\" height=\"" << kPageHeight
             << "\" fill=\"#fff\"/>\n";
        WriteOps();
        out_ << "</svg>\n";
        out_.Flush();
    }

  private:
    // The texts drawn, in the order first drawn, each defined once as "t" and its number.
    void FindTexts() {
        for (const DrawOp& op : page_.Ops()) {
            if (op.Kind != DrawOp::Kind::Text || op.Text.Length == 0) continue;
            const TextOp text = page_.TextAt(op);
            std::optional<PlacedText> placed = pages_.faces_.Place(text);
            if (!placed) {
                textOf_.push_back(kNoText);
                continue;
            }
            std::string key = char('0' + placed->face) + std::to_string(placed->px) + ' ';
            key.append(text.Text);
            const auto [at, added] = numbers_.try_emplace(key, texts_.size());
            textOf_.push_back(at->second);
            if (!added) continue;
            placed->baseline -= text.Y; // from the cell's top
            texts_.push_back(*placed);
            keys_.push_back(std::move(key));
            words_.push_back(placed->face == kWordFace ? XmlCharacters(text.Text) : "");
            for (uint16_t glyph : placed->text->glyphs) used_[placed->face][glyph] = true;
        }
    }

    void WriteGlyphs() {
        for (int f = 0; f < kFaces; ++f)
            for (size_t g = 0; g < used_[f].size(); ++g) {
                if (!used_[f][g]) continue;
                const std::string& outline = pages_.Outline(f, uint16_t(g));
                if (!outline.empty())
                    out_ << "<path id=\"" << kGlyphMark[f] << g << "\" d=\"" << outline << "\"/>\n";
            }
    }

    void WriteOps() {
        std::map<int, Out> paths; // path data by pen width
        size_t text = 0;
        for (const DrawOp& op : page_.Ops()) {
            if (op.Kind == DrawOp::Kind::Text) {
                if (op.Text.Length == 0 || textOf_[text++] == kNoText) continue;
                const size_t t = textOf_[text - 1];
                out_ << "<use xlink:href=\"#t" << t << "\" x=\"" << op.Text.X << "\" y=\""
                     << op.Text.Y << "\"/>\n";
                WriteWords(t, op.Text.X, op.Text.Y);
                continue;
            }
            // A pen of width 0 is still one pixel wide.
            const int w =
                std::max(1, op.Kind == DrawOp::Kind::Line ? op.Line.Width : op.Bezier.Width);
            Out& d = paths[w];
            if (op.Kind == DrawOp::Kind::Line) {
                const LineOp& l = op.Line;
                d << 'M' << l.X1 << ' ' << l.Y1 << 'L' << l.X2 << ' ' << l.Y2;
            } else {
                const BezierOp& b = op.Bezier;
                d << 'M' << b.X0 << ' ' << b.Y0 << 'C' << b.X1 << ' ' << b.Y1 << ' ' << b.X2 << ' '
                  << b.Y2 << ' ' << b.X3 << ' ' << b.Y3;
            }
        }
        if (paths.empty()) return;
        out_ << "<g fill=\"none\" stroke=\"#000\" stroke-linecap=\"round\" "
                "stroke-linejoin=\"round\">\n";
        for (auto& [width, d] : paths)
            out_ << "<path stroke-width=\"" << width << "\" d=\"" << d.Text() << "\"/>\n";
        out_ << "</g>\n";
    }

    // The words of a text once more, as characters over its outlines that show nothing, so that
    // a viewer finds and copies them.
    void WriteWords(size_t t, int x, int y) {
        if (words_[t].empty()) return;
        out_ << "<text x=\"" << x << "\" y=\"" << y + texts_[t].baseline
             << "\" font-family=\"Arial\" font-size=\"" << texts_[t].px << "\" fill-opacity=\"0\">"
             << words_[t] << "</text>\n";
    }

    SvgPages& pages_;
    const PageImage& page_;
    Out out_;
    std::vector<bool> used_[kFaces];
    std::vector<PlacedText> texts_;                   // baselines from the cell's top
    std::vector<std::string> keys_;                   // of each text in texts_
    std::vector<std::string> words_;                  // its characters, for the word face
    std::unordered_map<std::string, size_t> numbers_; // by face, size and bytes
    std::vector<size_t> textOf_;                      // the number of each text drawn
};

const std::string& SvgPages::Outline(int face, uint16_t glyph) {
    const auto [at, added] = outlines_.try_emplace(uint32_t(face) << 16 | glyph);
    if (added) {
        Out d;
        for (const TrueTypeFont::Contour& contour : faces_.Font(face)->Contours(glyph))
            ContourPath(d, contour);
        at->second = std::move(d.Text());
    }
    return at->second;
}

// Glyph after glyph by their advances at the text's size, as the PDF's widths place them.
const std::string& SvgPages::Glyphs(const std::string& key, const PlacedText& text) {
    // A long song draws ever new texts (bar numbers, chords): the kept ones are let go at a
    // bound, so memory does not grow with the pages written.
    constexpr size_t kKeptBytes = 4 << 20;
    if (keptBytes_ > kKeptBytes && !texts_.count(key)) {
        texts_.clear();
        keptBytes_ = 0;
    }
    const auto [at, added] = texts_.try_emplace(key);
    if (!added) return at->second;
    const TrueTypeFont& font = *faces_.Font(text.face);
    const PixelSize pixels(text.px, font.UnitsPerEm());
    const double scale = double(text.px) / font.UnitsPerEm();
    Out uses;
    int64_t x = 0; // 26.6
    for (uint16_t glyph : text.text->glyphs) {
        if (!Outline(text.face, glyph).empty())
            uses << "<use xlink:href=\"#" << kGlyphMark[text.face] << int(glyph)
                 << "\" transform=\"matrix(" << scale << " 0 0 " << -scale << ' ' << x / 64.0 << ' '
                 << text.baseline << ")\"/>";
        x += pixels.Advance(font.Advance(glyph));
    }
    keptBytes_ += key.size() + uses.Text().size();
    return at->second = std::move(uses.Text());
}

bool SvgPages::Takes(const PageImage& page) {
    for (const DrawOp& op : page.Ops())
        if (op.Kind == DrawOp::Kind::Text && op.Text.Length > 0 && !faces_.Place(page.TextAt(op)))
            return false;
    return true;
}

void SvgPages::Write(const PageImage& page, std::ostream& file) {
    SvgPage(*this, page, file).Write();
}

std::optional<std::string> SvgOfPage(const PageImage& page, const PageFonts& fonts) {
    SvgPages pages(fonts);
    if (!pages.Takes(page)) return std::nullopt;
    std::ostringstream bytes;
    pages.Write(page, bytes);
    return std::move(bytes).str();
}

std::optional<std::string> WriteSvgFile(SvgPages& pages, const PageImage& page,
                                        const std::string& path, FileSync sync) {
    if (!pages.Takes(page)) return std::nullopt;
    const std::string reason = ReplaceFileWith(
        path, [&](std::ostream& file) { pages.Write(page, file); }, sync);
    return reason.empty() ? "" : "Cannot write file " + path + ": " + reason;
}

} // namespace korvel::pdf
