#include "playback/MidiSequence.h"

#include <algorithm>
#include <cmath>

namespace korvel {

namespace {

constexpr uint32_t kDefaultTempo = 500000; // 120 beats a minute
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

TempoMap::TempoMap(const TMidiFile& file) {
    const int32_t division = file.TicksPerQuarter();
    changes_.push_back({0, 0, kDefaultTempo});
    if (division & 0x8000) {
        // Frames a second (a negative byte, 29 meaning 29.97) times ticks a frame.
        const int frames = 256 - (division >> 8);
        const double fps = frames == 29 ? 29.97 : frames;
        smpte_ = true;
        smpteTicksPerSecond_ = fps * (division & 0xFF);
        return;
    }
    division_ = std::max<int32_t>(division, 1);
    struct Tempo {
        int32_t tick;
        uint32_t perQuarter;
    };
    std::vector<Tempo> tempos;
    for (int t = 0; t < file.NumberOfTracks(); ++t) {
        const TMidiTrack& track = file.TrackAt(t);
        for (int i = 0; i < track.Count(); ++i) {
            const TMidiEvent& e = *track.EventAt(i);
            if (e.status != 0xFF || e.data1 != 0x51) continue;
            // A tempo of 0 names no tempo; the reader ignores it too.
            if (const uint32_t perQuarter = MicrosecondsPerQuarter(track.Payload(e)))
                tempos.push_back({e.time, perQuarter});
        }
    }
    // Tracks may carry tempo events; they all share one map, the later track winning a tick.
    std::stable_sort(tempos.begin(), tempos.end(),
                     [](const Tempo& a, const Tempo& b) { return a.tick < b.tick; });
    for (const Tempo& t : tempos) {
        Change& last = changes_.back();
        if (t.tick == last.tick) {
            last.microsecondsPerQuarter = t.perQuarter;
            continue;
        }
        // At most 2^31 ticks of at most 2^24 microseconds: the sum stays below 2^55.
        changes_.push_back({t.tick,
                            last.sum + int64_t{t.tick - last.tick} * last.microsecondsPerQuarter,
                            t.perQuarter});
    }
}

const TempoMap::Change& TempoMap::ChangeAt(int32_t tick) const {
    auto after = std::upper_bound(changes_.begin(), changes_.end(), tick,
                                  [](int32_t t, const Change& c) { return t < c.tick; });
    return *std::prev(after); // the first change is at tick 0, and no tick is negative
}

double TempoMap::Microseconds(int32_t tick) const {
    tick = std::max(tick, 0);
    if (smpte_) return smpteTicksPerSecond_ > 0 ? tick * 1e6 / smpteTicksPerSecond_ : 0;
    const Change& c = ChangeAt(tick);
    return double(c.sum + int64_t{tick - c.tick} * c.microsecondsPerQuarter) / double(division_);
}

int64_t TempoMap::Frame(int32_t tick, int rate) const {
    tick = std::max(tick, 0);
    if (smpte_)
        return smpteTicksPerSecond_ > 0 ? std::llround(tick * double(rate) / smpteTicksPerSecond_)
                                        : 0;
    const Change& c = ChangeAt(tick);
    const long double sum = c.sum + int64_t{tick - c.tick} * c.microsecondsPerQuarter;
    return std::llround(sum * rate / (static_cast<long double>(division_) * 1e6L));
}

int32_t TempoMap::TickAt(double microseconds) const {
    if (microseconds <= 0) return 0;
    constexpr double kLastTick = 2147483647.0;
    if (smpte_)
        return int32_t(std::min(std::floor(microseconds * smpteTicksPerSecond_ / 1e6), kLastTick));
    const double sum = microseconds * double(division_);
    auto after = std::upper_bound(changes_.begin(), changes_.end(), sum,
                                  [](double s, const Change& c) { return s < double(c.sum); });
    const Change& c = *std::prev(after);
    // A time a rounding below a tick's own is that tick's.
    const double ticks = std::floor((sum - double(c.sum)) / c.microsecondsPerQuarter + 1e-6);
    return int32_t(std::min(double(c.tick) + ticks, kLastTick));
}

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
