// Turning the byte strings of a page's text operations into the Unicode that Qt draws.
#pragma once

#include <QString>

#include <string>

namespace korvel {

inline constexpr int kDefaultCharset = 1;
inline constexpr int kCentralEuropeanCharset = 238;

// Charset 238: the bytes are Windows-1250. Any other charset (1 in practice): UTF-8 when the
// bytes are valid UTF-8, otherwise Windows-1250, the code page of the program's fonts.
QString DecodePageText(const std::string& bytes, int charset);

// Windows-1250 to Unicode; the five bytes the code page leaves unassigned keep their value,
// as Windows itself maps them.
QString DecodeWindows1250(const std::string& bytes);

} // namespace korvel
