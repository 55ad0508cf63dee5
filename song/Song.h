// The song model: the loaded event table and what is known of the tracks of the open song.
#pragma once

#include "song/EventRow.h"
#include "song/SongLimits.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace korvel {

// The track tables hold 100 entries (1..100); source tracks beyond them are ignored.
constexpr int kMaxTracks = 100;

template <typename T> using TrackTable = std::array<T, kMaxTracks + 1>; // index 0 unused

// Entry i of a track table, or an empty entry when i is outside it (a broken table's index).
template <typename T> const T& TrackEntry(const TrackTable<T>& table, int64_t i) {
    static const T empty{};
    return i >= 0 && i <= kMaxTracks ? table[size_t(i)] : empty;
}

struct PitchStat {
    int64_t Sum = 0; // wide: a long song's key sum does not fit 32 bits
    int32_t Count = 0;
};

struct Song {
    std::vector<EventRow> LoadedEvents; // rows 1..LoadedRowCount-1; row 0 all zero
    int32_t LoadedRowCount = 0;
    int32_t EventCount = 0;
    int32_t TicksPerQuarter = 0;
    int32_t TrackCount = 0;
    int32_t SongLengthTicks = 0;
    uint8_t ResolutionIndex = 1; // 0 "1/8", 1 "1/16", 2 "1/32"
    std::array<std::string, kMaxTracks + 1> TrackNames{};
    int32_t ListedCount = 0;
    TrackTable<int32_t> ListedRank{};   // source track i -> listed k, or -1
    TrackTable<int32_t> ListedSource{}; // listed k -> source track i
    TrackTable<int32_t> TrackChannel{}; // file track i -> channel of its last note, or 0
    // Source i (a file track, or a channel of a one-track file) -> its first program change
    // 0..127, or -1: the instrument the score names for its staff.
    TrackTable<int32_t> TrackProgram{};
    int32_t SelectedCount = 0;
    TrackTable<int32_t> SelectedRank{};   // listed k -> chosen position j, or -1
    TrackTable<int32_t> SelectedListed{}; // chosen position j -> listed k
    TrackTable<PitchStat> PitchStats{};
    TrackTable<int32_t> BassClef{};
    bool EmptySong = false;
    SongLimits Limits; // kept from song to song, like the resolution
};

// Row operations on LoadedEvents, within rows 1..EventCount-1.
void DeleteRow(Song& song, int32_t n);
void MoveRow(Song& song, int32_t from, int32_t to);
void SwapRows(Song& song, int32_t a, int32_t b);

} // namespace korvel
