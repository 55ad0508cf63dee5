// Staff pages as a PDF written directly from their display lists: vector lines and curves,
// text in the page fonts, embedded as subsets. No GUI layer is needed, so the command line
// writes a PDF without starting one.
#pragma once

#include "pdf/PlainText.h"
#include "staff/PageImage.h"
#include "staff/PrintStaff.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvel::pdf {

// Pages handed to a writer one at a time: Page(i) for i = 0..Count-1 in turn (null for a blank
// page), each used only until Done(i).
struct PageSequence {
    size_t Count = 0;
    std::function<const PageImage*(size_t)> Page;
    std::function<void(size_t)> Done = [](size_t) {};
};
PageSequence SequenceOf(const std::vector<const PageImage*>& pages);
// The pages `entries` of source, in that order, each released once written.
PageSequence SequenceOf(PageSource& source, const std::vector<int>& entries);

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
std::optional<std::string> WritePdfFile(const std::string& path, const PageSequence& pages,
                                        const PageFonts& fonts);
inline std::optional<std::string> WritePdfFile(const std::string& path,
                                               const std::vector<const PageImage*>& pages,
                                               const PageFonts& fonts) {
    return WritePdfFile(path, SequenceOf(pages), fonts);
}

// The PDF of a save: name itself when it ends in ".pdf" (same case), else name + ".pdf".
std::string PdfFileName(const std::string& name);

} // namespace korvel::pdf
