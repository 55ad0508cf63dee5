/*
 * Puts starts and lengths on a binary grid, both through the same step and rounding, and
 * separately cuts durations into note values.
 */
#include "rounding/RoundingRule.h"

#include <cmath>

namespace korvel {

int32_t GridStep(int32_t ticksPerQuarter, int resolutionIndex) {
    const int binary = BinaryGridOf(resolutionIndex);
    // An unknown index arrives here unchanged; the 0 makes RoundStart hand its tick back.
    if (binary < 0 || binary > 2) return 0;
    return ticksPerQuarter >> (binary + 1);
}

int64_t RoundStart(int64_t tick, int32_t ticksPerQuarter, int resolutionIndex) {
    const int32_t step = GridStep(ticksPerQuarter, resolutionIndex);
    if (step <= 0) return tick;
    // With step 120, tick 180 (1.5 steps) and tick 300 (2.5) both give 240.
    return static_cast<int64_t>(std::nearbyint(double(tick) / step)) * step;
}

int64_t RoundLength(int64_t length, int32_t ticksPerQuarter, int resolutionIndex) {
    return RoundStart(length, ticksPerQuarter, resolutionIndex);
}

std::vector<int32_t> SplitDuration(int64_t sixtyFourths, const RoundingValues& values) {
    std::vector<int32_t> pieces;
    // Zero entries are skipped, as subtracting them would never end; a remainder below the
    // smallest value is dropped.
    for (int32_t value : values.Plain)
        for (; value > 0 && sixtyFourths >= value; sixtyFourths -= value) pieces.push_back(value);
    return pieces;
}

} // namespace korvel
