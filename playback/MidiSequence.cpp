#include "playback/MidiSequence.h"

#include "playback/AudioOutput.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <tuple>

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

// What a system exclusive event sends: its payload without the closing F7.
std::string_view SysexBody(const TMidiTrack& track, const TMidiEvent& e) {
    std::string_view payload = track.Payload(e);
    if (!payload.empty() && payload.back() == '\xF7') payload.remove_suffix(1);
    return payload;
}

bool IsSysex(const TMidiTrack& track, const TMidiEvent& e) {
    return e.status == 0xF0 && track.Payload(e).size() <= kMaxSysex && !SysexBody(track, e).empty();
}

// GM System On and Off, GM2 System On, GS Reset and System Mode Set, XG System On: each sets
// the synthesizer's channels back to their start, so the last one of a burst decides what
// the music after it plays on.
bool IsReset(std::string_view m) {
    auto at = [m](size_t i) { return PayloadByte(m, i); };
    if (at(0) == 0x7E) return at(2) == 0x09 && at(3) >= 1 && at(3) <= 3;
    if (at(0) == 0x41)
        return at(2) == 0x42 && at(3) == 0x12 && (at(4) == 0x40 || at(4) == 0x00) && at(5) == 0 &&
               at(6) == 0x7F;
    if (at(0) == 0x43)
        return (at(1) & 0xF0) == 0x10 && at(2) == 0x4C && at(3) == 0 && at(4) == 0 &&
               at(5) == 0x7E && at(6) == 0;
    return false;
}

// An event by its place in the file; the sequence's order is (tick, track, index).
struct Timed {
    int32_t tick;
    int32_t track;
    int32_t index;
    bool kept = true;
    auto operator<=>(const Timed& other) const {
        return std::tie(tick, track, index) <=> std::tie(other.tick, other.track, other.index);
    }
};

// Which system exclusive messages of a time-ordered stream are kept: in each block the first
// MaxPerBlock, past them the block's last reset, and MaxPlayed in all. A reset past a block's
// count stands in for the one kept before it there.
class SysexGate {
  public:
    enum class Verdict { Drop, Keep, KeepLastReset, ReplaceLastReset };

    explicit SysexGate(const SysexLimits& limits) : limits_(limits) {}

    Verdict Offer(int64_t block, bool reset) {
        if (block != block_) {
            block_ = block;
            inBlock_ = 0;
            lastReset_ = false;
        }
        if (inBlock_ < limits_.MaxPerBlock) {
            if (!Take()) return Verdict::Drop;
            ++inBlock_;
            return Verdict::Keep;
        }
        if (!reset) return Verdict::Drop;
        if (lastReset_) return Verdict::ReplaceLastReset;
        if (!Take()) return Verdict::Drop;
        lastReset_ = true;
        return Verdict::KeepLastReset;
    }

  private:
    bool Take() {
        if (kept_ >= limits_.MaxPlayed) return false;
        ++kept_;
        return true;
    }

    const SysexLimits& limits_;
    int64_t block_ = -1;
    int64_t inBlock_ = 0;
    bool lastReset_ = false; // one past the block's count is kept
    int64_t kept_ = 0;
};

// Where a message stands among the output's blocks, counted from the song's start.
int64_t BlockOf(const TempoMap& tempo, int32_t tick, int rate) {
    return tempo.Frame(tick, rate) / AudioOutput::kBlockFrames;
}

// A track's channel messages, and the system exclusive ones the gate keeps of the track
// alone: whatever the whole song keeps of the track is among them (in the song, the track's
// earlier messages still come before each), and no more than the limits allow, however many
// the file holds.
void CollectTrack(const TMidiFile& file, int32_t t, const TempoMap& tempo, int rate,
                  const SysexLimits& limits, std::vector<Timed>& timed) {
    const TMidiTrack& track = file.TrackAt(t);
    SysexGate gate(limits);
    size_t lastReset = 0; // where the kept reset past a block's count is
    for (int32_t i = 0; i < track.Count(); ++i) {
        const TMidiEvent& e = *track.EventAt(i);
        const Timed here{e.time, t, i};
        if (e.status >= 0x80 && e.status <= 0xEF) {
            if (ValidData(e)) timed.push_back(here);
            continue;
        }
        if (!IsSysex(track, e)) continue;
        const TMidiEvent* before = track.EventAt(i - 1);
        // Sent again at once, a message changes nothing; other tracks come before or after both.
        if (before && before->time == e.time && before->status == 0xF0 &&
            SysexBody(track, *before) == SysexBody(track, e))
            continue;
        switch (gate.Offer(BlockOf(tempo, e.time, rate), IsReset(SysexBody(track, e)))) {
        case SysexGate::Verdict::Drop:
            break;
        case SysexGate::Verdict::KeepLastReset:
            lastReset = timed.size();
            [[fallthrough]];
        case SysexGate::Verdict::Keep:
            timed.push_back(here);
            break;
        case SysexGate::Verdict::ReplaceLastReset:
            timed[lastReset] = here; // the order comes from the sort
            break;
        }
    }
}

// The same gate over the whole song in time order: what the tracks kept, once more.
void GateSong(const TMidiFile& file, const TempoMap& tempo, int rate, const SysexLimits& limits,
              std::vector<Timed>& timed) {
    SysexGate gate(limits);
    size_t lastReset = 0;
    for (size_t k = 0; k < timed.size(); ++k) {
        const TMidiTrack& track = file.TrackAt(timed[k].track);
        const TMidiEvent& e = *track.EventAt(timed[k].index);
        if (e.status != 0xF0) continue;
        switch (gate.Offer(BlockOf(tempo, e.time, rate), IsReset(SysexBody(track, e)))) {
        case SysexGate::Verdict::Drop:
            timed[k].kept = false;
            break;
        case SysexGate::Verdict::Keep:
            break;
        case SysexGate::Verdict::ReplaceLastReset:
            timed[lastReset].kept = false;
            [[fallthrough]];
        case SysexGate::Verdict::KeepLastReset:
            lastReset = k;
            break;
        }
    }
}

} // namespace

MidiSequence BuildSequence(const TMidiFile& file, int rate, const SysexLimits& limits) {
    MidiSequence sequence;
    sequence.Rate = rate;
    const TempoMap tempo(file);
    std::vector<Timed> timed;
    for (int t = 0; t < file.NumberOfTracks(); ++t) {
        const TMidiTrack& track = file.TrackAt(t);
        if (track.Count() > 0)
            sequence.LastTick = std::max(sequence.LastTick, track.EventAt(track.Count() - 1)->time);
        CollectTrack(file, t, tempo, rate, limits, timed);
    }
    // One list over all tracks, each track's own order kept at a shared tick.
    std::sort(timed.begin(), timed.end());
    GateSong(file, tempo, rate, limits, timed);
    std::erase_if(timed, [](const Timed& t) { return !t.kept; });
    sequence.Events.reserve(timed.size());
    for (const Timed& t : timed) {
        const TMidiTrack& track = file.TrackAt(t.track);
        const TMidiEvent& e = *track.EventAt(t.index);
        SequenceEvent out{tempo.Frame(t.tick, rate), e.status, e.data1, e.data2, 0};
        if (e.status == 0xF0) {
            out.sysex = static_cast<uint32_t>(sequence.Sysex.size());
            sequence.Sysex.emplace_back(SysexBody(track, e));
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
