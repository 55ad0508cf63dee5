// Just enough of a TrueType font for a PDF to carry it and an SVG to draw it: the character
// map, the advances and the vertical metrics to place text, a subset of the outlines to embed,
// and the outlines as contours.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::pdf {

class TrueTypeFont {
  public:
    // The font in bytes, or nothing when they are not a TrueType font with outlines (a
    // collection, CFF outlines, tables out of bounds). Every later read stays in bounds.
    static std::optional<TrueTypeFont> Parse(std::string bytes);
    // The same for the file at path; nothing when it cannot be read or is over 32 MiB.
    static std::optional<TrueTypeFont> Load(const std::string& path);

    // The glyph of a character, 0 (the missing glyph) when the font has none.
    uint16_t GlyphOf(char32_t c) const;
    uint16_t GlyphCount() const { return glyphCount_; }
    // In font units.
    int Advance(uint16_t glyph) const;
    int UnitsPerEm() const { return unitsPerEm_; }
    int Ascender() const { return ascender_; }
    int Descender() const { return descender_; }
    int BoxLeft() const { return box_[0]; }
    int BoxBottom() const { return box_[1]; }
    int BoxRight() const { return box_[2]; }
    int BoxTop() const { return box_[3]; }
    // The PostScript name, only letters, digits and '-' kept; "Font" when there is none.
    const std::string& Name() const { return name_; }

    // The outline of a glyph as stored, empty for an empty or missing one.
    std::string_view GlyphData(uint16_t glyph) const;

    // A point of an outline in font units, y up; between two points on the curve, one off it
    // is the control point of a quadratic Bézier, and two off it have one on it halfway.
    struct Point {
        double x, y;
        bool onCurve;
    };
    using Contour = std::vector<Point>;
    // The closed contours of a glyph, those of a composite glyph's components placed and scaled as
    // it says; none for an empty or missing glyph.
    std::vector<Contour> Contours(uint16_t glyph) const;

    // A font file with the glyphs marked in used (and the parts of composite ones), every
    // other glyph empty; glyph numbers stay as they are.
    std::string Subset(const std::vector<bool>& used) const;

  private:
    struct Table {
        uint32_t offset = 0, length = 0;
        bool found = false;
    };
    Table Find(std::string_view tag) const;
    std::string_view Bytes(const Table& table) const;
    bool ReadMetrics();
    void ReadName();
    void FindCharacterMap();
    void AddComponents(std::vector<bool>& keep) const;
    void AddContours(uint16_t glyph, const double (&m)[6], int depth,
                     std::vector<Contour>& out) const;

    std::string bytes_;
    std::vector<std::pair<std::string, Table>> tables_;
    int unitsPerEm_ = 0, ascender_ = 0, descender_ = 0;
    int box_[4] = {0, 0, 0, 0};
    bool longOffsets_ = false;
    uint16_t glyphCount_ = 0, metricCount_ = 0;
    std::string name_ = "Font";
    std::string_view cmap_; // the chosen subtable: format 4 or 12
    int cmapFormat_ = 0;
};

} // namespace korvel::pdf
