// The steps of loading a song, each over explicit state.
#pragma once

#include "midi/MidiFile.h"
#include "song/Meter.h"
#include "song/Progress.h"
#include "song/Song.h"
#include "song/SongViews.h"
#include <algorithm>

namespace korvel {

struct StartingMeter {
    Meter meter;
    bool rowAtZeroFromFile = false; // track 0 has its own time signature at tick 0
};

// The file tracks that the tables can hold: 0..100.
inline int UsableTracks(const TMidiFile& file) {
    return std::min(file.NumberOfTracks(), kMaxTracks + 1);
}

StartingMeter FindStartingMeter(const TMidiFile& file);
// The song length in ticks, a whole number of bars ending with one empty bar;
// throws MidiReadError when it would not fit the tick range.
int32_t SongLength(const TMidiFile& file);
void ListTracks(const TMidiFile& file, Song& song);
void TickWalk(const TMidiFile& file, const StartingMeter& start, Song& song, SongViews& views,
              Progress& progress);
void CleanupRows(Song& song);
void FillTrackGrid(const TMidiFile& file, const Song& song, SongViews& views);
void FillTrackItems(const Song& song, SongViews& views);

} // namespace korvel
