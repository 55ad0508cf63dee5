// Page geometry and the layout pass: on which line of which page every bar stands.
#pragma once

#include "rounding/TableRows.h"
#include "song/Meter.h"

#include <cstdint>
#include <vector>

namespace korvel {

inline constexpr int kContentX = 35;      // where the content of a system starts
inline constexpr int kRightLimit = 725;   // a bar ending beyond it starts a new line
inline constexpr int kBottomLimit = 1040; // bottom limit of the vertical fill
inline constexpr int kRowHeight = 100;    // one staff row
inline constexpr int kFirstSystemY = 80;  // top staff row of a page's first system
inline constexpr int kColumnWidth = 18;   // one column of a bar
inline constexpr int kStavesPerGroup = 10;

// Columns of a bar: Round(ticks per quarter x numerator x 4 / denominator / column ticks);
// 0 for a bar without column length.
int32_t BarColumnCount(int64_t columnTicks, int32_t ticksPerQuarter, int32_t numerator,
                       int32_t denominator);
// The column of a tick within its bar; 0 for a bar without column length.
int32_t ColumnOfTick(int64_t tick, int64_t barStart, int64_t columnTicks);

// Width of a key's signs, 3 + 7 per accidental; nothing for key 0.
int KeyWidth(int key);
// How far the start of a system moves for its key signature (5 before the signs included).
int KeyAdvance(int key);

struct BarPlace {
    int32_t Line = 0;
    int32_t Page = 0;
    friend bool operator==(const BarPlace&, const BarPlace&) = default;
};

// Bar b's line and page; bars before the first and after the last read (0, 0).
inline BarPlace PlaceOfBar(const std::vector<BarPlace>& placement, int64_t b) {
    return b >= 0 && b < int64_t(placement.size()) ? placement[size_t(b)] : BarPlace{};
}

struct StaffLayout {
    std::vector<int32_t> PageStartRow{1};   // [p]: the row at which page p + 1 begins
    std::vector<BarPlace> BarPlacement{{}}; // [b]: bar b's line and page; [0] = (0, 0)
    int32_t Pages = 0;

    BarPlace PlaceOfBar(int64_t b) const { return korvel::PlaceOfBar(BarPlacement, b); }
};

// Staff rows of the song: chosen staves, plus the analysis row when it is shown.
inline int32_t StaffRowCount(int32_t staves, bool analysis) {
    return staves + (analysis ? 1 : 0);
}
// Ten rows a group; at least one group.
inline int32_t GroupCount(int32_t rows) {
    return (rows - 1) / kStavesPerGroup + 1;
}

StaffLayout LayOutBars(const TableRows& rows, int32_t staffRows);

} // namespace korvel
