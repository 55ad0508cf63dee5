#include "rounding/ChangeLists.h"
#include "rounding/RoundingFixture.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

using namespace test;

// The row is sought by its rounded content, so a start or length that rounding got wrong shows up
// as a missing row, before any cell is compared. A miss records a failure and returns an empty
// GridRow, which lets the test go on to its other checks.
GridRow GridRowOf(const Rounded& r, const EventRow& wanted) {
    for (int32_t n = 1; n <= r.song.EventCount; ++n)
        if (r.table.Row(n) == wanted) return EventGridRow(r.song, r.table, r.views, n);
    ADD_FAILURE() << "no such row";
    return {};
}

TEST(GridTest, CellsOfEveryRowKind) {
    Rounded r =
        RoundRowsOf({Bar(0, 1), KeyAt(0, 254), MeterAt(0, 4, 4), TempoAt(0, 96),
                     NoteOf(0, 720, 61, 1), Bar(1920, 2), NoteOf(1920, 480, 61), Bar(3840, 3)});
    // The fixture names each track with a single blank. With an empty name the note row falls back
    // to "Trk: 1".
    r.song.TrackNames[1] = "";
    r.Round(1);
    EXPECT_EQ(r.views.EventGridHeader[3], "Time*");
    EXPECT_EQ(GridRowOf(r, {kOtherRow, 0, 0, 240, 1, kBarRow, 0}),
              (GridRow{"1", "Takt Line", "255", "1:01:000", "240", "-----", "No: 1", "-----"}));
    EXPECT_EQ(GridRowOf(r, KeyAt(0, 254)),
              (GridRow{"2", "Key Change", "255", "1:01:000", "-----", "89", "2b", "-----"}));
    EXPECT_EQ(GridRowOf(r, MeterAt(0, 4, 4)),
              (GridRow{"3", "Meter Change", "255", "1:01:000", "-----", "88", "4/4", "-----"}));
    EXPECT_EQ(GridRowOf(r, TempoAt(0, 96)),
              (GridRow{"4", "Tempo Change", "255", "1:01:000", "-----", "81", "96", "-----"}));
    // Before the analyses the pitch reads what an empty record gives.
    EXPECT_EQ(GridRowOf(r, NoteOf(0, 720, 61, 1)),
              (GridRow{"5", "Trk: 1", "1", "1:01:000", "01:240", "0", "100", "Y"}));
    // The note ends at tick 720, one beat and 240 ticks into the bar. This rest covers 960 of the
    // 1200 ticks left before the bar line, hence a length of two beats.
    EXPECT_EQ(GridRowOf(r, Rest(720, 960)), (GridRow{"6", "Note Hole in trk. 1", "255", "1:02:240",
                                                     "02:000", "-----", "-----", "-----"}));
    const GridRow& bar2 = GridRowOf(r, {kOtherRow, 0, 1920, 480, 2, kBarRow, 0});
    EXPECT_EQ(bar2[3], "2:01:000");
    EXPECT_EQ(bar2[6], "No: 2");
    // This note leaves out the fourth argument, which was 1 for the note that showed Y.
    EXPECT_EQ(GridRowOf(r, NoteOf(1920, 480, 61))[7], "N");
    EXPECT_EQ(r.views.BoxBpm, "96");
    EXPECT_EQ(r.views.BoxMeter, "4/4");
    EXPECT_EQ(r.views.BoxKey, "2b");
}

TEST(GridTest, BarLinesKeepTheLengthTheGridWasWrittenWith) {
    // Placing note heads later halves some bar rows; the grid still shows what it was given.
    Rounded r = RoundRowsOf({Bar(0, 1), KeyAt(0, 0), MeterAt(0, 4, 4), NoteOf(0, 1920, 60),
                             Bar(1920, 2), NoteOf(1920, 1920, 62), Bar(3840, 3)});
    int32_t bar2 = 0;
    for (int32_t n = 1; n <= r.song.EventCount; ++n)
        if (r.table.Row(n).Type == kBarRow && r.table.Row(n).Value == 2) bar2 = n;
    ASSERT_GT(bar2, 0);
    // This must be a reference: the halving has to reach the table while the views stay as they
    // were written.
    EventRow& row = r.table.RoundedEvents[static_cast<size_t>(bar2)];
    const GridRow before = EventGridRow(r.song, r.table, r.views, bar2);
    EXPECT_EQ(before[4], std::to_string(row.Duration));
    row.Duration /= 2;
    EXPECT_EQ(EventGridRow(r.song, r.table, r.views, bar2), before);
    // One row past the last event yields an empty row.
    EXPECT_EQ(EventGridRow(r.song, r.table, r.views, r.song.EventCount + 1), GridRow{});
}

TEST(GridTest, BeatsFollowTheMeter) {
    // 6/8: the beat is an eighth, so the fourth eighth of bar 2 reads 2:04:000.
    Rounded r = RoundRowsOf({Bar(0, 1), KeyAt(0, 0), MeterAt(0, 6, 8), NoteOf(0, 1440, 60),
                             Bar(1440, 2), NoteOf(1440 + 720, 240, 62), Bar(2880, 3)});
    // At 480 ticks a quarter an eighth is 240. Tick 2160 is 720 past the bar line at 1440, three
    // whole beats, so the fourth beat starts there.
    EXPECT_EQ(GridRowOf(r, NoteOf(2160, 240, 62))[3], "2:04:000");
    EXPECT_EQ(GridRowOf(r, {kOtherRow, 0, 1440, 240, 2, kBarRow, 0})[3], "2:01:000");
}

// A row's time is the time of its tick: rounding can leave a change just before the bar line
// at the bar's own tick, and it reads as the start of that bar, not of the bar before; a bar
// line reads as the start of the bar it opens, also where a meter change moved to the start of
// the bar before made that bar longer than its meter.
TEST(GridTest, RowsBeforeABarLineAtItsTickReadAsThatBar) {
    struct Case {
        const char* name;
        std::vector<EventRow> loaded;
        EventRow wanted; // as rounded
        const char* time;
    };
    const EventRow tempo{kOtherRow, 0, 1920, 0, 80, kTempoRow, 0};
    const EventRow meter{kOtherRow, 0, 0, 4, 3, kMeterRow, 0};
    const EventRow bar2{kOtherRow, 0, 1920, 1440, 2, kBarRow, 0};
    const Case cases[] = {
        {"a tempo change rounded onto the bar line",
         {Bar(0, 1), KeyAt(0, 0), MeterAt(0, 4, 4), NoteOf(0, 1920, 60), TempoAt(1900, 80),
          Bar(1920, 2), NoteOf(1920, 1920, 62), Bar(3840, 3)},
         tempo,
         "2:01:000"},
        {"a meter change late in a bar goes to the bar's start",
         {Bar(0, 1), KeyAt(0, 0), MeterAt(0, 4, 4), NoteOf(0, 1920, 60), MeterAt(1900, 3, 4),
          Bar(1920, 2), NoteOf(1920, 1440, 62), Bar(3360, 3)},
         meter,
         "1:01:000"},
        {"and the bar line after that bar opens its own bar",
         {Bar(0, 1), KeyAt(0, 0), MeterAt(0, 4, 4), NoteOf(0, 1920, 60), MeterAt(1900, 3, 4),
          Bar(1920, 2), NoteOf(1920, 1440, 62), Bar(3360, 3)},
         bar2,
         "2:01:000"},
        {"a change before the end of the bar stays in it",
         {Bar(0, 1), KeyAt(0, 0), MeterAt(0, 4, 4), NoteOf(0, 1920, 60), TempoAt(1800, 80),
          Bar(1920, 2), NoteOf(1920, 1920, 62), Bar(3840, 3)},
         {kOtherRow, 0, 1800, 0, 80, kTempoRow, 0},
         "1:04:360"},
    };
    for (const Case& c : cases) {
        Rounded r = RoundRowsOf(c.loaded);
        EXPECT_EQ(GridRowOf(r, c.wanted)[3], c.time) << c.name;
    }
}

TEST(GridTest, RestNamesTheSourceTrackOfItsStaff) {
    // The third staff comes from file track 7.
    Rounded r = RoundRowsOf({Bar(0, 1), KeyAt(0, 0), NoteOf(0, 1920, 60, 0, 1),
                             NoteOf(0, 1920, 62, 0, 2), NoteOf(960, 960, 64, 0, 3), Bar(1920, 2)},
                            1, 3, {1, 4, 7});
    // Names are indexed by source track, not by staff: staff 2 comes from source track 4 and so
    // reads "Alto".
    r.song.TrackNames[4] = "Alto";
    r.Round(1);
    EXPECT_EQ(GridRowOf(r, Rest(0, 960, 3))[1], "Note Hole in trk. 7");
    EXPECT_EQ(GridRowOf(r, NoteOf(0, 1920, 62, 0, 2))[1], "Alto");
}

TEST(GridTest, ListsAndBoxesOfASongWithoutChanges) {
    // No tempo row: the BPM box reads row 0; a key without text leaves the Key box alone.
    Rounded r =
        RoundRowsOf({Bar(0, 1), KeyAt(0, 9), MeterAt(0, 3, 4), NoteOf(0, 1440, 60), Bar(1440, 2)});
    EXPECT_EQ(r.views.BoxBpm, "0");
    EXPECT_EQ(r.views.BoxMeter, "3/4");
    EXPECT_EQ(r.views.BoxKey, "0");
    // Without a tempo the list still has one entry, and it points to row 0. ChangeList shows that
    // as "No events", not as a change at tick 0.
    EXPECT_EQ(r.table.TempoRows.Count(), 1);
    EXPECT_EQ(r.table.TempoRows[1], 0);
    EXPECT_EQ(GridRowOf(r, KeyAt(0, 9))[6], "");
    ChangeListView bpm = ChangeList(ChangeKind::Tempo, r.table, r.views);
    EXPECT_EQ(bpm.Caption, "BPM Change");
    EXPECT_EQ(bpm.Rows, (std::vector<std::pair<std::string, std::string>>{{"", "No events"}}));
}

TEST(GridTest, ChangeListsShowEveryChangeInTimeOrder) {
    Rounded r = RoundRowsOf({Bar(0, 1), MeterAt(0, 4, 4), TempoAt(0, 120), NoteOf(0, 1920, 60),
                             Bar(1920, 2), TempoAt(2400, 100), NoteOf(1920, 1920, 60), Bar(3840, 3),
                             TempoAt(3840, 80), NoteOf(3840, 1920, 60), Bar(5760, 4)});
    ChangeListView bpm = ChangeList(ChangeKind::Tempo, r.table, r.views);
    EXPECT_EQ(bpm.ValueHeader, "BPM");
    // Tick 2400 is one quarter past the bar line at 1920, which makes it beat 2 of bar 2.
    EXPECT_EQ(bpm.Rows, (std::vector<std::pair<std::string, std::string>>{
                            {"1:01:000", "120"}, {"2:02:000", "100"}, {"3:01:000", "80"}}));
    // No key event: the key row rounding adds at tick 0.
    ChangeListView key = ChangeList(ChangeKind::Key, r.table, r.views);
    EXPECT_EQ(key.Caption, "Key Change");
    EXPECT_EQ(key.Rows, (std::vector<std::pair<std::string, std::string>>{{"1:01:000", "0"}}));
    EXPECT_EQ(ChangeList(ChangeKind::Meter, r.table, r.views).Rows.size(), 1u);
}

} // namespace
} // namespace korvel
