// The text forms of the event grid: times, lengths and key signatures.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace korvel {

// n in decimal, with "0" in front up to `width` characters.
std::string PadZeros(int64_t n, int width);

// Where the grid is while it is written: the meter and bar in force.
struct GridPosition {
    int32_t MeterNum = 4;
    int32_t MeterDen = 4;
    int64_t BarStart = 0;
    int64_t BarNumber = 1;
};

// bar:beat:tick, with the beat of the meter in force.
std::string TimeText(int64_t tick, const GridPosition& at, int32_t ticksPerQuarter);
// quarters:ticks.
std::string LengthText(int64_t ticks, int32_t ticksPerQuarter);
// "0", "1#".."7#", "1b".."7b"; nothing for a value that is no key signature.
std::optional<std::string> KeyText(int32_t value);

} // namespace korvel
