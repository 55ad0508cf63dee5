// The staves of a song: the chosen tracks in their chosen order.
#pragma once

#include "song/Song.h"

#include <string>
#include <vector>

namespace korvel {

struct StaffInfo {
    std::string Name; // the source track's name
    bool Bass = false;
    int Channel = 1;  // of the track's last note (a one-track file's: the staff's), 1..16
    int Program = -1; // the track's first program change 0..127, or -1
};

// Staves 1..SelectedCount in the chosen order; [0] unused.
std::vector<StaffInfo> StavesOf(const Song& song);

} // namespace korvel
