// Exporting staff pages from korvel-cli: a PDF directly, other formats through the page writer
// module, which brings Qt's GUI layer only when it is needed.
#pragma once

#include "song/SongLimits.h"
#include "staff/PrintStaff.h"

#include <string>
#include <vector>

namespace korvel::cli {

// Why the chosen pages, as ChoosePages fills them, are too many to write at once, naming the
// limit (SongLimits::MaxPagesWritten); empty when they are not.
std::string PagesPastLimit(const StaffBook& book, const std::vector<int>& chosen,
                           const SongLimits& limits);

// Writes the chosen pages of source (all when `pages` is empty) as NAME + i + extension, or one
// PDF, each page taken from source as it is written. Returns an error text, empty on success.
// Pictures are rendered and encoded on `threads` threads.
std::string ExportPages(PageSource& source, const std::string& name, const std::string& format,
                        const std::vector<int>& pages, const std::string& programPath,
                        int threads = 1);

} // namespace korvel::cli
