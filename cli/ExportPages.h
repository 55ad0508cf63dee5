// Writing pages as pictures or a PDF, in a module of its own: korvel-cli loads it, and with it
// Qt's GUI layer and the fonts, only when asked to export.
#pragma once

#include "staff/PrintStaff.h"

#include <string>
#include <vector>

namespace korvel::cli {

struct ExportRequest {
    const StaffBook* book = nullptr;
    std::string name;        // NAME of NAME + i + extension, or of the PDF
    std::string format;      // png, jpg, bmp or pdf
    std::vector<int> pages;  // all when empty
    std::string programPath; // argv[0], where the music font is looked for
};

// The module's one entry; sets error, empty on success.
using ExportEntry = void (*)(const ExportRequest& request, std::string& error);
inline constexpr const char* kExportEntry = "KorvelExportPages";
inline constexpr const char* kExportModule = "korvel-export.so";

} // namespace korvel::cli
