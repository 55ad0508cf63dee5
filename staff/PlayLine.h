// Where a tick of the song stands on the staff pages, and which bar a point of a page shows:
// what the staff window needs to follow the music and to play from a clicked bar.
#pragma once

#include "staff/PrintStaff.h"

#include <cstdint>
#include <optional>

namespace korvel {

// A play line: page entry (as the staff window numbers pages), x, and the system's height.
struct PlaySpot {
    int32_t Page = 0;
    int X = 0;
    int Top = 0, Bottom = 0;
    friend bool operator==(const PlaySpot&, const PlaySpot&) = default;
};

// The bar sounding at tick: the last bar that starts at or before it (the first bar before
// the first); 0 when the book has no bar.
int32_t BarOfTick(const StaffBook& book, int64_t tick);

// The play line of tick on the pages of group (1-based), moving evenly through each bar's
// columns; nothing when the book has no bar.
std::optional<PlaySpot> SpotOfTick(const StaffBook& book, int64_t tick, int32_t group);

// The group a page entry belongs to.
int32_t GroupOfPage(const StaffBook& book, int32_t page);

// The start tick of the bar under (x, y) on page entry page; nothing off the systems.
std::optional<int64_t> BarTickAt(const StaffBook& book, int32_t page, int x, int y);

} // namespace korvel
