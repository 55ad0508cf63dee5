#include "rounding/EventGrid.h"

#include "rounding/GridTexts.h"
#include "rounding/TableRows.h"
#include "song/Meter.h"

#include <algorithm>

namespace korvel {

namespace {

const std::string kNone = "-----";

// The source track of a staff, and the name the grid gives it.
int32_t SourceOf(const Song& song, const EventRow& r) {
    // Two look-ups: the staff number gives a place among the listed tracks, and that place gives
    // the source track.
    const int32_t k = song.SelectedListed[static_cast<size_t>(r.Track)];
    return song.ListedSource[static_cast<size_t>(k)];
}

// Fills the cells that tempo, meter and key rows treat alike; Cells has already set the number,
// channel and time.
void Change(GridRow& cells, const char* what, const char* type, const std::string& value) {
    cells[1] = what;
    cells[4] = kNone;
    cells[5] = type;
    cells[6] = value;
    cells[7] = kNone;
}

// A note's or rest's length; one written as a triplet says so ("00:160 3:2").
std::string LengthCell(const RoundedTable& table, const EventRow& r, int32_t q) {
    const TupletSpan* span = SpanHolding(table.TupletSpans, r.Track, r.Start);
    const bool triplet = span && WrittenAsTriplet(*span, r.Start, int64_t{r.Start} + r.Duration);
    return LengthText(r.Duration, q) + (triplet ? " 3:2" : "");
}

// The texts of row n at grid position `at`. Rows that name a track (notes, holes) need the
// song; change rows do not.
GridRow Cells(const Song* song, const RoundedTable& table, const GridPosition& at,
              int32_t barDuration, int32_t n, int32_t q) {
    const EventRow& r = table.Row(n);
    GridRow cells;
    cells[0] = std::to_string(n);
    if (r.IsNote()) {
        if (!song) return cells;
        const AXRE& x = table.AXREs[static_cast<size_t>(n)];
        const int32_t i = SourceOf(*song, r);
        const std::string& name = song->TrackNames[static_cast<size_t>(i)];
        cells[1] = name.empty() ? "Trk: " + std::to_string(i) : name;
        cells[2] = std::to_string(r.Kind);
        cells[3] = TimeText(r.Start, at, q);
        cells[4] = LengthCell(table, r, q);
        cells[5] = x.NoteName + std::to_string(x.StaffOctave);
        cells[6] = std::to_string(r.Value);
        cells[7] = r.Legato == 1 ? "Y" : "N";
        return cells;
    }
    if (r.Kind != kOtherRow) return cells;
    cells[2] = std::to_string(kOtherRow);
    cells[3] = TimeText(r.Start, at, q);
    switch (r.Type) {
    case kRestRow:
        if (song) cells[1] = "Note Hole in trk. " + std::to_string(SourceOf(*song, r));
        cells[4] = LengthCell(table, r, q);
        cells[5] = cells[6] = cells[7] = kNone;
        break;
    case kBarRow:
        cells[1] = "Takt Line"; // at the start of the bar it opens (`at` is that bar's)
        cells[4] = std::to_string(barDuration);
        cells[5] = kNone;
        cells[6] = "No: " + std::to_string(r.Value);
        cells[7] = kNone;
        break;
    case kTempoRow:
        Change(cells, "Tempo Change", "81", std::to_string(r.Value));
        break;
    case kMeterRow:
        Change(cells, "Meter Change", "88",
               std::to_string(r.Value) + "/" + std::to_string(r.Duration));
        break;
    case kKeyRow:
        Change(cells, "Key Change", "89", KeyText(r.Value).value_or(""));
        break;
    default:
        break;
    }
    return cells;
}

// Row n's part in the change lists and in the position of the rows after it.
void Walk(RoundedTable& table, RoundingViews& views, GridPosition& at, int32_t n) {
    // Bar and meter rows move the position and reach the mark below; tempo and key rows return
    // early because they leave it unchanged.
    const EventRow& r = table.Row(n);
    if (r.IsNote() || r.Kind != kOtherRow) return;
    switch (r.Type) {
    case kBarRow:
        at.BarStart = r.Start;
        at.BarNumber = r.Value;
        break;
    case kTempoRow:
        table.TempoRows.Append(n);
        return;
    case kMeterRow:
        table.MeterRows.Append(n);
        at.MeterNum = r.Value;
        at.MeterDen = r.Duration;
        break;
    case kKeyRow:
        table.KeyRows.Append(n);
        return;
    default:
        return;
    }
    // The mark takes force one row later, so row n itself is still shown with the position before
    // it.
    views.EventGridMarks.push_back({n + 1, at, r.Duration});
}

// Reads entry 1 of each list, the first change of its kind, so it has to run after the walk has
// filled them. BoxKey keeps its earlier text when the value is no key signature.
void FillBoxes(const RoundedTable& table, RoundingViews& views) {
    const EventRow& tempo = table.Row(table.TempoRows[1]);
    const EventRow& meter = table.Row(table.MeterRows[1]);
    const EventRow& key = table.Row(table.KeyRows[1]);
    views.BoxBpm = std::to_string(tempo.Value);
    views.BoxMeter = std::to_string(meter.Value) + "/" + std::to_string(meter.Duration);
    if (auto text = KeyText(key.Value)) views.BoxKey = *text;
}

using Marks = std::vector<GridMark>;

// The bar a tick is in, from the position the rows before it reached: a row that the rounded
// table places just before a bar line at the bar's own tick (a tempo change, a note) is in
// that bar, not at the end of the one before. Such rows stand a few marks before the bar's at
// most (a meter change between); a table of thousands at one tick keeps the bar before.
GridPosition PositionOfTick(const RoundedTable& table, const Marks& marks,
                            Marks::const_iterator after, GridPosition at, int64_t tick) {
    constexpr int kMarksAhead = 8;
    for (int looked = 0; after != marks.end() && looked < kMarksAhead; ++after, ++looked) {
        if (after->At.BarStart > tick || table.Row(after->Row - 1).Start > tick) break;
        if (after->At.BarNumber != at.BarNumber || after->At.BarStart != at.BarStart)
            at = after->At; // a bar line's mark; a meter change's keeps the bar
    }
    return at;
}

GridRow RowAt(const Song* song, const RoundedTable& table, const RoundingViews& views, int32_t n,
              int32_t ticksPerQuarter) {
    if (n < 1 || n > views.EventGridRows) return {};
    const Marks& marks = views.EventGridMarks;
    auto after = std::upper_bound(marks.begin(), marks.end(), n,
                                  [](int32_t row, const GridMark& m) { return row < m.Row; });
    const GridPosition before = after == marks.begin() ? GridPosition{} : std::prev(after)->At;
    const GridPosition at = PositionOfTick(table, marks, after, before, table.Row(n).Start);
    // A bar line's own mark follows it.
    const bool marked = after != marks.end() && after->Row == n + 1;
    const int32_t barDuration = marked ? after->BarDuration : table.Row(n).Duration;
    return Cells(song, table, at, barDuration, n, ticksPerQuarter);
}

} // namespace

void WriteEventGrid(const Song& song, RoundedTable& table, RoundingViews& views,
                    Progress& progress) {
    const int32_t count = TableRows(song, table).Count();
    views.EventGridRows = count;
    views.EventGridMarks.clear();
    views.GridTicksPerQuarter = song.TicksPerQuarter;
    // Walk appends to these lists, so without emptying them a second writing would list the
    // changes twice.
    EmptyChangeLists(table);
    progress.Begin("Writing Update Resolution ...");
    PercentGate gate(progress);
    GridPosition at;
    for (int32_t n = 1; n <= count; ++n) {
        if (n % 10 == 0) gate.ShowShare(n, count);
        Walk(table, views, at, n);
    }
    views.EventGridMarks.shrink_to_fit();
    FillBoxes(table, views);
}

GridRow EventGridRow(const Song& song, const RoundedTable& table, const RoundingViews& views,
                     int32_t n) {
    return RowAt(&song, table, views, n, views.GridTicksPerQuarter);
}

// Passing no song is enough here, as tempo, meter and key texts come from the table row alone.
GridRow ChangeGridRow(const RoundedTable& table, const RoundingViews& views, int32_t n) {
    return RowAt(nullptr, table, views, n, views.GridTicksPerQuarter);
}

} // namespace korvel
