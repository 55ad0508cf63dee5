// Staff pages as SVG written directly from their display lists: lines and curves as paths,
// each glyph outline a page uses defined once, in font units, and placed wherever it is drawn.
// No GUI layer is needed, so the command line writes SVG without starting one.
#pragma once

#include "pdf/PlainText.h"
#include "staff/PageImage.h"
#include "util/KUtils.h"

#include <optional>
#include <ostream>
#include <string>
#include <unordered_map>

namespace korvel::pdf {

// Writes pages with the page fonts, read once for all of them.
class SvgPages {
  public:
    explicit SvgPages(const PageFonts& fonts) : faces_(fonts) {}

    // Whether every text of the page comes out of plain glyphs and advances
    // (PageFaces::Place); the pages it does not take need a text shaper.
    bool Takes(const PageImage& page);
    // The page, which must be taken, as one SVG file of 750 x 1060 pixels.
    void Write(const PageImage& page, std::ostream& file);

  private:
    friend class SvgPage;
    // What the files before drew, made once: a glyph's outline as path data (empty for a
    // blank), and the glyphs of a text placed by its cell's top-left corner.
    const std::string& Outline(int face, uint16_t glyph);
    const std::string& Glyphs(const std::string& key, const PlacedText& text);

    PageFaces faces_;
    std::unordered_map<uint32_t, std::string> outlines_; // by face << 16 | glyph
    std::unordered_map<std::string, std::string> texts_; // by face, size and bytes
    size_t keptBytes_ = 0;
};

// The SVG of the page; nothing when it is not taken.
std::optional<std::string> SvgOfPage(const PageImage& page, const PageFonts& fonts);

// The SVG of the page written as the file at path, aside and renamed, so a failure leaves any
// old file whole. Returns "Cannot write file PATH: reason" on failure, else an empty string;
// nothing, and no file written, when the page is not taken.
std::optional<std::string> WriteSvgFile(SvgPages& pages, const PageImage& page,
                                        const std::string& path, FileSync sync = FileSync::Now);

} // namespace korvel::pdf
