// The steps of loading a song, each over explicit state.
#pragma once

#include "midi/MidiFile.h"
#include "song/Meter.h"
#include "song/Song.h"
#include "song/SongViews.h"
#include "util/Progress.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace korvel {

inline bool IsTimeSignature(const TMidiEvent& e) {
    return e.status == 0xFF && e.data1 == 0x58;
}

// The meter of a time-signature event's payload, or nothing when it cannot be one: a
// numerator of 0, a denominator beyond 2^30, or a beat or bar that rounds to no ticks would
// stop every bar line. Missing payload bytes read as 0.
inline std::optional<Meter> MeterOf(std::string_view payload, int32_t ticksPerQuarter) {
    Meter m{PayloadByte(payload, 0), 0};
    const int32_t power = PayloadByte(payload, 1);
    if (m.Numerator == 0 || power > 30) return std::nullopt;
    m.Denominator = int32_t{1} << power;
    if (BeatTicks(ticksPerQuarter, m) <= 0 || BarTicks(ticksPerQuarter, m) <= 0)
        return std::nullopt;
    return m;
}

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
// throws MidiReadError when it would not fit the tick range or has more bars than allowed.
int32_t SongLength(const TMidiFile& file, const SongLimits& limits);
void ListTracks(const TMidiFile& file, Song& song);
void TickWalk(const TMidiFile& file, const StartingMeter& start, Song& song, SongViews& views,
              Progress& progress);
void CleanupRows(Song& song);
void FillTrackGrid(const TMidiFile& file, const Song& song, SongViews& views);
void FillTrackItems(const Song& song, SongViews& views);

} // namespace korvel
