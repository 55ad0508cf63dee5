#include "playback/MidiSequence.h"

#include <algorithm>
#include <cmath>

namespace korvel {

namespace {

// Longer system exclusive messages are sample dumps and the like, which no synthesizer here
// takes; they are left out rather than copied.
constexpr size_t kMaxSysex = 512;

// The data bytes a channel message has: 1 for program change and channel pressure, else 2.
int DataBytes(uint8_t status) {
    const uint8_t kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

bool ValidData(const TMidiEvent& e) {
    return e.data1 < 128 && (DataBytes(e.status) == 1 || e.data2 < 128);
}

} // namespace

MidiSequence BuildSequence(const TMidiFile& file, int rate) {
    MidiSequence sequence;
    sequence.Rate = rate;
    struct Timed {
        int32_t tick;
        const TMidiEvent* event;
        const TMidiTrack* track;
    };
    std::vector<Timed> timed;
    for (int t = 0; t < file.NumberOfTracks(); ++t) {
        const TMidiTrack& track = file.TrackAt(t);
        for (int i = 0; i < track.Count(); ++i) {
            const TMidiEvent& e = *track.EventAt(i);
            sequence.LastTick = std::max(sequence.LastTick, e.time);
            const bool channel = e.status >= 0x80 && e.status <= 0xEF;
            const size_t payload = track.Payload(e).size();
            if (channel ? ValidData(e) : e.status == 0xF0 && payload > 0 && payload <= kMaxSysex)
                timed.push_back({e.time, &e, &track});
        }
    }
    // One list over all tracks, each track's own order kept at a shared tick.
    std::stable_sort(timed.begin(), timed.end(),
                     [](const Timed& a, const Timed& b) { return a.tick < b.tick; });
    const TempoMap tempo(file);
    sequence.Events.reserve(timed.size());
    for (const Timed& t : timed) {
        const TMidiEvent& e = *t.event;
        SequenceEvent out{tempo.Frame(t.tick, rate), e.status, e.data1, e.data2, 0};
        if (e.status == 0xF0) {
            std::string payload(t.track->Payload(e));
            if (payload.back() == '\xF7') payload.pop_back();
            if (payload.empty()) continue;
            out.sysex = static_cast<uint32_t>(sequence.Sysex.size());
            sequence.Sysex.push_back(std::move(payload));
        } else if (DataBytes(e.status) == 1) {
            out.data2 = 0;
        }
        sequence.Events.push_back(out);
    }
    sequence.LengthMicroseconds = tempo.Microseconds(sequence.LastTick);
    sequence.LengthFrames = tempo.Frame(sequence.LastTick, rate);
    return sequence;
}

} // namespace korvel
