/*
 * Builds one StaffInfo per chosen track through two lookups, from staff number to listed entry and
 * from there to source track.
 */
#include "staff/Staves.h"

#include <algorithm>

namespace korvel {

std::vector<StaffInfo> StavesOf(const Song& song) {
    const int32_t count = std::clamp(song.SelectedCount, 0, kMaxTracks);
    std::vector<StaffInfo> staves(size_t(count) + 1);
    for (int32_t s = 1; s <= count; ++s) {
        const int32_t listed = TrackEntry(song.SelectedListed, s);
        const int32_t source = TrackEntry(song.ListedSource, listed);
        // A one-track file lists its channels as its tracks.
        const int32_t channel =
            song.TrackCount > 1 ? TrackEntry(song.TrackChannel, source) : source;
        // The clef is kept by listed entry, the rest by source track; a channel outside 1..16,
        // such as 0, becomes 1.
        staves[size_t(s)] = {
            TrackEntry(song.TrackNames, source), TrackEntry(song.BassClef, listed) == 1,
            channel >= 1 && channel <= 16 ? channel : 1, TrackEntry(song.TrackProgram, source)};
    }
    return staves;
}

} // namespace korvel
