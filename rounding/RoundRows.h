// The rounding of the loaded rows into the rounded table.
#pragma once

#include "rounding/RoundedTable.h"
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

inline constexpr int32_t kMaxRoundedRows = 1'000'000;

// Rebuilds RoundedEvents, TiePiece, BarRows, LastBar, LastNoteRow and the first meter from
// LoadedEvents for the selected tracks; sets song.EventCount to the number of rows and
// creates the AXREs empty. Throws SongTooLarge, leaving an empty table.
void RoundRows(Song& song, RoundedTable& table, Progress& progress);

} // namespace korvel
