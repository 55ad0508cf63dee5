// Staff pages as a PDF written directly from their display lists: vector lines and curves,
// text in the page fonts, embedded as subsets. No GUI layer is needed, so the command line
// writes a PDF without starting one.
#pragma once

#include "pdf/PlainText.h"
#include "staff/PageImage.h"

#include <optional>
#include <string>
#include <vector>

namespace korvel::pdf {

// One 750 x 1060 pixel page at 96 dpi for each page, in the order given (a null page is
// blank). Nothing when a text needs more than plain advances in these fonts give it: a face
// whose file is missing or not TrueType, a character the face lacks, control characters,
// combining marks or scripts that are shaped or reordered (PageFaces::Place). Such pages need
// a text shaper.
std::optional<std::string> PdfOfPages(const std::vector<const PageImage*>& pages,
                                      const PageFonts& fonts);

// The same PDF written to the file at path a page at a time, aside and renamed, so a failure
// leaves any old file whole. Returns "Cannot write file PATH: reason" on failure, else an
// empty string; nothing, and no file written, when a text needs a shaper.
std::optional<std::string> WritePdfFile(const std::string& path,
                                        const std::vector<const PageImage*>& pages,
                                        const PageFonts& fonts);

// The PDF of a save: name itself when it ends in ".pdf" (same case), else name + ".pdf".
std::string PdfFileName(const std::string& name);

} // namespace korvel::pdf
