// The rhythmic grid and how starts and lengths are put on it.
#pragma once

#include "song/Meter.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace korvel {

// The grids a song is rounded to, in the order of its ResolutionIndex: the binary grids, then
// the same with triplets where the music has them. The window's boxes and korvel-cli read it.
struct GridResolution {
    std::string_view Name;  // "1/16t", as korvel-cli takes it
    std::string_view Label; // "1/16 with triplets", as a box lists it
    int Binary;             // the index of its binary grid
    bool Triplets;
};
inline constexpr std::array<GridResolution, 6> kResolutions{{
    {"1/8", "1/8", 0, false},
    {"1/16", "1/16", 1, false},
    {"1/32", "1/32", 2, false},
    {"1/8t", "1/8 with triplets", 0, true},
    {"1/16t", "1/16 with triplets", 1, true},
    {"1/32t", "1/32 with triplets", 2, true},
}};

constexpr bool IsTripletGrid(int resolutionIndex) {
    return resolutionIndex >= 0 && resolutionIndex < int(kResolutions.size()) &&
           kResolutions[size_t(resolutionIndex)].Triplets;
}
// The binary grid of a resolution; an unknown index stays itself.
constexpr int BinaryGridOf(int resolutionIndex) {
    return IsTripletGrid(resolutionIndex) ? kResolutions[size_t(resolutionIndex)].Binary
                                          : resolutionIndex;
}

// Triplet notes of a grid with triplets in a quarter: 3, 6 or 12; 0 for a binary grid, and for
// ticks per quarter too few to tell triplets from their neighbours, or that do not hold the
// binary 32nd exactly, where the grid stays binary. Triplet places are the ticks nearest to
// them, which need not be whole.
constexpr int32_t TripletsPerQuarter(int32_t ticksPerQuarter, int resolutionIndex) {
    if (!IsTripletGrid(resolutionIndex) || ticksPerQuarter < 48 || ticksPerQuarter % 8 != 0)
        return 0;
    return 3 << BinaryGridOf(resolutionIndex);
}

// The written notes count time in units of 1/192 of a whole, 48 a quarter, in which triplets and
// binary values are both whole.
inline constexpr int64_t kUnitsPerQuarter = 48;
// A tick in those units, to the nearest; 0 without ticks per quarter.
constexpr int64_t UnitsOfTick(int64_t tick, int32_t ticksPerQuarter) {
    return ticksPerQuarter > 0 ? RoundRatio(tick * kUnitsPerQuarter, ticksPerQuarter) : 0;
}
// The tick nearest to a count of units.
constexpr int64_t TickOfUnits(int64_t units, int32_t ticksPerQuarter) {
    return RoundRatio(units * ticksPerQuarter, kUnitsPerQuarter);
}

// Ticks of one grid step: a quarter divided by 2, 4 or 8 for "1/8", "1/16", "1/32" (and for
// their binary beats with triplets).
int32_t GridStep(int32_t ticksPerQuarter, int resolutionIndex);

// Round(value / step) * step, halves to even. The value is returned unchanged for an
// unknown resolution, and when the step is 0 (too few ticks per quarter for the grid). A grid
// with triplets rounds here as its binary grid.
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
