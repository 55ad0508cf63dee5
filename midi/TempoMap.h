// When each tick of a MIDI file sounds, by its tempo events or its SMPTE time division: what
// playback, the play line and the harmony tables time the music by.
#pragma once

#include "midi/MidiFile.h"

#include <cstdint>
#include <vector>

namespace korvel {

// Ticks to microseconds: 120 beats a minute until the first tempo event, then each tempo
// event of any track from its tick on; SMPTE time divisions run at their frame rate.
class TempoMap {
  public:
    explicit TempoMap(const TMidiFile& file);
    // Exact to the microsecond's fraction: ticks times tempos are summed as integers.
    double Microseconds(int32_t tick) const;
    // The nearest whole microsecond, computed exactly in integers.
    int64_t RoundedMicroseconds(int32_t tick) const;
    // The output frame at that rate of a tick, rounded to the nearest.
    int64_t Frame(int32_t tick, int rate) const;
    // The tick sounding at that time (the last tick not after it).
    int32_t TickAt(double microseconds) const;

  private:
    struct Change {
        int32_t tick;
        int64_t sum; // microseconds times the division, from the start to the tick
        uint32_t microsecondsPerQuarter;
    };
    const Change& ChangeAt(int32_t tick) const;
    std::vector<Change> changes_; // the first at tick 0
    int64_t division_ = 1;        // ticks per quarter, or the ticks of a second for SMPTE
    bool smpte_ = false;
    double smpteTicksPerSecond_ = 1;
};

} // namespace korvel
