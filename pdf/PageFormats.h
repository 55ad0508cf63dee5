// The formats staff pages are written in. korvel-cli's --format, its man page and completion,
// and the window's save dialog all list them from here.
#pragma once

#include <array>
#include <string_view>

namespace korvel::pdf {

struct PageFormat {
    std::string_view name;      // korvel-cli's --format value
    std::string_view extension; // of each file written
    std::string_view label;     // the save dialog's filter: "PNG (*.png)"
    bool oneFile;               // every page in one file, else a file for each page
};

inline constexpr std::array<PageFormat, 5> kPageFormats{{
    {"png", ".png", "PNG", false},
    {"jpg", ".jpg", "JPEG", false},
    {"bmp", ".bmp", "Bitmap", false},
    {"pdf", ".pdf", "PDF", true},
    {"svg", ".svg", "SVG", false},
}};

inline const PageFormat* FindPageFormat(std::string_view name) {
    for (const PageFormat& format : kPageFormats)
        if (format.name == name) return &format;
    return nullptr;
}

} // namespace korvel::pdf
