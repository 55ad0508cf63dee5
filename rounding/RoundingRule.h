// The rhythmic grid and how starts and lengths are put on it.
#pragma once

#include "rounding/NoteValues.h"

#include <cstdint>
#include <vector>

namespace korvel {

// Ticks of one grid step: a quarter divided by 2, 4 or 8 for "1/8", "1/16", "1/32".
int32_t GridStep(int32_t ticksPerQuarter, int resolutionIndex);

// Round(value / step) * step, halves to even. The value is returned unchanged for an
// unknown resolution, and when the step is 0 (too few ticks per quarter for the grid).
int64_t RoundStart(int64_t tick, int32_t ticksPerQuarter, int resolutionIndex);
int64_t RoundLength(int64_t length, int32_t ticksPerQuarter, int resolutionIndex);

// A length in 64th notes as the note values that add up to it, largest first.
std::vector<int32_t> SplitDuration(int64_t sixtyFourths);

} // namespace korvel
