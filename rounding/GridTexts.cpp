/*
 * Formats ticks and key values as grid texts, using integer division and remainder.
 */
#include "rounding/GridTexts.h"

#include "rounding/MusicValues.h"
#include "song/Meter.h"

namespace korvel {

// Longer numbers are kept whole: 1000 at width 3 stays 1000.
std::string PadZeros(int64_t n, int width) {
    std::string s = std::to_string(n);
    if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), '0');
    return s;
}

std::string TimeText(int64_t tick, const GridPosition& at, int32_t ticksPerQuarter) {
    int64_t beat = Round(ticksPerQuarter * BeatFactor(at.MeterDen));
    if (beat <= 0) beat = 1; // only a meter the loader refuses has no beat
    const int64_t beats = at.MeterNum > 0 ? at.MeterNum : 1;
    // With 480-tick beats in 4/4, tick 2640 in bar 2 from 1920 is 720 in, giving 2:02:240.
    const int64_t a = tick - at.BarStart;
    return std::to_string(at.BarNumber) + ":" + PadZeros((a / beat) % beats + 1, 2) + ":" +
           PadZeros(a % beat, 3);
}

// 720 ticks at 480 per quarter give 01:240; ticksPerQuarter must not be zero.
std::string LengthText(int64_t ticks, int32_t ticksPerQuarter) {
    return PadZeros(ticks / ticksPerQuarter, 2) + ":" + PadZeros(ticks % ticksPerQuarter, 3);
}

// Value 255 is key index 8, one flat, hence 1b.
std::optional<std::string> KeyText(int32_t value) {
    const std::optional<int> key = KeyIndexOfValue(value);
    if (!key) return std::nullopt;
    if (*key == 0) return "0";
    return std::to_string(AccidentalsOfKey(*key)) + (IsSharpKey(*key) ? "#" : "b");
}

} // namespace korvel
