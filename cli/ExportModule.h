// Writing pages as pictures or a PDF, in a module of its own: korvel-cli loads it, and with it
// Qt's GUI layer and the fonts, only when asked to export.
#pragma once

#include "staff/PrintStaff.h"

#include <cstddef>
#include <string>
#include <vector>

namespace korvel::cli {

// The module's one entry. Writes the chosen pages of source (all when count is 0) as NAME + i +
// extension, or as one PDF for format "pdf"; returns false with error filled on failure.
// Plain C types only besides the pages, which the module only reads and releases: korvel-cli
// carries its own C++ runtime, so nothing allocated on one side may be freed on the other.
// Pictures are drawn and encoded on `threads` threads (1: one after another).
using ExportEntry = bool (*)(PageSource* source, const char* name, const char* format,
                             const int* pages, size_t count, const char* programPath, int threads,
                             char* error, size_t errorSize);
// Fills an empty choice with every page; returns "there is no page N" for a page outside the
// song's pageCount, else an empty string.
inline std::string ChoosePages(int pageCount, std::vector<int>& chosen) {
    if (chosen.empty())
        for (int entry = 1; entry <= pageCount; ++entry) chosen.push_back(entry);
    for (int entry : chosen)
        if (entry < 1 || entry > pageCount) return "there is no page " + std::to_string(entry);
    return "";
}

inline constexpr const char* kExportEntry = "KorvelExportPages";
inline constexpr const char* kExportModule = "korvel-export.so";

} // namespace korvel::cli
