// The play length as the main window shows it.
#pragma once

#include <cstdint>
#include <string>

namespace korvel {

// hh:mm:ss:mmm; hours and minutes with at least two digits, milliseconds with at least three.
std::string FormatPlayTime(int64_t milliseconds);

} // namespace korvel
