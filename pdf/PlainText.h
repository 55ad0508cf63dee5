// Page texts as plain glyphs of the page fonts, placed where the screen draws them: what the
// PDF and the SVG writer both need of a text.
#pragma once

#include "pdf/TrueType.h"
#include "staff/PageImage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace korvel::pdf {

// The font files of the two page faces: "Korvel" and "Arial".
struct PageFonts {
    std::string Music;
    std::string Text;
};

// The first installed of Arial and its metric twins (Liberation Sans, Arimo), the faces a
// desktop's font configuration gives for "Arial"; empty when none is.
std::string FindTextFont();

inline constexpr int kFaces = 2; // "Korvel", "Arial"

// The font engine's sizes in sixty-fourths of a pixel, computed as FreeType computes them
// for the screen, so that text lands where the staff window and the pictures draw it.
struct PixelSize {
    int64_t scale; // 16.16 pixels per font unit, times 64
    PixelSize(int px, int unitsPerEm)
        : scale((int64_t(px) * 64 * 65536 + unitsPerEm / 2) / unitsPerEm) {}
    // The ascent, rounded as a size's metrics are.
    int64_t Ascent(int units) const { return (int64_t(units) * scale + 0x8000) >> 16; }
    // An advance: rounded to 16.16, then cut to 26.6 as the text layout takes it.
    int64_t Advance(int units) const { return ((int64_t(units) * scale + 32) / 64) >> 10; }
};

// A text as glyphs of one face, with the character each glyph stands for.
struct PlainText {
    std::vector<uint16_t> glyphs;
    std::u32string characters;
};

// A text operation in glyphs at the place the screen draws it.
struct PlacedText {
    int face;
    int px; // the em in whole pixels, as the screen's font engine sizes it
    double baseline;
    const PlainText* text;
};

// The page faces, and the texts drawn in them so far: pages repeat a few hundred texts.
class PageFaces {
  public:
    explicit PageFaces(const PageFonts& fonts);

    // Nothing when the face's file is missing or not TrueType.
    const TrueTypeFont* Font(int face) const { return fonts_[face] ? &*fonts_[face] : nullptr; }

    // The text, which is not empty, as plain glyphs and advances. Nothing when it needs more:
    // a face other than the page faces or one whose font is missing, a character the face
    // lacks, control characters, combining marks or scripts that are shaped or reordered.
    std::optional<PlacedText> Place(const TextOp& text);

  private:
    const std::optional<PlainText>& Shape(int face, const TextOp& text);

    std::optional<TrueTypeFont> fonts_[kFaces];
    std::unordered_map<std::string, std::optional<PlainText>> shaped_[kFaces]; // by charset + bytes
};

} // namespace korvel::pdf
