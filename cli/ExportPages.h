// Writing pages as pictures or a PDF, in a module of its own: korvel-cli loads it, and with it
// Qt's GUI layer and the fonts, only when asked to export.
#pragma once

#include "staff/PrintStaff.h"

#include <cstddef>

namespace korvel::cli {

// The module's one entry. Writes the chosen pages of book (all when count is 0) as NAME + i +
// extension, or as one PDF for format "pdf"; returns false with error filled on failure.
// Plain C types only besides the book, which the module only reads: korvel-cli carries its
// own C++ runtime, so nothing allocated on one side may be freed on the other.
using ExportEntry = bool (*)(const StaffBook* book, const char* name, const char* format,
                             const int* pages, size_t count, const char* programPath, char* error,
                             size_t errorSize);
inline constexpr const char* kExportEntry = "KorvelExportPages";
inline constexpr const char* kExportModule = "korvel-export.so";

} // namespace korvel::cli
