// Chord groups, beams and stem directions of the staff notes.
#pragma once

#include "rounding/RoundedTable.h"
#include "song/Song.h"

namespace korvel {

// Recreates ChordGroups and BeamLinks (EventCount + 2 elements) and fills them from the rows.
void BuildChordGroups(const Song& song, RoundedTable& table);

} // namespace korvel
