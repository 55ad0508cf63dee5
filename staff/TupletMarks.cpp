#include "staff/TupletMarks.h"

#include "staff/StaffGlyphs.h"

#include <algorithm>

namespace korvel {

namespace {

constexpr int kTopLine = 34;  // below a row's top, its staff's top line
constexpr int kStemRise = 24; // a stem's rise above the middle of its head
constexpr int kMarkGap = 6;   // between the mark and what it stands over
constexpr int kHook = 4;      // a bracket's ends, down
constexpr int kNumberWidth = 8;

// What a span holds, as the mark needs it.
struct SpanRows {
    int64_t FirstX = 0, LastX = 0;
    int64_t Top = 0; // the highest point of its notes
    bool Beamed = true;
};

SpanRows Survey(const TableRows& rows, const NotePlace& at, const TupletSpan& span, int32_t first) {
    SpanRows s{at.ColumnX(rows.Row(first).Start), 0, at.RowY + kTopLine, true};
    s.LastX = s.FirstX;
    for (int32_t t = first; t <= rows.Count() && rows.Row(t).Start < span.End; ++t) {
        const EventRow& r = rows.Row(t);
        if (r.Track != span.Staff || !(r.IsNote() || r.Is(kRestRow))) continue;
        s.LastX = std::max(s.LastX, at.ColumnX(r.Start));
        if (!r.IsNote()) {
            s.Beamed = false;
            continue;
        }
        s.Beamed = s.Beamed && rows.Beam(t).Beamed != 0;
        const AXRE& spelled = rows.Axre(t);
        const int64_t head =
            NoteY(at.RowY, spelled.StaffStep, spelled.StaffOctave, at.Bass) + kTopLine;
        const bool up = rows.Beam(t).Beamed ? rows.Beam(t).StemUp : rows.Group(t).StemUp;
        s.Top = std::min(s.Top, up ? head - kStemRise - 8 : head - 6);
    }
    return s;
}

} // namespace

void DrawTupletMark(StaffCanvas& canvas, const TableRows& rows, const NotePlace& at,
                    const TupletSpan& span, int32_t first) {
    const SpanRows s = Survey(rows, at, span, first);
    const int64_t y = s.Top - kMarkGap;
    const int64_t left = s.FirstX, right = s.LastX + 10;
    const int64_t middle = (left + right) / 2;
    canvas.MusicFont(kBarNumberSize);
    canvas.Text(middle - kNumberWidth / 2, y - 17, "3");
    canvas.MusicFont();
    if (s.Beamed) return;
    canvas.Line(left, y + kHook, left, y);
    canvas.Line(left, y, middle - kNumberWidth, y);
    canvas.Line(middle + kNumberWidth, y, right, y);
    canvas.Line(right, y, right, y + kHook);
}

} // namespace korvel
