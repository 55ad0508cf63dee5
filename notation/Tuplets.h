// Where the staves hold triplets, and the note value a row is written as there.
#pragma once

#include "notation/NoteValues.h"
#include "rounding/TableRows.h"

#include <algorithm>
#include <cstdint>

namespace korvel {

static_assert(kQuarterNote.Units() == kUnitsPerQuarter);

// The span of triplets of a staff that holds tick, or nullptr.
template <typename Table>
const TupletSpan* TupletSpanAt(const BasicTableRows<Table>& rows, int32_t staff, int64_t tick) {
    return SpanHolding(rows.TupletSpans(), staff, tick);
}

// A tick from the song's start as the written notes count it: to the nearest sixty-fourth
// where no triplets are, else to the nearest unit, in which a triplet place is whole.
template <typename Table>
WrittenDuration WrittenTime(const BasicTableRows<Table>& rows, int64_t tick) {
    const int32_t q = rows.TicksPerQuarter();
    if (!rows.TupletSpans().empty()) return WrittenDuration::OfUnits(UnitsOfTick(tick, q));
    return kSixtyFourthNote * (q > 0 ? RoundRatio(tick * (kQuarterNote / kSixtyFourthNote), q) : 0);
}

// The length a row lasts, written: where a song has no triplets its ticks rounded down to
// whole sixty-fourths, else from its start to its end in units.
template <typename Table> WrittenDuration RowLength(const BasicTableRows<Table>& rows, int64_t n) {
    const EventRow& row = rows.Row(n);
    if (rows.TupletSpans().empty()) return WrittenLength(row.Duration, rows.TicksPerQuarter());
    return WrittenTime(rows, int64_t{row.Start} + row.Duration) - WrittenTime(rows, row.Start);
}

// The value a row is drawn and named with: its length, or in a span of triplets the value that
// three of it take the time of two of (a triplet eighth lasts 2/3 of an eighth); a row that
// fills its span is written plain.
template <typename Table>
WrittenDuration ShownLength(const BasicTableRows<Table>& rows, int64_t n) {
    const EventRow& row = rows.Row(n);
    const WrittenDuration length = RowLength(rows, n);
    const TupletSpan* span = TupletSpanAt(rows, row.Track, row.Start);
    if (!span || !WrittenAsTriplet(*span, row.Start, int64_t{row.Start} + row.Duration))
        return length;
    return ShownInTriplet(length);
}

} // namespace korvel
