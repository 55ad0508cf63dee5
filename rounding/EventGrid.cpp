#include "rounding/EventGrid.h"

#include "rounding/GridTexts.h"
#include "rounding/TableRows.h"
#include "song/Meter.h"

namespace korvel {

namespace {

const std::string kNone = "-----";

class GridWriter {
  public:
    GridWriter(const Song& song, RoundedTable& table, RoundingViews& views)
        : song_(song), table_(table), rows_(song, table), grid_(views.EventGrid),
          q_(song.TicksPerQuarter) {}

    int32_t Count() const { return rows_.Count(); }

    void Write(int32_t n) {
        const EventRow& r = rows_.Row(n);
        GridRow& cells = grid_[static_cast<size_t>(n)];
        cells = {};
        cells[0] = std::to_string(n);
        if (r.IsNote()) return Note(r, cells, rows_.Axre(n));
        if (r.Kind != kOtherRow) return;
        cells[2] = "255";
        cells[3] = TimeText(r.Start, at_, q_);
        switch (r.Type) {
        case kRestRow:
            return Rest(r, cells);
        case kBarRow:
            return Bar(r, cells);
        case kTempoRow:
            Change(cells, "Tempo Change", "81", std::to_string(r.Value));
            table_.TempoRows.Append(n);
            return;
        case kMeterRow:
            Change(cells, "Meter Change", "88",
                   std::to_string(r.Value) + "/" + std::to_string(r.Duration));
            table_.MeterRows.Append(n);
            at_.MeterNum = r.Value;
            at_.MeterDen = r.Duration;
            return;
        case kKeyRow:
            Change(cells, "Key Change", "89", KeyText(r.Value).value_or(""));
            table_.KeyRows.Append(n);
            return;
        default:
            return;
        }
    }

  private:
    // The source track of a staff, and the name the grid gives it.
    int32_t SourceOf(const EventRow& r) const {
        const int32_t k = song_.SelectedListed[static_cast<size_t>(r.Track)];
        return song_.ListedSource[static_cast<size_t>(k)];
    }

    void Note(const EventRow& r, GridRow& cells, const AXRE& x) {
        const int32_t i = SourceOf(r);
        const std::string& name = song_.TrackNames[static_cast<size_t>(i)];
        cells[1] = name.empty() ? "Trk: " + std::to_string(i) : name;
        cells[2] = std::to_string(r.Kind);
        cells[3] = TimeText(r.Start, at_, q_);
        cells[4] = LengthText(r.Duration, q_);
        cells[5] = x.NoteName + std::to_string(x.StaffOctave);
        cells[6] = std::to_string(r.Value);
        cells[7] = r.Legato == 1 ? "Y" : "N";
    }

    void Rest(const EventRow& r, GridRow& cells) {
        cells[1] = "Note Hole in trk. " + std::to_string(SourceOf(r));
        cells[4] = LengthText(r.Duration, q_);
        cells[5] = cells[6] = cells[7] = kNone;
    }

    void Bar(const EventRow& r, GridRow& cells) {
        cells[1] = "Takt Line";
        if (r.Start > 0) { // the bar line that closes a bar reads as the start of the next
            GridPosition next = at_;
            next.BarNumber += 1;
            cells[3] = TimeText(r.Start, next, q_);
        }
        cells[4] = std::to_string(r.Duration);
        cells[5] = kNone;
        cells[6] = "No: " + std::to_string(r.Value);
        cells[7] = kNone;
        at_.BarStart = r.Start;
        at_.BarNumber = r.Value;
    }

    static void Change(GridRow& cells, const char* what, const char* type,
                       const std::string& value) {
        cells[1] = what;
        cells[4] = kNone;
        cells[5] = type;
        cells[6] = value;
        cells[7] = kNone;
    }

    const Song& song_;
    RoundedTable& table_; // its change lists are filled here
    TableRows rows_;
    std::vector<GridRow>& grid_;
    const int32_t q_;
    GridPosition at_;
};

void FillBoxes(const RoundedTable& table, RoundingViews& views) {
    const EventRow& tempo = table.Row(table.TempoRows[1]);
    const EventRow& meter = table.Row(table.MeterRows[1]);
    const EventRow& key = table.Row(table.KeyRows[1]);
    views.BoxBpm = std::to_string(tempo.Value);
    views.BoxMeter = std::to_string(meter.Value) + "/" + std::to_string(meter.Duration);
    if (auto text = KeyText(key.Value)) views.BoxKey = *text;
}

} // namespace

void WriteEventGrid(const Song& song, RoundedTable& table, RoundingViews& views,
                    Progress& progress) {
    GridWriter writer(song, table, views);
    const int32_t count = writer.Count();
    views.EventGrid.resize(static_cast<size_t>(count) + 1);
    EmptyChangeLists(table);
    progress.Begin("Writing Update Resolution ...");
    PercentGate gate(progress);
    for (int32_t n = 1; n <= count; ++n) {
        if (n % 10 == 0) gate.ShowShare(n, count);
        writer.Write(n);
    }
    FillBoxes(table, views);
}

} // namespace korvel
