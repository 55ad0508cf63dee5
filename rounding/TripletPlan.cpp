#include "rounding/TripletPlan.h"

#include "rounding/RoundingRule.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

namespace korvel {

namespace {

// What the notes starting in one beat of one staff say about its grid.
struct BeatVotes {
    bool AllFine = true;  // every start and end on the binary grid of twice the resolution
    int TripletVotes = 0; // starts nearer a triplet place than any binary one of twice the grid
    int FineVotes = 0;    // starts nearer a binary place of twice the grid than any triplet one
    int64_t BinaryError = 0;
    int64_t TripletError = 0;
    std::vector<std::pair<int64_t, int64_t>> Struck; // start and end of each note so far
};

// A note struck just after one struck before it in the beat, both ending together: a rolled
// chord, whose notes follow each other by a hand's spread and not by a rhythm.
bool Rolled(const BeatVotes& v, int64_t start, int64_t end, int64_t spread) {
    for (const auto& [s, e] : v.Struck)
        if (s < start && start - s <= spread && std::llabs(e - end) <= spread) return true;
    return false;
}

// The place of a grid from origin nearest to tick, and how far it lies.
int64_t Nearest(int64_t tick, int64_t origin, int64_t step) {
    return origin +
           static_cast<int64_t>(std::nearbyint(double(tick - origin) / double(step))) * step;
}
int64_t Distance(int64_t tick, int64_t origin, int64_t step) {
    return std::llabs(tick - Nearest(tick, origin, step));
}

} // namespace

TripletPlan TripletPlan::Make(const Song& song) {
    TripletPlan plan;
    plan.q_ = song.TicksPerQuarter;
    plan.res_ = song.ResolutionIndex;
    plan.perQuarter_ = TripletsPerQuarter(plan.q_, plan.res_);
    plan.binStep_ = GridStep(plan.q_, plan.res_);
    if (!plan.Active() || plan.binStep_ <= 0) return TripletPlan{};
    plan.FindBeats(song);
    plan.ChooseBeats(song);
    plan.MakeSpans(plan.HalfBars(song));
    return plan;
}

// The quarter beats: whole quarters of bars in meters of quarters or longer.
void TripletPlan::FindBeats(const Song& song) {
    int32_t denominator = 4;
    for (int32_t t = 1; t < song.LoadedRowCount; ++t) {
        const EventRow& r = song.LoadedEvents[size_t(t)];
        if (r.Is(kMeterRow)) {
            denominator = r.Duration;
            if (!bars_.empty() && bars_.back().first == r.Start) bars_.back().second = denominator;
        } else if (r.Is(kBarRow)) {
            bars_.push_back({RoundStart(r.Start, q_, res_), denominator});
        }
    }
    for (size_t b = 0; b + 1 < bars_.size(); ++b) {
        if (bars_[b].second > 4 || bars_[b].second < 1) continue;
        for (int64_t at = bars_[b].first; at + q_ <= bars_[b + 1].first; at += q_)
            beats_.push_back(at);
    }
}

// Each staff's beats, voted on by the notes that start in them.
void TripletPlan::ChooseBeats(const Song& song) {
    const int64_t fine = binStep_ / 2 > 0 ? binStep_ / 2 : binStep_;
    // Files written by notation programs still start notes a tick or two off the grid.
    const int64_t slack = q_ / 96;
    auto onFine = [&](int64_t tick, int64_t beat) { return Distance(tick, beat, fine) <= slack; };
    std::unordered_map<int64_t, BeatVotes> votes;
    for (int32_t t = 1; t < song.LoadedRowCount; ++t) {
        const EventRow& L = song.LoadedEvents[size_t(t)];
        if (!L.IsNote()) continue;
        const int32_t s = song.SelectedRank[size_t(L.Track)];
        const int64_t beat = BeatOf(L.Start);
        if (s < 1 || beat < 0) continue;
        const int64_t b = beats_[size_t(beat)];
        BeatVotes& v = votes[beat * (kMaxTracks + 1) + s];
        const int64_t end = int64_t{L.Start} + L.Duration;
        const bool rolled = Rolled(v, L.Start, end, q_ / 8);
        v.Struck.push_back({L.Start, end});
        if (rolled) continue;
        v.AllFine = v.AllFine && onFine(L.Start, b) && onFine(end, b);
        const int64_t triplet = SnapInBeat(L.Start, b);
        const int64_t fineError = Distance(L.Start, b, fine);
        const int64_t tripletError = std::llabs(L.Start - triplet);
        v.BinaryError += std::llabs(L.Start - RoundStart(L.Start, q_, res_));
        v.TripletError += tripletError;
        if (tripletError < fineError && (triplet - b) % binStep_ != 0) ++v.TripletVotes;
        const int64_t finePlace = Nearest(L.Start, b, fine);
        if (fineError < tripletError && SnapInBeat(finePlace, b) != finePlace) ++v.FineVotes;
    }
    triplets_.assign(size_t(song.SelectedCount) + 1, {});
    for (const auto& [key, v] : votes)
        if (!v.AllFine && v.TripletVotes > 0 && v.TripletVotes >= v.FineVotes &&
            v.TripletError < v.BinaryError)
            triplets_[size_t(key % (kMaxTracks + 1))].push_back(key / (kMaxTracks + 1));
    marks_.assign(triplets_.size(), {});
    for (size_t staff = 0; staff < triplets_.size(); ++staff) {
        std::vector<int64_t>& beats = triplets_[staff];
        std::sort(beats.begin(), beats.end());
        if (beats.empty()) continue;
        marks_[staff].assign(beats_.size(), false);
        for (int64_t beat : beats) marks_[staff][size_t(beat)] = true;
    }
}

// Per staff, the first beats of half bars of triplet quarters: two triplet beats from beat 1
// or 3 of a bar, and a note from a triplet place of the first over the middle.
std::vector<std::vector<int64_t>> TripletPlan::HalfBars(const Song& song) const {
    std::vector<std::vector<int64_t>> halves(triplets_.size());
    for (int32_t t = 1; t < song.LoadedRowCount; ++t) {
        const EventRow& L = song.LoadedEvents[size_t(t)];
        if (!L.IsNote()) continue;
        const int32_t s = song.SelectedRank[size_t(L.Track)];
        const int64_t beat = BeatOf(L.Start);
        if (s < 1 || beat < 0 || size_t(beat) + 1 >= beats_.size()) continue;
        const int64_t b = beats_[size_t(beat)], middle = b + q_;
        if (beats_[size_t(beat) + 1] != middle || !TripletBeat(s, beat) ||
            !TripletBeat(s, beat + 1))
            continue;
        auto bar = std::upper_bound(bars_.begin(), bars_.end(), std::pair{b, INT32_MAX});
        if (bar == bars_.begin() || (b - std::prev(bar)->first) % (2 * q_) != 0) continue;
        const int64_t start = Snap(s, L.Start);
        const int64_t end = Snap(s, int64_t{L.Start} + L.Duration);
        if ((start - b) % binStep_ != 0 && start < middle && end > middle)
            halves[size_t(s)].push_back(beat);
    }
    for (auto& half : halves) std::sort(half.begin(), half.end());
    return halves;
}

void TripletPlan::MakeSpans(const std::vector<std::vector<int64_t>>& halves) {
    for (size_t s = 1; s < triplets_.size(); ++s) {
        const std::vector<int64_t>& half = halves[s];
        for (int64_t beat : triplets_[s]) {
            const int64_t b = beats_[size_t(beat)];
            if (!spans_.empty() && spans_.back().Staff == int32_t(s) && spans_.back().End > b)
                continue; // the second beat of a half bar
            const bool merged = std::binary_search(half.begin(), half.end(), beat);
            spans_.push_back({int32_t(s), b, b + (merged ? 2 * q_ : q_)});
        }
    }
}

int64_t TripletPlan::Place(int64_t beat, int64_t k) const {
    return beat + static_cast<int64_t>(std::nearbyint(double(k) * q_ / perQuarter_));
}

int64_t TripletPlan::SnapInBeat(int64_t tick, int64_t beat) const {
    const double k = std::nearbyint(double(tick - beat) * perQuarter_ / q_);
    return Place(beat, static_cast<int64_t>(k));
}

int64_t TripletPlan::BeatOf(int64_t tick) const {
    const int64_t at = tick + q_ / perQuarter_ / 2;
    // Rows come in the order of time: the beat asked for last, or the next, most often.
    auto holds = [&](size_t i) {
        return i < beats_.size() && beats_[i] <= at && at < beats_[i] + q_;
    };
    if (holds(hint_)) return int64_t(hint_);
    if (holds(hint_ + 1)) return int64_t(++hint_);
    auto it = std::upper_bound(beats_.begin(), beats_.end(), at);
    if (it == beats_.begin()) return -1;
    --it;
    if (at >= *it + q_) return -1;
    hint_ = size_t(it - beats_.begin());
    return int64_t(hint_);
}

bool TripletPlan::TripletBeat(int32_t staff, int64_t beat) const {
    if (staff < 1 || size_t(staff) >= marks_.size() || beat < 0) return false;
    const std::vector<bool>& marks = marks_[size_t(staff)];
    return size_t(beat) < marks.size() && marks[size_t(beat)];
}

bool TripletPlan::InTriplets(int32_t staff, int64_t tick) const {
    return Active() && TripletBeat(staff, BeatOf(tick));
}

int64_t TripletPlan::Snap(int32_t staff, int64_t tick) const {
    const int64_t beat = Active() ? BeatOf(tick) : -1;
    if (!TripletBeat(staff, beat)) return RoundStart(tick, q_, res_);
    return SnapInBeat(tick, beats_[size_t(beat)]);
}

int32_t TripletPlan::StepAt(int32_t staff, int64_t tick) const {
    const int64_t beat = Active() ? BeatOf(tick) : -1;
    if (!TripletBeat(staff, beat)) return binStep_;
    const int64_t b = beats_[size_t(beat)];
    const int64_t k = static_cast<int64_t>(std::nearbyint(double(tick - b) * perQuarter_ / q_));
    return static_cast<int32_t>(Place(b, k + 1) - Place(b, k));
}

const TupletSpan* TripletPlan::SpanAfter(int32_t staff, int64_t tick) const {
    auto it = korvel::SpanAfter(spans_, staff, tick);
    return it != spans_.end() && it->Staff == staff ? &*it : nullptr;
}

const TupletSpan* TripletPlan::SpanAt(int32_t staff, int64_t tick) const {
    return SpanHolding(spans_, staff, tick);
}

} // namespace korvel
