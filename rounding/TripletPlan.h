// Which beats of which staff a grid with triplets rounds to triplets, and the grid points of
// every staff and tick under that choice.
#pragma once

#include "rounding/RoundedTable.h"
#include "song/Song.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace korvel {

// The choice is made per staff and per quarter beat, from the notes that start there: a beat
// whose notes start and end on the binary grid of twice the resolution stays binary; one whose
// starts lean at least as often to a triplet place as to that finer grid, and lie nearer the
// triplet grid than the binary one in all, takes triplets (the later notes of a rolled chord
// do not count). Two triplet beats of one half bar that a note crosses from a triplet place are
// one span of triplet quarters. Only whole quarter beats of bars in meters of quarters or
// longer take triplets; a span never crosses a bar line.
class TripletPlan {
  public:
    // A plan without triplets for a binary grid, or ticks per quarter without a triplet step.
    TripletPlan() = default;
    static TripletPlan Make(const Song& song);

    bool Active() const { return perQuarter_ > 0; }
    // The grid point nearest tick for a note of staff s: of its beat's triplet grid, or of the
    // binary grid.
    int64_t Snap(int32_t staff, int64_t tick) const;
    // Whether tick lies in a beat of staff s that takes triplets.
    bool InTriplets(int32_t staff, int64_t tick) const;
    // The length of the grid step from grid point tick on staff s.
    int32_t StepAt(int32_t staff, int64_t tick) const;
    // The span of staff s that holds tick, or nullptr.
    const TupletSpan* SpanAt(int32_t staff, int64_t tick) const;
    // The first span of staff s that starts after tick, or nullptr.
    const TupletSpan* SpanAfter(int32_t staff, int64_t tick) const;
    // Sorted by staff, then start.
    const std::vector<TupletSpan>& Spans() const { return spans_; }

  private:
    void FindBeats(const Song& song);
    void ChooseBeats(const Song& song);
    std::vector<std::vector<int64_t>> HalfBars(const Song& song) const;
    void MakeSpans(const std::vector<std::vector<int64_t>>& halves);

    // The beat whose grid rounds tick, or -1: ticks up to half a triplet step before a beat
    // belong to it.
    int64_t BeatOf(int64_t tick) const;
    bool TripletBeat(int32_t staff, int64_t beat) const;

    int64_t Place(int64_t beat, int64_t k) const; // the k-th triplet place from a beat
    int64_t SnapInBeat(int64_t tick, int64_t beat) const;

    int32_t q_ = 0;
    int res_ = 0;
    int32_t perQuarter_ = 0; // triplet places in a quarter
    int32_t binStep_ = 0;
    std::vector<std::pair<int64_t, int32_t>> bars_; // start, meter denominator
    std::vector<int64_t> beats_;                    // starts of the whole quarter beats
    std::vector<std::vector<int64_t>> triplets_;    // per staff: its triplet beats, sorted
    std::vector<std::vector<bool>> marks_;          // per staff with triplets: [beat] takes them
    mutable size_t hint_ = 0;                       // the beat BeatOf found last
    std::vector<TupletSpan> spans_;
};

} // namespace korvel
