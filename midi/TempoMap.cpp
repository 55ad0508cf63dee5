#include "midi/TempoMap.h"

#include <algorithm>
#include <cmath>

namespace korvel {

namespace {

constexpr uint32_t kDefaultTempo = 500000; // 120 beats a minute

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

int64_t TempoMap::RoundedMicroseconds(int32_t tick) const {
    tick = std::max(tick, 0);
    if (smpte_) return std::llround(Microseconds(tick));
    const Change& c = ChangeAt(tick);
    const int64_t sum = c.sum + int64_t{tick - c.tick} * c.microsecondsPerQuarter;
    return (sum + division_ / 2) / division_;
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

} // namespace korvel
