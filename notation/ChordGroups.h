// Chord groups, beams and stem directions of the staff notes.
#pragma once

#include "rounding/RoundedTable.h"
#include "song/Song.h"

namespace korvel {

// The bass staff's middle line lies this many keys below the treble's.
inline constexpr int32_t kBassKeyShift = 21;

// A key as it would stand on the treble staff.
constexpr int64_t TrebleKey(int64_t key, bool bass) {
    return key + (bass ? kBassKeyShift : 0);
}

// The mean-key rule: a key, or the mean key of a chord or beam, counted on the treble staff,
// takes the stem up at or below the middle line (and a lone note its tie below).
constexpr bool StemUpByMean(int64_t trebleKey) {
    return trebleKey <= 70;
}

// Recreates ChordGroups and BeamLinks (EventCount + 2 elements) and fills them from the rows.
void BuildChordGroups(const Song& song, RoundedTable& table);

} // namespace korvel
