/*
 * Turns a page's text operations into glyph numbers, a pixel size and a baseline, for writers that
 * set glyphs by advances alone. Place picks the face, lets Shape map the characters, then adds
 * what depends on size and position. Shape keeps each outcome per face, refusals included, so a
 * repeated text is not mapped again.
 */
#include "pdf/PlainText.h"

#include "util/PageText.h"

#include <cmath>
#include <filesystem>

namespace korvel::pdf {

namespace {

int FaceOf(std::string_view font) {
    if (font == "Korvel") return 0;
    if (font == "Arial") return 1;
    return -1;
}

// What one line of text takes from a font as plain glyphs and advances; anything a shaper
// would join, move or reorder is left out.
bool PlainCharacter(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0xAD) return false; // controls, soft hyphen
    if (c >= 0x0300 && c < 0x0370) return false;                        // combining marks
    return c < 0x0590;                                                  // before Hebrew
}

} // namespace

std::string FindTextFont() {
    static constexpr const char* kCandidates[] = {
        "/usr/share/fonts/truetype/msttcorefonts/Arial.ttf",
        "/usr/share/fonts/truetype/msttcorefonts/arial.ttf",
        "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
        "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
        "/usr/share/fonts/truetype/croscore/Arimo-Regular.ttf",
    };
    std::error_code ec;
    for (const char* path : kCandidates)
        if (std::filesystem::is_regular_file(path, ec)) return path;
    return "";
}

PageFaces::PageFaces(const PageFonts& fonts) {
    fonts_[0] = TrueTypeFont::Load(fonts.Music);
    fonts_[1] = TrueTypeFont::Load(fonts.Text);
}

const std::optional<PlainText>& PageFaces::Shape(int face, const TextOp& text) {
    // Size and position stay out of the key, so one text drawn at two sizes shares an entry.
    std::string key(1, char(text.Charset & 0xFF));
    key.append(text.Text);
    auto found = shaped_[face].find(key);
    if (found != shaped_[face].end()) return found->second;
    std::optional<PlainText> shaped;
    if (const TrueTypeFont* font = Font(face)) {
        PlainText t;
        t.characters = PageCharacters(text.Text);
        for (char32_t c : t.characters) {
            const uint16_t glyph = font->GlyphOf(c);
            // Glyph 0 is the font's missing glyph, so a single unmapped character refuses the
            // whole text.
            if (!PlainCharacter(c) || glyph == 0) return shaped_[face][key] = std::nullopt;
            t.glyphs.push_back(glyph);
        }
        shaped = std::move(t);
    }
    // Map nodes do not move when the table grows, so the pointer Place hands out stays valid as
    // texts are added; erasing entries would break it.
    return shaped_[face].emplace(std::move(key), std::move(shaped)).first->second;
}

std::optional<PlacedText> PageFaces::Place(const TextOp& text) {
    const int face = FaceOf(text.Font);
    if (face < 0) return std::nullopt;
    const std::optional<PlainText>& shaped = Shape(face, text);
    if (!shaped) return std::nullopt;
    const TrueTypeFont& font = *Font(face);
    // Points to whole pixels, as the screen's font engine sizes them.
    const int px = text.Size > 0 ? int(std::lround(text.Size * 96.0 / 72.0)) : 1;
    // With 2048 units per em, an ascender of 1854 at 16 pixels gives 927 sixty-fourths, a baseline
    // 14.48 pixels below Y.
    const int64_t ascent = PixelSize(px, font.UnitsPerEm()).Ascent(font.Ascender());
    return PlacedText{face, px, text.Y + ascent / 64.0, &*shaped};
}

} // namespace korvel::pdf
