// The rhythmic grid and how starts and lengths are put on it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvel {

// Ticks of one grid step: a quarter divided by 2, 4 or 8 for "1/8", "1/16", "1/32".
int32_t GridStep(int32_t ticksPerQuarter, int resolutionIndex);

// Round(value / step) * step, halves to even. The value is returned unchanged for an
// unknown resolution, and when the step is 0 (too few ticks per quarter for the grid).
int64_t RoundStart(int64_t tick, int32_t ticksPerQuarter, int resolutionIndex);
int64_t RoundLength(int64_t length, int32_t ticksPerQuarter, int resolutionIndex);

// A row's duration in sixty-fourth notes, the finest length the grids make, rounded down; 0
// without ticks per quarter.
constexpr int64_t SixtyFourthsOf(int32_t duration, int32_t ticksPerQuarter) {
    return ticksPerQuarter > 0 ? int64_t{duration} * 16 / ticksPerQuarter : 0;
}

// The note values as rounding cuts rows into them, in sixty-fourths. They are the binary
// values of the notation's value table, which also says how each is written; rounding lies
// below the notation and is handed this view of it (kRoundingValues in notation/NoteValues.h).
struct RoundingValues {
    std::array<bool, 65> Shows{};   // Shows[u]: one value, plain or dotted, is u sixty-fourths
    std::array<int32_t, 7> Plain{}; // the undotted values, longest first

    constexpr bool IsValue(int64_t u) const {
        return u >= 0 && u < int64_t(Shows.size()) && Shows[static_cast<size_t>(u)];
    }
};

// A length in 64th notes as the plain note values that add up to it, largest first, the
// longest as often as it fits.
std::vector<int32_t> SplitDuration(int64_t sixtyFourths, const RoundingValues& values);

} // namespace korvel
