// Rounding the chosen tracks of the open song, and everything that follows from it.
#pragma once

#include "analysis/Harmony.h"
#include "rounding/EventGrid.h"
#include "rounding/RoundedTable.h"
#include "song/Song.h"
#include "util/Progress.h"

namespace korvel {

// Rebuilds the rounded table from song.LoadedEvents for the selected tracks at
// song.ResolutionIndex, runs the chord, tonal and functional analyses and the note
// spelling, writes the event grid, the change-row lists and the boxes, then lays out the
// notation: staff places, chord groups, beams and stems, note heads.
void RoundStartXREvent(Song& song, RoundedTable& table, RoundingViews& views,
                       const AnalysisOptions& options, Progress& progress);

} // namespace korvel
