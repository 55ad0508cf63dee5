// The user's choice of tracks, as the track list's "&Ok" confirms it.
#pragma once

#include "song/Song.h"
#include "song/SongViews.h"

#include <vector>

namespace korvel {

// checked[k-1] is the state of listed track k's item. With nothing checked the choice is
// refused (false) and the song is left as it was.
bool ConfirmTrackChoice(Song& song, const std::vector<bool>& checked);

// The choice the track list starts with: every item as loading checked it.
std::vector<bool> DefaultTrackChoice(const std::vector<TrackItem>& items);

} // namespace korvel
