// Rounding the chosen tracks of the open song, and everything that follows from it.
#pragma once

#include "analysis/Harmony.h"
#include "rounding/EventGrid.h"
#include "rounding/RoundedTable.h"
#include "song/Song.h"
#include "util/Progress.h"

#include <vector>

namespace korvel {

// What a rounding run asks of the windows, applied by the main window afterwards.
enum class RoundingEffect {
    StaffPageToFirst,       // the staff window's page number := 1
    ShowChooseTrackExit,    // the track list dialog's Exit button visible again
    EnableSongCommands,     // Staff, Play, Print, Save as, the boxes, change lists, ...
    DisableStopAndContinue, // the Stop and Continue buttons and menu items
    ShowTicksPerQuarter,    // the song's ticks per quarter in the TPQ box
};

struct RoundingEffects {
    std::vector<RoundingEffect> Effects;
    int32_t TicksPerQuarter = 0;
};

// Rebuilds the rounded table from song.LoadedEvents for the selected tracks at
// song.ResolutionIndex, runs the chord, tonal and functional analyses and the note
// spelling, writes the event grid, the change-row lists and the boxes, groups the staff
// notes and adjusts the note heads.
RoundingEffects RoundStartXREvent(Song& song, RoundedTable& table, RoundingViews& views,
                                  const AnalysisOptions& options, Progress& progress);

} // namespace korvel
