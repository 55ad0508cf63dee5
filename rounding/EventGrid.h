// The main window's event grid, the change-row lists and the BPM, Meter and Key boxes.
#pragma once

#include "rounding/GridTexts.h"
#include "rounding/RoundedTable.h"
#include "song/Song.h"
#include "util/Progress.h"

#include <array>
#include <string>
#include <vector>

namespace korvel {

using GridRow = std::array<std::string, 8>;

// The grid position in force from table row Row on, until the next mark; set after each bar
// line and meter change (row Row - 1).
struct GridMark {
    int32_t Row = 1;
    GridPosition At;
    int32_t BarDuration = 0; // of a bar line as the grid was written: notes set later halve some
};

struct RoundingViews {
    // Row 0 of the grid; rows 1..EventGridRows show the table rows of those numbers. Their
    // texts are made when they are shown or printed (EventGridRow): a large song has
    // hundreds of thousands, seldom looked at.
    GridRow EventGridHeader{"ID",       "Track Name", "Chn",      "Time*",
                            "Duration", "Pitch",      "Velocity", "Legato"};
    int32_t EventGridRows = 0;
    int32_t GridTicksPerQuarter = 0;      // of the song written
    std::vector<GridMark> EventGridMarks; // where the meter or the bar changes
    std::string BoxBpm = "000";
    std::string BoxMeter = "0";
    std::string BoxKey = "0";
};

// Notes the grid rows 1..EventCount, fills the change-row lists and the three boxes.
void WriteEventGrid(const Song& song, RoundedTable& table, RoundingViews& views,
                    Progress& progress);

// The texts of grid row n, 1..EventGridRows, from the song and table the grid was written
// from; empty texts for any other n.
GridRow EventGridRow(const Song& song, const RoundedTable& table, const RoundingViews& views,
                     int32_t n);
// The same for a row of a change list (tempo, meter, key), which names no track.
GridRow ChangeGridRow(const RoundedTable& table, const RoundingViews& views, int32_t n);

} // namespace korvel
