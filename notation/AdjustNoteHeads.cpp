#include "notation/AdjustNoteHeads.h"

#include "rounding/TableRows.h"
#include "song/Meter.h"

#include <algorithm>
#include <tuple>
#include <vector>

namespace korvel {
namespace {

// Bar durations below or at this many ticks are not narrowed further.
int32_t NarrowestBar(const Song& song) {
    return song.TicksPerQuarter / 4;
}

void HalveBarDuration(EventRow& bar, const Song& song) {
    if (bar.Duration > NarrowestBar(song)) bar.Duration /= 2;
}

// The stem-end note of a chord keeps its head where it is.
bool IsStemEnd(const WritableRows& rows, int32_t row) {
    const ChordGroup& g = rows.Group(row);
    const int32_t key = rows.Row(row).Type;
    return g.IsChord != 0 && (g.StemUp != 0 ? g.HighKey == key : g.LowKey == key);
}

// The note rows sorted by where they sound and sit: start, staff, octave, step, then row.
// The first partner of a second within a bar is then one binary search away.
class NotePlaces {
  public:
    using Place = std::tuple<int32_t, int32_t, int, int, int32_t>;

    explicit NotePlaces(const WritableRows& rows) {
        for (int32_t r = 1; r <= rows.Count(); ++r)
            if (rows.Row(r).IsNote()) places_.push_back(PlaceOf(rows, r, 0, r));
        std::sort(places_.begin(), places_.end());
    }

    static Place PlaceOf(const WritableRows& rows, int32_t row, int stepShift, int32_t at) {
        const EventRow& e = rows.Row(row);
        const AXRE& ax = rows.Axre(row);
        return {e.Start, e.Track, ax.StaffOctave, ax.StaffStep + stepShift, at};
    }

    // The first note row in first..last at the place of `row` with its step shifted; 0 for none.
    int32_t FirstAt(const WritableRows& rows, int32_t row, int stepShift, int32_t first,
                    int32_t last) const {
        const Place wanted = PlaceOf(rows, row, stepShift, first);
        const auto it = std::lower_bound(places_.begin(), places_.end(), wanted);
        if (it == places_.end()) return 0;
        const auto samePlace = [](const Place& a, const Place& b) {
            return std::get<0>(a) == std::get<0>(b) && std::get<1>(a) == std::get<1>(b) &&
                   std::get<2>(a) == std::get<2>(b) && std::get<3>(a) == std::get<3>(b);
        };
        if (!samePlace(*it, wanted) || std::get<4>(*it) > last) return 0;
        return std::get<4>(*it);
    }

  private:
    std::vector<Place> places_;
};

// The first note of the bar a step above or below j, starting with it on its staff and in
// its octave; 0 for none.
int32_t FirstSecondPartner(const WritableRows& rows, const NotePlaces& places, int32_t j,
                           int32_t first, int32_t last) {
    const int32_t above = places.FirstAt(rows, j, +1, first, last);
    const int32_t below = places.FirstAt(rows, j, -1, first, last);
    if (above == 0) return below;
    if (below == 0) return above;
    return std::min(above, below);
}

void DisplaceSecond(WritableRows& rows, const NotePlaces& places, int32_t j, int64_t bar) {
    if (!rows.Row(j).IsNote() || IsStemEnd(rows, j)) return;
    const WritableRows::Range range = rows.BarRange(bar);
    if (range.First > range.Last) return;
    const int32_t k = FirstSecondPartner(rows, places, j, range.First, range.Last);
    if (k != 0 && rows.Axre(k).IsNote == 1) rows.Axre(j).IsNote = 0;
}

// Accidentals behind naturals widen a note: its bar gets narrower columns.
void WalkRows(const Song& song, WritableRows& rows) {
    const NotePlaces places(rows);
    int32_t barRow = 1;
    int64_t bar = 0;
    for (int32_t j = 1; j <= rows.Count(); ++j) {
        if (rows.Row(j).Is(kBarRow)) {
            barRow = j;
            ++bar;
        }
        const AXRE& ax = rows.Axre(j);
        if (ax.Accidental != Accidental::None && ax.NaturalCount != 0)
            HalveBarDuration(rows.Row(barRow), song);
        DisplaceSecond(rows, places, j, bar);
    }
}

// Shortest note Duration over rows lo..hi in O(1) after an O(n log n) build.
class ShortestNotes {
  public:
    explicit ShortestNotes(const WritableRows& rows) {
        levels_.emplace_back(static_cast<size_t>(rows.Count()) + 1, kNoNote);
        for (int32_t r = 1; r <= rows.Count(); ++r)
            if (rows.Row(r).IsNote()) levels_[0][static_cast<size_t>(r)] = rows.Row(r).Duration;
        for (size_t width = 1; 2 * width <= levels_[0].size(); width *= 2) {
            const std::vector<int32_t>& prev = levels_.back();
            std::vector<int32_t> next(prev.size() - width);
            for (size_t i = 0; i < next.size(); ++i) next[i] = std::min(prev[i], prev[i + width]);
            levels_.push_back(std::move(next));
        }
    }
    static constexpr int32_t kNoNote = 50000;

    // Rows lo..hi, both within 0..count and lo <= hi.
    int32_t Over(int32_t lo, int32_t hi) const {
        size_t level = 0;
        while ((size_t{2} << level) <= static_cast<size_t>(hi - lo + 1)) ++level;
        const std::vector<int32_t>& v = levels_[level];
        return std::min(v[static_cast<size_t>(lo)],
                        v[static_cast<size_t>(hi) + 1 - (size_t{1} << level)]);
    }

  private:
    std::vector<std::vector<int32_t>> levels_;
};

bool IsKnownDenominator(int32_t d) {
    return d == 1 || d == 2 || d == 4 || d == 8 || d == 16 || d == 32;
}

// Bars whose shortest note is a beat or longer need only half their column width.
void NarrowBars(const Song& song, WritableRows& rows, int32_t lastBar) {
    const ShortestNotes shortest(rows);
    const int32_t count = rows.Count();
    // The last meter row with a known denominator at or before each row.
    std::vector<int32_t> lastMeter(static_cast<size_t>(count) + 1, 0);
    for (int32_t r = 1; r <= count; ++r) {
        const EventRow& e = rows.Row(r);
        lastMeter[static_cast<size_t>(r)] = e.Is(kMeterRow) && IsKnownDenominator(e.Duration)
                                                ? r
                                                : lastMeter[static_cast<size_t>(r - 1)];
    }
    double beat = 1; // before any meter row: a quarter, as in the default meter
    for (int64_t b = 1; b <= int64_t{lastBar} - 1; ++b) {
        const auto [lo, hi] = rows.BarRange(b);
        if (lo > hi) continue;
        const int32_t meter = lastMeter[static_cast<size_t>(hi)];
        if (meter >= lo && meter > 0) beat = BeatFactor(rows.Row(meter).Duration);
        const int32_t d = std::min(shortest.Over(lo, hi), ShortestNotes::kNoNote);
        if (d < ShortestNotes::kNoNote && d >= song.TicksPerQuarter * beat)
            HalveBarDuration(rows.Row(lo), song);
    }
}

} // namespace

void AdjustNoteHeads(const Song& song, RoundedTable& table) {
    WritableRows rows(song, table);
    if (rows.Count() == 0) return;
    WalkRows(song, rows);
    NarrowBars(song, rows, table.LastBar);
}

} // namespace korvel
