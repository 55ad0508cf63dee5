// The characters of a page's text bytes, as every page writer reads them.
#pragma once

#include <string>
#include <string_view>

namespace korvel {

inline constexpr int kCentralEuropeanCharset = 238;

// Text of the Central European charset is Windows-1250. Other text is UTF-8 when the bytes
// are valid UTF-8 as a whole (a byte order mark stays a character), else Windows-1250.
std::u32string PageCharacters(std::string_view bytes, int charset);

} // namespace korvel
