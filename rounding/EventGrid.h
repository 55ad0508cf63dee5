// The main window's event grid, the change-row lists and the BPM, Meter and Key boxes.
#pragma once

#include "rounding/RoundedTable.h"
#include "song/Song.h"
#include "util/Progress.h"

#include <array>
#include <string>
#include <vector>

namespace korvel {

using GridRow = std::array<std::string, 8>;

struct RoundingViews {
    // Row 0 is the header; row n shows table row n.
    std::vector<GridRow> EventGrid{
        {"ID", "Track Name", "Chn", "Time*", "Duration", "Pitch", "Velocity", "Legato"}};
    std::string BoxBpm = "000";
    std::string BoxMeter = "0";
    std::string BoxKey = "0";
};

// Writes the grid rows 1..EventCount, fills the change-row lists and the three boxes.
void WriteEventGrid(const Song& song, RoundedTable& table, RoundingViews& views,
                    Progress& progress);

} // namespace korvel
