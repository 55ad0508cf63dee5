// The analysis texts written under the staves of the last group.
#pragma once

#include "rounding/RoundedTable.h"
#include "staff/StaffCanvas.h"
#include "staff/StaffOptions.h"

#include <cstdint>

namespace korvel {

// Base line of the analysis row: 25 below the top of the group's last staff row, or 25
// above the system when the group holds no staff (first and last staff h and g).
int64_t AnalysisBaseY(int64_t w, int32_t h, int32_t g);

// The lines of one row at column x0; leaves the music font in force.
void DrawAnalysisLines(StaffCanvas& canvas, const AXRE& analysis, int64_t x0, int64_t y0,
                       const StaffOptions& options);

} // namespace korvel
