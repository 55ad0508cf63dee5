/*
 * Edits the loaded event table in place, leaving the rows a call does not touch in their order.
 */
#include "song/Song.h"

#include <algorithm>
#include <utility>

namespace korvel {

void DeleteRow(Song& song, int32_t n) {
    auto& rows = song.LoadedEvents;
    rows.erase(rows.begin() + n);
    --song.EventCount;
}

// Moves a row towards the front only, so to must not exceed from; rows to..from-1 slip one place
// later.
void MoveRow(Song& song, int32_t from, int32_t to) {
    auto& rows = song.LoadedEvents;
    std::rotate(rows.begin() + to, rows.begin() + from, rows.begin() + from + 1);
}

void SwapRows(Song& song, int32_t a, int32_t b) {
    std::swap(song.LoadedEvents[static_cast<size_t>(a)], song.LoadedEvents[static_cast<size_t>(b)]);
}

} // namespace korvel
