#include "pdf/PdfDocument.h"

#include "pdf/Out.h"
#include "util/KUtils.h"

#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <sstream>

namespace korvel::pdf {

namespace {

// The face of the music glyphs, "Korvel".
constexpr int kMusicFace = 0;

// One PDF unit is 1/72 inch and a page pixel 1/96.
constexpr double kUnitsPerPixel = 72.0 / 96.0;

// The file was given up on: a text needs a shaper.
struct NotPlain {};

std::string Deflate(const std::string& bytes, int level) {
    uLongf size = compressBound(uLong(bytes.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(bytes.data()), uLong(bytes.size()), level) != Z_OK)
        throw std::bad_alloc(); // the only failure with a large enough buffer
    out.resize(size);
    return out;
}

void Hex4(Out& out, uint32_t v) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4) out << kDigits[v >> shift & 0xF];
}

// What the pages use of a face.
struct Face {
    std::vector<bool> used;
    std::vector<char32_t> unicode; // what each used glyph stands for
    bool anyUsed = false;
};

// A face at one pixel size: a font resource of its own, whose widths are the advances the
// screen uses at that size.
struct SizedFace {
    int face;
    int px;
    std::vector<bool> used;
};

class Document {
  public:
    Document(const PageFonts& fonts, size_t pages, std::ostream& file)
        : pages_(pages), out_(file), fonts_(fonts) {
        for (int f = 0; f < kFaces; ++f)
            if (const TrueTypeFont* font = fonts_.Font(f)) {
                faces_[f].used.assign(font->GlyphCount(), false);
                faces_[f].unicode.assign(font->GlyphCount(), 0);
            }
        offsets_.assign(size_t(PageObject(pages)), 0);
        out_ << "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    }

    bool AddPage(const PageImage* page);
    void Finish();

  private:
    // Objects: 1 catalog, 2 page tree, 3 resources, 4 document information, then a page and
    // its contents for each page, then three for each face used (descriptor, outlines,
    // character map) and two for each of its sizes.
    static constexpr int kResources = 3, kInfo = 4;
    static int PageObject(size_t page) { return 5 + 2 * int(page); }

    void BeginObject(int number) {
        if (offsets_.size() <= size_t(number)) offsets_.resize(size_t(number) + 1, 0);
        offsets_[size_t(number)] = out_.Size();
        out_ << number << " 0 obj\n";
    }
    void Stream(int number, const std::string& bytes, std::string_view extra = {});
    void UseGlyphs(const PlacedText& text, size_t size);
    size_t SizeOf(int face, int px);
    bool PageContents(const PageImage& page, Out& c);
    void WriteFace(int face, int first);
    void WriteSize(const SizedFace& size, int first, int faceObjects);
    std::string FontName(int face) const;

    size_t pages_;
    size_t added_ = 0;
    Out out_;
    std::vector<size_t> offsets_;
    PageFaces fonts_;
    Face faces_[kFaces];
    std::vector<SizedFace> sizes_; // resource /Fi is sizes_[i]
};

void Document::Stream(int number, const std::string& bytes, std::string_view extra) {
    const std::string packed = Deflate(bytes, Z_DEFAULT_COMPRESSION);
    BeginObject(number);
    out_ << "<< /Length " << packed.size() << " /Filter /FlateDecode" << extra << " >>\nstream\n"
         << packed << "\nendstream\nendobj\n";
}

// Marks the glyphs for the face's subset and the size's widths; a glyph stands for the first
// character drawn with it.
void Document::UseGlyphs(const PlacedText& text, size_t size) {
    Face& f = faces_[text.face];
    for (size_t i = 0; i < text.text->glyphs.size(); ++i) {
        const uint16_t glyph = text.text->glyphs[i];
        if (!f.used[glyph]) f.unicode[glyph] = text.text->characters[i];
        f.used[glyph] = f.anyUsed = true;
        sizes_[size].used[glyph] = true;
    }
}

size_t Document::SizeOf(int face, int px) {
    for (size_t i = 0; i < sizes_.size(); ++i)
        if (sizes_[i].face == face && sizes_[i].px == px) return i;
    sizes_.push_back({face, px, std::vector<bool>(fonts_.Font(face)->GlyphCount(), false)});
    return sizes_.size() - 1;
}

// The page in PDF operators, drawn as the screen draws it: pixel coordinates from the top
// left, black, round pen ends, text placed by its cell's top-left corner.
bool Document::PageContents(const PageImage& page, Out& c) {
    c << kUnitsPerPixel << " 0 0 " << -kUnitsPerPixel << " 0 " << kPageHeight * kUnitsPerPixel
      << " cm 1 J 1 j 0 g 0 G\n";
    bool inText = false;
    int width = -1;
    size_t current = SIZE_MAX;
    for (const DrawOp& op : page.Ops()) {
        if (op.Kind == DrawOp::Kind::Text) {
            const TextOp text = page.TextAt(op);
            if (text.Text.empty()) continue;
            const std::optional<PlacedText> placed = fonts_.Place(text);
            if (!placed) return false;
            if (!inText) c << "BT\n";
            inText = true;
            const size_t size = SizeOf(placed->face, placed->px);
            if (size != current) c << "/F" << size << ' ' << placed->px << " Tf\n";
            current = size;
            UseGlyphs(*placed, size);
            c << "1 0 0 -1 " << text.X << ' ' << placed->baseline << " Tm <";
            for (uint16_t glyph : placed->text->glyphs) Hex4(c, glyph);
            c << "> Tj\n";
            continue;
        }
        if (inText) c << "ET\n";
        inText = false;
        const int w = std::max(1, op.Kind == DrawOp::Kind::Line ? op.Line.Width : op.Bezier.Width);
        if (w != width) c << w << " w\n";
        width = w;
        if (op.Kind == DrawOp::Kind::Line) {
            const LineOp& l = op.Line;
            c << l.X1 << ' ' << l.Y1 << " m " << l.X2 << ' ' << l.Y2 << " l S\n";
        } else {
            const BezierOp& b = op.Bezier;
            c << b.X0 << ' ' << b.Y0 << " m " << b.X1 << ' ' << b.Y1 << ' ' << b.X2 << ' ' << b.Y2
              << ' ' << b.X3 << ' ' << b.Y3 << " c S\n";
        }
    }
    if (inText) c << "ET\n";
    return true;
}

bool Document::AddPage(const PageImage* page) {
    Out contents;
    if (page && !PageContents(*page, contents)) return false;
    const size_t index = added_++;
    BeginObject(PageObject(index));
    out_ << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " << kPageWidth * kUnitsPerPixel << ' '
         << kPageHeight * kUnitsPerPixel << "] /Resources " << kResources << " 0 R /Contents "
         << PageObject(index) + 1 << " 0 R >>\nendobj\n";
    Stream(PageObject(index) + 1, contents.Text());
    return true;
}

// The subset's name: six capitals that mark it, the same for the same glyphs, and the face.
std::string Document::FontName(int face) const {
    uint32_t hash = 2166136261u + uint32_t(face);
    for (size_t g = 0; g < faces_[face].used.size(); ++g)
        if (faces_[face].used[g]) hash = (hash ^ uint32_t(g)) * 16777619u;
    std::string tag;
    for (int i = 0; i < 6; ++i, hash /= 26) tag += char('A' + hash % 26);
    return tag + '+' + fonts_.Font(face)->Name();
}

// Whether a glyph drawn for character c stands for it: every word face's does, and the music
// face's digits (bar numbers, meters); its other glyphs are signs drawn with letters that would
// copy as nonsense ("qQ ,,,,"), so they stand for nothing.
bool Means(int face, char32_t c) {
    return face != kMusicFace || (c >= '0' && c <= '9');
}

// What the Type 0 fonts of a face share: its descriptor, the subset of its outlines, and
// what its glyphs stand for, so that text can be searched and copied.
void Document::WriteFace(int face, int first) {
    const Face& f = faces_[face];
    const TrueTypeFont& font = *fonts_.Font(face);
    const double perMille = 1000.0 / font.UnitsPerEm();

    BeginObject(first);
    out_ << "<< /Type /FontDescriptor /FontName /" << FontName(face) << " /Flags "
         << (face == 0 ? 4 : 32) << " /FontBBox [" << std::round(font.BoxLeft() * perMille) << ' '
         << std::round(font.BoxBottom() * perMille) << ' ' << std::round(font.BoxRight() * perMille)
         << ' ' << std::round(font.BoxTop() * perMille) << "] /ItalicAngle 0 /Ascent "
         << std::round(font.Ascender() * perMille) << " /Descent "
         << std::round(font.Descender() * perMille) << " /CapHeight "
         << std::round(font.Ascender() * perMille) << " /StemV 80 /FontFile2 " << first + 1
         << " 0 R >>\nendobj\n";

    const std::string subset = font.Subset(f.used);
    Stream(first + 1, subset, " /Length1 " + std::to_string(subset.size()));

    Out map;
    map << "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        << "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        << "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        << "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    std::vector<uint16_t> glyphs;
    for (size_t g = 0; g < f.used.size(); ++g)
        if (f.used[g]) glyphs.push_back(uint16_t(g));
    for (size_t at = 0; at < glyphs.size(); at += 100) {
        const size_t n = std::min<size_t>(100, glyphs.size() - at);
        map << n << " beginbfchar\n";
        for (size_t k = at; k < at + n; ++k) {
            map << '<';
            Hex4(map, glyphs[k]);
            map << "> <";
            if (Means(face, f.unicode[glyphs[k]])) Hex4(map, f.unicode[glyphs[k]]); // < U+0590
            map << ">\n";
        }
        map << "endbfchar\n";
    }
    map << "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    Stream(first + 2, map.Text());
}

// A Type 0 font over the face's outlines, addressed by glyph number, with the advances of the
// glyphs used at this size.
void Document::WriteSize(const SizedFace& size, int first, int faceObjects) {
    const TrueTypeFont& font = *fonts_.Font(size.face);
    const PixelSize pixels(size.px, font.UnitsPerEm());
    const std::string name = FontName(size.face);
    BeginObject(first);
    out_ << "<< /Type /Font /Subtype /Type0 /BaseFont /" << name
         << " /Encoding /Identity-H /DescendantFonts [" << first + 1 << " 0 R] /ToUnicode "
         << faceObjects + 2 << " 0 R >>\nendobj\n";
    BeginObject(first + 1);
    out_ << "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" << name
         << " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
         << " /FontDescriptor " << faceObjects << " 0 R /CIDToGIDMap /Identity /W [";
    for (size_t g = 0; g < size.used.size(); ++g)
        if (size.used[g])
            out_ << int64_t(g) << " ["
                 << pixels.Advance(font.Advance(uint16_t(g))) * 1000.0 / 64.0 / size.px << "] ";
    out_ << "] >>\nendobj\n";
}

void Document::Finish() {
    BeginObject(1);
    out_ << "<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    BeginObject(2);
    out_ << "<< /Type /Pages /Count " << pages_ << " /Kids [";
    for (size_t p = 0; p < pages_; ++p) out_ << PageObject(p) << " 0 R ";
    out_ << "] >>\nendobj\n";

    int faceObjects[kFaces] = {};
    int next = PageObject(pages_);
    for (int f = 0; f < kFaces; ++f)
        if (faces_[f].anyUsed) faceObjects[f] = next, next += 3;
    BeginObject(kResources);
    out_ << "<< /ProcSet [/PDF /Text] /Font <<";
    for (size_t i = 0; i < sizes_.size(); ++i)
        out_ << " /F" << i << ' ' << next + 2 * int(i) << " 0 R";
    out_ << " >> >>\nendobj\n";
    BeginObject(kInfo);
    out_ << "<< /Creator (Korvel) /Producer (Korvel) >>\nendobj\n";
    for (int f = 0; f < kFaces; ++f)
        if (faceObjects[f]) WriteFace(f, faceObjects[f]);
    for (size_t i = 0; i < sizes_.size(); ++i)
        WriteSize(sizes_[i], next + 2 * int(i), faceObjects[sizes_[i].face]);

    const size_t xref = out_.Size();
    out_ << "xref\n0 " << offsets_.size() << "\n0000000000 65535 f \n";
    char entry[24];
    for (size_t n = 1; n < offsets_.size(); ++n) {
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offsets_[n]);
        out_ << std::string_view(entry, 20);
    }
    out_ << "trailer\n<< /Size " << offsets_.size() << " /Root 1 0 R /Info " << kInfo
         << " 0 R >>\nstartxref\n"
         << xref << "\n%%EOF\n";
    out_.Flush();
}

// The PDF of the pages into file, a page at a time; false, with some of it written, when a
// text needs a shaper.
bool WritePdf(const PageSequence& pages, const PageFonts& fonts, std::ostream& file) {
    Document document(fonts, pages.Count, file);
    for (size_t i = 0; i < pages.Count; ++i) {
        const bool added = document.AddPage(pages.Page(i));
        pages.Done(i);
        if (!added) return false;
    }
    document.Finish();
    return true;
}

} // namespace

PageSequence SequenceOf(const std::vector<const PageImage*>& pages) {
    return {pages.size(), [&pages](size_t i) { return pages[i]; }};
}

PageSequence SequenceOf(PageSource& source, const std::vector<int>& entries) {
    return {entries.size(), [&](size_t i) { return &source.Acquire(entries[i]); },
            [&](size_t i) { source.Release(entries[i]); }};
}

std::optional<std::string> PdfOfPages(const std::vector<const PageImage*>& pages,
                                      const PageFonts& fonts) {
    std::ostringstream bytes;
    if (!WritePdf(SequenceOf(pages), fonts, bytes)) return std::nullopt;
    return std::move(bytes).str();
}

std::optional<std::string> WritePdfFile(const std::string& path, const PageSequence& pages,
                                        const PageFonts& fonts) {
    std::string reason;
    try {
        reason = ReplaceFileWith(path, [&](std::ostream& file) {
            if (!WritePdf(pages, fonts, file)) throw NotPlain{};
        });
    } catch (const NotPlain&) {
        return std::nullopt; // nothing was left at path
    }
    return reason.empty() ? "" : "Cannot write file " + path + ": " + reason;
}

std::string PdfFileName(const std::string& name) {
    const std::string extension = ".pdf";
    if (name.size() >= extension.size() &&
        name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
        return name;
    return name + extension;
}

} // namespace korvel::pdf
