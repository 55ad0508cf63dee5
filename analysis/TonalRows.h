// What the tonal walk asks of the rows: the key tables, and indexes over the rows that keep
// its per-row questions about regions and bars from rescanning them.
#pragma once

#include "analysis/TonalAnalysis.h"
#include "rounding/TableRows.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <tuple>
#include <vector>

namespace korvel::tonal {

// --- the keys ------------------------------------------------------------------------------

struct KeyFacts {
    std::array<int, 5> OffScale;
    int RaisedSeventh; // of the relative minor
    int RaisedSixth;
    int MajorTonic;
    int MinorTonic;
    int Dominant;
};

inline constexpr std::array<KeyFacts, kKeyCount> kKeys = {{
    {{1, 3, 6, 8, 10}, 8, 6, 0, 9, 7},   // 0 C/a
    {{1, 3, 5, 8, 10}, 3, 1, 7, 4, 2},   // 1 G/e
    {{0, 3, 5, 8, 10}, 10, 8, 2, 11, 9}, // 2 D/h
    {{0, 3, 5, 7, 10}, 5, 3, 9, 6, 4},   // 3 A/fis
    {{0, 2, 5, 7, 10}, 0, 10, 4, 1, 11}, // 4 E/cis
    {{0, 2, 5, 7, 9}, 7, 5, 11, 8, 6},   // 5 H/gis
    {{0, 2, 4, 7, 9}, 2, 0, 6, 3, 1},    // 6 Fis/dis
    {{2, 4, 7, 9, 11}, 9, 7, 1, 10, 8},  // 7 Cis/ais
    {{1, 3, 6, 8, 11}, 1, 11, 5, 2, 0},  // 8 F/d
    {{1, 4, 6, 8, 11}, 6, 4, 10, 7, 5},  // 9 B/g
    {{1, 4, 6, 9, 11}, 11, 9, 3, 0, 10}, // 10 Es/c
    {{2, 4, 6, 9, 11}, 4, 2, 8, 5, 3},   // 11 As/f
    {{2, 4, 7, 9, 11}, 9, 7, 1, 10, 8},  // 12 Des/b
    {{0, 2, 4, 7, 9}, 2, 0, 6, 3, 1},    // 13 Ges/es
    {{0, 2, 5, 7, 9}, 7, 5, 11, 8, 6},   // 14 Ces/as
}};

inline const KeyFacts* FactsOf(int key) {
    return IsKeyIndex(key) ? &kKeys[static_cast<size_t>(key)] : nullptr;
}

struct BeatPos {
    int64_t Bar = 0;
    int64_t Beat = 0;
};

// The beat after `pos`: the next beat of the bar, or beat 1 of the next bar after the last.
inline BeatPos FollowingBeat(BeatPos pos, const TonalMeter& meter) {
    if (pos.Beat < meter.BeatsPerBar) return {pos.Bar, pos.Beat + 1};
    return {pos.Bar + 1, 1};
}

// --- lookups over the rows ----------------------------------------------------------------

// The rows, bars and chord records the pass reads, with indexes that keep its per-row
// questions about regions and bars from rescanning them.
class TonalRows {
  public:
    using Range = TableRows::Range;

    TonalRows(const Song& song, const RoundedTable& table)
        : song_(song), table_(table), rows_(song, table, RowReach::ThroughEndRow),
          lastRow_(rows_.Last()) {
        IndexChords();
        IndexNotes();
        IndexBarPcs();
    }

    int32_t LastRow() const { return lastRow_; }
    const EventRow& Row(int32_t n) const { return rows_.Row(n); }
    const AAOutRecord& Chord(int32_t n) const { return rows_.Axre(n).AAOut; }
    bool Readable(int32_t n) const { return rows_.InReach(n); }
    int64_t BarTableEnd() const { return rows_.BarTableEnd(); }

    // A bar at or beyond LastBar has no rows.
    Range BarRange(int64_t bar) const {
        if (bar < 1 || bar >= table_.LastBar || bar + 1 >= rows_.BarTableEnd()) return {};
        return rows_.BarRange(bar);
    }
    int64_t BarStart(int64_t bar) const {
        const Range r = BarRange(bar);
        return r.First <= r.Last ? Row(r.First).Start : 0;
    }
    int64_t BeatOf(int32_t n, int64_t barStart, const TonalMeter& meter) const {
        return BeatOfTick(Row(n).Start, song_.TicksPerQuarter, meter.BeatsPerBar, barStart,
                          meter.Denominator);
    }

    ModeWeights Weights(int key, int32_t first, int32_t last) const {
        const KeyFacts* facts = FactsOf(key);
        if (!facts) return {};
        if (first == 0) first = 1;
        const auto sum = [&](const WeightList& list) {
            const auto lo = std::lower_bound(list.Rows.begin(), list.Rows.end(), first);
            const auto hi = std::upper_bound(list.Rows.begin(), list.Rows.end(), last);
            if (hi <= lo) return int64_t{0};
            return list.Sums[static_cast<size_t>(hi - list.Rows.begin())] -
                   list.Sums[static_cast<size_t>(lo - list.Rows.begin())];
        };
        return {sum(major_[static_cast<size_t>(facts->MajorTonic)]),
                sum(minor_[static_cast<size_t>(facts->MinorTonic)])};
    }

    // Some note row first..last has pitch class pc.
    bool NoteWithPcIn(int pc, int32_t first, int32_t last) const {
        if (pc < 0 || pc > 11) return false;
        const auto& rows = notesByPc_[static_cast<size_t>(pc)];
        const auto it = std::lower_bound(rows.begin(), rows.end(), first);
        return it != rows.end() && *it <= last;
    }

    bool BarHasPc(int64_t bar, int pc) const {
        if (bar < 1 || bar >= static_cast<int64_t>(barPcs_.size()) || pc < 0 || pc > 11)
            return false;
        return (barPcs_[static_cast<size_t>(bar)] >> pc) & 1u;
    }

    // Some note row of the bar has the key number.
    bool BarHasKey(int64_t bar, int64_t keyNumber) {
        if (bar != keysBar_) {
            keysBar_ = bar;
            barKeys_.clear();
            const Range r = BarRange(bar);
            for (int32_t n = r.First; n <= r.Last; ++n)
                if (Row(n).IsNote()) barKeys_.push_back(Row(n).Type);
            std::sort(barKeys_.begin(), barKeys_.end());
        }
        return std::binary_search(barKeys_.begin(), barKeys_.end(), keyNumber);
    }

    // Some note row of the bar, after row `after`, of channel `kind`, at the beat, has the
    // key number.
    bool KeyAtBeat(BeatPos pos, const TonalMeter& meter, int32_t kind, int64_t keyNumber,
                   int32_t after) {
        const BeatIndex& index = IndexOf(pos.Bar, meter);
        const auto probe = std::make_tuple(pos.Beat, kind, keyNumber, after + int64_t{1});
        const auto it = std::lower_bound(index.ByKey.begin(), index.ByKey.end(), probe);
        return it != index.ByKey.end() && std::get<0>(*it) == pos.Beat &&
               std::get<1>(*it) == kind && std::get<2>(*it) == keyNumber;
    }

    bool PcAtBeat(BeatPos pos, const TonalMeter& meter, int32_t kind, int pc) {
        const BeatIndex& index = IndexOf(pos.Bar, meter);
        return std::binary_search(index.ByPc.begin(), index.ByPc.end(),
                                  std::make_tuple(pos.Beat, kind, pc));
    }

  private:
    struct WeightList {
        std::vector<int32_t> Rows;
        std::vector<int64_t> Sums{0}; // Sums[i]: weight of the first i rows
        void Add(int32_t row, int64_t weight) {
            Rows.push_back(row);
            Sums.push_back(Sums.back() + weight);
        }
    };

    // The note rows of one bar by beat, channel and key number (or pitch class), under one
    // meter.
    struct BeatIndex {
        int64_t Bar = -1;
        TonalMeter Meter{};
        std::vector<std::tuple<int64_t, int32_t, int64_t, int64_t>> ByKey; // ..., row
        std::vector<std::tuple<int64_t, int32_t, int>> ByPc;
    };

    void IndexChords() {
        for (int32_t n = 1; n <= lastRow_; ++n) {
            const AAOutRecord& c = Chord(n);
            if (c.ChordRoot == kNoRoot) continue;
            const int weight = c.OnBarStart ? 2 : 1;
            const size_t pc = static_cast<size_t>(c.ChordRoot % 12);
            if (c.ChordCode == kMajor || c.ChordCode == kAugmented) major_[pc].Add(n, weight);
            if (c.ChordCode == kMinor || c.ChordCode == kDiminished) minor_[pc].Add(n, weight);
        }
    }

    void IndexNotes() {
        for (int32_t n = 0; n <= lastRow_; ++n)
            if (Row(n).IsNote())
                notesByPc_[static_cast<size_t>(PitchClassOf(Row(n).Type))].push_back(n);
    }

    void IndexBarPcs() {
        const int64_t bars = std::min<int64_t>(table_.LastBar, rows_.BarTableEnd());
        barPcs_.assign(static_cast<size_t>(std::max<int64_t>(bars, 0)), 0);
        for (int64_t b = 1; b < bars; ++b) {
            const Range r = BarRange(b);
            for (int32_t n = r.First; n <= r.Last; ++n)
                if (Row(n).IsNote())
                    barPcs_[static_cast<size_t>(b)] |=
                        static_cast<uint16_t>(1u << PitchClassOf(Row(n).Type));
        }
    }

    const BeatIndex& IndexOf(int64_t bar, const TonalMeter& meter) {
        for (const BeatIndex& index : beatIndexes_)
            if (index.Bar == bar && index.Meter.BeatsPerBar == meter.BeatsPerBar &&
                index.Meter.Denominator == meter.Denominator)
                return index;
        BeatIndex& index = beatIndexes_[nextSlot_];
        nextSlot_ = (nextSlot_ + 1) % beatIndexes_.size();
        index = BeatIndex{bar, meter, {}, {}};
        const Range r = BarRange(bar);
        const int64_t start = BarStart(bar);
        for (int32_t n = r.First; n <= r.Last; ++n) {
            const EventRow& row = Row(n);
            if (!row.IsNote()) continue;
            const int64_t beat = BeatOf(n, start, meter);
            index.ByKey.emplace_back(beat, row.Kind, row.Type, n);
            index.ByPc.emplace_back(beat, row.Kind, PitchClassOf(row.Type));
        }
        std::sort(index.ByKey.begin(), index.ByKey.end());
        std::sort(index.ByPc.begin(), index.ByPc.end());
        return index;
    }

    const Song& song_;
    const RoundedTable& table_;
    TableRows rows_;
    int32_t lastRow_ = -1;
    std::array<WeightList, 12> major_;
    std::array<WeightList, 12> minor_;
    std::array<std::vector<int32_t>, 12> notesByPc_;
    std::vector<uint16_t> barPcs_;
    int64_t keysBar_ = -1;
    std::vector<int64_t> barKeys_;
    std::array<BeatIndex, 3> beatIndexes_;
    size_t nextSlot_ = 0;
};

// --- the rules, over the lookups ------------------------------------------------------------

bool DominantFollowsIn(TonalRows& rows, int64_t keyNumber, int32_t bar, int key);
bool KeyChangeCheckIn(TonalRows& rows, const KeyChangeQuery& q);

} // namespace korvel::tonal
