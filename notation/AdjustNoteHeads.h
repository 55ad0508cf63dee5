// Seconds in a chord and the bar spacing they need.
#pragma once

#include "rounding/RoundedTable.h"
#include "song/Song.h"

namespace korvel {

void AdjustNoteHeads(const Song& song, RoundedTable& table);

} // namespace korvel
