// The rounding of the loaded rows into the rounded table.
#pragma once

#include "rounding/RoundedTable.h"
#include "rounding/RoundingRule.h"
#include "song/Song.h"
#include "util/Progress.h"

#include <stdexcept>

namespace korvel {

// A song whose rounded table would pass the row limit (a hostile file: a hundred staves of
// rests over a million bars) is not rounded.
class SongTooLarge : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Rebuilds RoundedEvents, TiePiece, BarRows, LastBar, LastNoteRow and the first meter from
// LoadedEvents for the selected tracks, a length that no one of `values` shows cut into tied
// pieces of them; sets song.EventCount to the number of rows and creates the AXREs empty.
// Throws SongTooLarge, leaving an empty table: before any work when the bars times the chosen
// staves pass song.Limits.MaxStaffBars or the beats of all bars song.Limits.MaxBeats, part way
// when the rows pass song.Limits.MaxRoundedRows.
void RoundRows(Song& song, RoundedTable& table, const RoundingValues& values, Progress& progress);

} // namespace korvel
