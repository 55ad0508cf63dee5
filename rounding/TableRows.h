// The one bounded view of the rounded table: which rows a pass reads, its bars, its records.
#pragma once

#include "rounding/RoundedTable.h"
#include "song/Meter.h"
#include "song/Song.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <vector>

namespace korvel {

// The staff and the passes over single rows read the song's rows 1..EventCount. The walks
// over bars read from row 0 through the end row after them, since a bar row never written
// reads 0 and the last bar row may be the end row; both rows are real elements of the table.
enum class RowReach { SongRows, ThroughEndRow };

struct RowRange {
    int32_t First = 1;
    int32_t Last = 0; // empty when below First
};

// A row or record outside the reach, or beyond the array that holds it, reads as all zero,
// so a look ahead past the end or a stray row number in a record never leaves the arrays.
// Writes outside it land in a scratch record and are lost. Table is RoundedTable for a
// pass that writes records, const RoundedTable for one that only reads. The arrays keep
// their sizes while a view of them lives.
template <typename Table> class BasicTableRows {
    static constexpr bool kReadOnly = std::is_const_v<Table>;
    template <typename T> using Elem = std::conditional_t<kReadOnly, const T, T>;
    template <typename T> using Ref = Elem<T>&;

    // An array's first element and how many of its elements from first_ on are within
    // reach: a read at n is one unsigned comparison of n - first_ against End.
    template <typename T> struct Span {
        Elem<T>* Data = nullptr;
        uint64_t End = 0;
    };

  public:
    BasicTableRows(const Song& song, Table& table, RowReach reach = RowReach::SongRows)
        : table_(table), ticksPerQuarter_(song.TicksPerQuarter) {
        const int64_t held = int64_t(table.RoundedEvents.size()) - 1;
        count_ = std::clamp<int64_t>(song.EventCount, 0, std::max<int64_t>(held, 0));
        const bool end = reach == RowReach::ThroughEndRow;
        first_ = end ? 0 : 1;
        last_ = end ? std::min<int64_t>(int64_t{song.EventCount} + 1, held) : count_;
        rows_ = SpanOf<EventRow>(table.RoundedEvents);
        axres_ = SpanOf<AXRE>(table.AXREs);
        groups_ = SpanOf<ChordGroup>(table.ChordGroups);
        beams_ = SpanOf<BeamLink>(table.BeamLinks);
        ties_ = SpanOf<uint8_t>(table.TiePiece);
    }

    // Rows 1..Count() are the song's rows that the rounded table holds.
    int32_t Count() const { return static_cast<int32_t>(count_); }
    // The last row within reach: Count(), or the end row after it; -1 for an empty table.
    int32_t Last() const { return static_cast<int32_t>(last_); }
    bool InReach(int64_t n) const { return n >= first_ && n <= last_; }
    bool InTable(int64_t n) const { return n >= 1 && n <= count_; }
    int32_t TicksPerQuarter() const { return ticksPerQuarter_; }

    const EventRow& Row(int64_t n) const { return Read(rows_, n); }
    Ref<EventRow> Row(int64_t n) { return Write(rows_, n); }
    const AXRE& Axre(int64_t n) const { return Read(axres_, n); }
    Ref<AXRE> Axre(int64_t n) { return Write(axres_, n); }
    const ChordGroup& Group(int64_t n) const { return Read(groups_, n); }
    Ref<ChordGroup> Group(int64_t n) { return Write(groups_, n); }
    const BeamLink& Beam(int64_t n) const { return Read(beams_, n); }
    Ref<BeamLink> Beam(int64_t n) { return Write(beams_, n); }
    uint8_t TiePiece(int64_t n) const { return Read(ties_, n); }
    // The spans of triplets, sorted by staff and start; none on a binary grid.
    const std::vector<TupletSpan>& TupletSpans() const { return table_.TupletSpans; }

    // The row bar b starts at; a bar never written, or beyond the bar table, reads 0.
    int32_t BarRow(int64_t b) const {
        const auto& bars = table_.BarRows;
        return b >= 0 && b < int64_t(bars.size()) ? bars[static_cast<size_t>(b)] : 0;
    }
    // The bars 1..BarTableEnd()-1 have a bar row, the last of them LastBar or the one before.
    int64_t BarTableEnd() const { return int64_t(table_.BarRows.size()); }

    using Range = RowRange;
    // The rows of bar b: its bar row through the next bar's, cut to the reach.
    Range BarRange(int64_t b) const {
        return {std::max(BarRow(b), 0), std::min<int32_t>(BarRow(b + 1), Last())};
    }

  private:
    template <typename T, typename V> Span<T> SpanOf(V& v) const {
        const int64_t end = std::min<int64_t>(last_ + 1, int64_t(v.size())) - first_;
        return {v.data(), uint64_t(std::max<int64_t>(end, 0))};
    }

    template <typename T> static inline const T kEmpty{};

    template <typename T> const T& Read(const Span<T>& s, int64_t n) const {
        return uint64_t(n - first_) < s.End ? s.Data[n] : kEmpty<T>;
    }
    template <typename T> Ref<T> Write(const Span<T>& s, int64_t n) {
        if constexpr (kReadOnly) {
            return Read(s, n);
        } else {
            if (uint64_t(n - first_) < s.End) return s.Data[n];
            thread_local T scratch;
            scratch = T{};
            return scratch;
        }
    }

    Table& table_;
    int32_t ticksPerQuarter_;
    int64_t count_ = 0;
    int64_t first_ = 1;
    int64_t last_ = 0;
    Span<EventRow> rows_;
    Span<AXRE> axres_;
    Span<ChordGroup> groups_;
    Span<BeamLink> beams_;
    Span<uint8_t> ties_;
};

using TableRows = BasicTableRows<const RoundedTable>;
using WritableRows = BasicTableRows<RoundedTable>;

// Key index of a key row, or nothing when its value names no key (the key stays).
inline std::optional<int> KeyOfRow(const EventRow& row) {
    return KeyIndexOfValue(row.Value);
}
// The meter a meter row sets: numerator Value, denominator Duration.
inline Meter MeterOfRow(const EventRow& row) {
    return {row.Value, row.Duration};
}
// The meter in force at the start: the first meter row of the table, else 4/4.
inline Meter InitialMeter(const TableRows& rows) {
    for (int32_t t = 1; t <= rows.Count(); ++t)
        if (rows.Row(t).Is(kMeterRow)) return MeterOfRow(rows.Row(t));
    return {};
}

} // namespace korvel
