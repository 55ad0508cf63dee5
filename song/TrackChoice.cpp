/*
 * Turns the check marks of the track list into two tables that undo each other: listed track to
 * chosen position, and chosen position back to listed track.
 */
#include "song/TrackChoice.h"

#include "song/SongViews.h"

#include <algorithm>

namespace korvel {

bool ConfirmTrackChoice(Song& song, const std::vector<bool>& checked) {
    if (std::none_of(checked.begin(), checked.end(), [](bool c) { return c; })) return false;
    song.SelectedRank.fill(-1);
    song.SelectedListed.fill(0);
    song.SelectedCount = 0;
    // Marks {no, yes, yes} give listed tracks 2 and 3 the positions 1 and 2; track 1 keeps -1.
    for (size_t i = 0; i < checked.size() && i < static_cast<size_t>(kMaxTracks); ++i) {
        if (!checked[i]) continue;
        ++song.SelectedCount;
        song.SelectedRank[i + 1] = song.SelectedCount;
        song.SelectedListed[static_cast<size_t>(song.SelectedCount)] = static_cast<int32_t>(i + 1);
    }
    return true;
}

std::vector<bool> DefaultTrackChoice(const std::vector<TrackItem>& items) {
    std::vector<bool> checked;
    for (const TrackItem& item : items) checked.push_back(item.Checked);
    return checked;
}

} // namespace korvel
