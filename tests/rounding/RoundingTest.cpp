/*
 * Checks how loaded event rows become a table of bars, notes and rests on a note-length grid. Row
 * lists go through RoundRowsOf, and the tests read the table it leaves in a Rounded. Some tests
 * then change the song or its track choice and call Round again, which starts from the loaded rows
 * and not from its last result. Rows() begins at table row 1, because row 0 stays zero, so entry i
 * of an expected list is row i + 1 in fields such as BarRows and LastNoteRow.
 */
#include "rounding/RoundRows.h"
#include "rounding/RoundingFixture.h"
#include "support/SharedMidi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace korvel {
namespace {

using namespace test;

// Resolution choices as Round takes them; a plain 2 further down selects "1/32". At 480 ticks per
// quarter the three steps are 240, 120 and 60 ticks.
constexpr int k8 = 0, k16 = 1;

TEST(RoundingTest, TiedPiecesRestsAndBarDurationsOfOneBar) {
    // Five sixteenths at "1/16": a quarter tied to a sixteenth; the rest of the bar is
    // 11 sixteenths, a half, an eighth and a sixteenth.
    Rounded r =
        RoundRowsOf({Bar(0, 1), MeterAt(0, 4, 4), NoteOf(0, 600, 60), Bar(1920, 2), Bar(3840, 3)});
    const std::vector<EventRow> expected{
        {kOtherRow, 0, 0, 120, 1, kBarRow, 0}, // the bar's shortest length
        KeyAt(0, 0),                           // added: the second loaded row is no key row
        MeterAt(0, 4, 4),
        NoteOf(0, 480, 60, 1),
        NoteOf(480, 120, 60, 0),
        Rest(600, 960),
        Rest(1560, 240),
        Rest(1800, 120),
        {kOtherRow, 0, 1920, 1920, 2, kBarRow, 0},
        Rest(1920, 1920),
        // the closing bar row is trimmed
    };
    EXPECT_EQ(r.Rows(), expected);
    // One entry per row: the 1 in fourth place belongs to the 480-tick piece, which is tied to the
    // 120 ticks after it.
    EXPECT_EQ(r.Ties(), (std::vector<uint8_t>{0, 0, 0, 1, 0, 0, 0, 0, 0, 0}));
    // Two more than the list: the zero row in front, and the trimmed closing bar row, which stays
    // stored behind the last counted row.
    EXPECT_EQ(r.table.RoundedEvents.size(), expected.size() + 2);
    EXPECT_EQ(r.table.BarRows[2], 9);
    EXPECT_EQ(r.table.LastBar, 3);
    EXPECT_EQ(r.table.LastNoteRow, 5);
    EXPECT_EQ(r.table.FirstMeterNum, 4);
    EXPECT_EQ(r.table.RoundedEvents[0], EventRow{});
}

TEST(RoundingTest, NoteRoundedOntoTheNextBarLineIsWrittenAfterIt) {
    // Tick 1900 goes to the nearest multiple of 120, which is 1920, so the note's row has to move
    // behind the row of bar 2.
    Rounded r = RoundRowsOf({Bar(0, 1), KeyAt(0, 0), NoteOf(0, 960, 60), NoteOf(1900, 20, 62),
                             Bar(1920, 2), NoteOf(2400, 480, 64), Bar(3840, 3)});
    std::vector<EventRow> rows = r.Rows();
    ASSERT_GE(rows.size(), 7u);
    EXPECT_EQ(rows[3], Rest(960, 960)); // the rest reaches the bar line
    EXPECT_EQ(rows[4].Type, kBarRow);
    EXPECT_EQ(rows[5], NoteOf(1920, 120, 62)); // 20 ticks round to none: one grid step
    EXPECT_EQ(rows[6], Rest(2040, 360));
}

TEST(RoundingTest, AStaffWithoutNotesGetsARestInEveryBar) {
    Rounded r = RoundRowsOf(
        {Bar(0, 1), KeyAt(0, 0), NoteOf(0, 1920, 60), Bar(1920, 2), Bar(3840, 3)}, k16, 2);
    std::vector<EventRow> rests;
    for (const EventRow& row : r.Rows())
        if (row.Is(kRestRow)) rests.push_back(row);
    // Staff 1 is filled by its note in bar 1 and rests in bar 2 alone. Staff 2 rests in both bars
    // although no loaded row mentions it.
    EXPECT_EQ(rests,
              (std::vector<EventRow>{Rest(0, 1920, 2), Rest(1920, 1920, 1), Rest(1920, 1920, 2)}));
}

TEST(RoundingTest, TiedRestThatRoundsToNothingIsDropped) {
    // At "1/8" the 10 ticks after the bar line vanish; the piece before it is no longer tied.
    Rounded r = RoundRowsOf({Bar(0, 1), KeyAt(0, 0), NoteOf(1680, 240, 60, 1), Bar(1920, 2),
                             NoteOf(1920, 10, 60), Bar(3840, 3)},
                            k8);
    std::vector<EventRow> notes;
    for (const EventRow& row : r.Rows())
        if (row.IsNote()) notes.push_back(row);
    EXPECT_EQ(notes, std::vector<EventRow>{NoteOf(1680, 240, 60, 0)});
    std::vector<EventRow> rows = r.Rows();
    // The step after the bar line ends at 1920 + 240 = 2160. The 1680 ticks left in the bar begin
    // there with a rest of 960.
    EXPECT_NE(std::find(rows.begin(), rows.end(), Rest(2160, 960)), rows.end())
        << "the vanished piece still fills its step";
}

TEST(RoundingTest, ABarWithoutRowsHasTheLongestDuration) {
    // 1/32 bars of 60 ticks at "1/8": bar lines 2 and 3 both round to tick 0.
    Rounded r = RoundRowsOf({Bar(0, 1), MeterAt(0, 1, 32), NoteOf(0, 30, 60), Bar(60, 2),
                             Bar(120, 3), Bar(180, 4), NoteOf(180, 30, 62), Bar(240, 5)},
                            k8);
    // At a step of 240, ticks 60 and 120 go to 0 and 180 goes to 240. Bars 1 to 3 thus share tick
    // 0, and bar 2 has no row of its own to take a shortest length from.
    const EventRow& bar2 = r.table.Row(r.table.BarRows[2]);
    EXPECT_EQ(bar2.Start, 0);
    EXPECT_EQ(bar2.Duration, 5000000);
    EXPECT_EQ(r.table.Row(r.table.BarRows[1]).Duration, 240); // a note of none: one step
}

TEST(RoundingTest, RowsAreOrderedByStartKeepingTheirOrderAtOneTick) {
    // Track 2's note is loaded first, so at tick 0 it stays ahead of track 1's rest; the ordering
    // must be stable. At tick 960 the second piece of that note (960 + 240 = 1200) likewise comes
    // before the rest.
    Rounded r = RoundRowsOf({Bar(0, 1), MeterAt(0, 4, 4), NoteOf(0, 1200, 48, 0, 2),
                             NoteOf(480, 480, 60, 0, 1), Bar(1920, 2), Bar(3840, 3)},
                            k16, 2);
    const std::vector<EventRow> expected{{kOtherRow, 0, 0, 240, 1, kBarRow, 0},
                                         KeyAt(0, 0),
                                         MeterAt(0, 4, 4),
                                         NoteOf(0, 960, 48, 1, 2),
                                         Rest(0, 480, 1),
                                         NoteOf(480, 480, 60, 0, 1),
                                         NoteOf(960, 240, 48, 0, 2),
                                         Rest(960, 960, 1),
                                         Rest(1200, 720, 2),
                                         {kOtherRow, 0, 1920, 1920, 2, kBarRow, 0},
                                         Rest(1920, 1920, 1),
                                         Rest(1920, 1920, 2)};
    EXPECT_EQ(r.Rows(), expected);
    EXPECT_EQ(r.Ties(), (std::vector<uint8_t>{0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(RoundingTest, TrailingChangeRowsAreTrimmedRestsStay) {
    Rounded r = RoundRowsOf({Bar(0, 1), KeyAt(0, 0), NoteOf(0, 960, 60), Bar(1920, 2),
                             TempoAt(1920, 90), KeyAt(1920, 2), MeterAt(1920, 3, 4)});
    EXPECT_EQ(r.Rows().back(), Rest(960, 960));
    // The 3/4 row stands behind the last rest and goes with the trimmed tail, so the first meter
    // falls back to 4/4.
    EXPECT_EQ(r.table.FirstMeterNum, 4); // no meter row is left
    EXPECT_EQ(r.table.FirstMeterDen, 4);
}

TEST(RoundingTest, UnselectedTracksAndTextRowsGiveNothing) {
    Rounded r = RoundRowsOf({Bar(0, 1),
                             KeyAt(0, 0),
                             {kOtherRow, 0, 0, 0, 0, kRestRow, 0},
                             NoteOf(0, 1920, 60, 0, 2),
                             Bar(1920, 2)},
                            k16, 2);
    // The choice is kept in the song, so it takes effect at the next Round. Without track 2 the
    // bar has no note, and staff 1 gets one rest over its whole length.
    ConfirmTrackChoice(r.song, {true, false});
    r.Round(k16);
    EXPECT_EQ(r.Rows(), (std::vector<EventRow>{
                            {kOtherRow, 0, 0, 1920, 1, kBarRow, 0}, KeyAt(0, 0), Rest(0, 1920)}));
    // With no note row in the table this reads 1, not 0.
    EXPECT_EQ(r.table.LastNoteRow, 1);
}

TEST(RoundingTest, RoundingAgainGivesTheSameTable) {
    const std::string file =
        std::string(KORVEL_SHARED_MIDI) + "/jam_bach_prelude_c_major_bwv846.mid";
    SHARED_MIDI_OR_SKIP(file);
    Rounded r;
    SongViews views;
    TMidiFile reader;
    NoProgress progress;
    OpenMIDIFile(reader, r.song, views, file, progress);
    ConfirmTrackChoice(r.song, DefaultTrackChoice(views.TrackItems));
    r.Round(k16);
    const std::vector<EventRow> first = r.Rows();
    const std::vector<uint8_t> ties = r.Ties();
    r.Round(k16);
    EXPECT_EQ(r.Rows(), first);
    // Rows on the 1/16 grid already fit the finer 1/32 grid, so a difference here shows that Round
    // went back to the loaded rows.
    r.Round(2);
    EXPECT_NE(r.Rows(), first);
    r.Round(k16);
    EXPECT_EQ(r.Rows(), first);
    EXPECT_EQ(r.Ties(), ties);
    for (const EventRow& row : first) {
        if (row.IsNote()) {
            EXPECT_GT(row.Duration, 0);
        }
    }
}

TEST(RoundingTest, AfterAnEmptySongNoRowOfThePreviousOneIsRead) {
    Loaded l = Load(Smf(480, {Track(), Track().Note(0, 480, 60).Note(2000, 480, 62)}));
    Rounded r;
    r.song = l.song;
    ConfirmTrackChoice(r.song, {true});
    r.Round(k16);
    ASSERT_GT(r.song.EventCount, 3);
    LoadInto(l, Smf(480, {Track(), Track()}));
    ASSERT_TRUE(l.song.EmptySong);
    // r.song is a copy, so the reload of l reaches it through this assignment. Until Round runs,
    // r's table still comes from the earlier song.
    r.song = l.song;
    r.Round(k16); // as the resolution box would
    EXPECT_EQ(r.song.EventCount, 0);
    EXPECT_EQ(r.views.EventGridRows, 0);
}

TEST(RoundingTest, TooManyRowsLeaveAnEmptyTable) {
    // A hundred staves of rests in 12,000 one-tick bars would pass the row limit.
    std::vector<EventRow> loaded{Bar(0, 1), MeterAt(0, 1, 4)};
    for (int k = 1; k <= 100; ++k) loaded.push_back(NoteOf(0, 1, 60, 0, k));
    for (int b = 2; b <= 12000; ++b) loaded.push_back(Bar(b - 1, b));
    // A 1/4 bar at one tick per quarter lasts one tick. A hundred staves in about 12,000 bars
    // would need some 1.2 million rests.
    EXPECT_THROW(RoundRowsOf(loaded, 2, 100, {}, 1), SongTooLarge);
}

TEST(RoundingTest, TinyTicksPerQuarterDoNotDivideByZero) {
    // Seven ticks per quarter have no "1/32" step: starts and lengths stay as they are.
    Rounded r = RoundRowsOf({Bar(0, 1), KeyAt(0, 0), NoteOf(3, 5, 60), Bar(28, 2)}, 2, 1, {}, 7);
    // A 1/32 step is an eighth of a quarter, and 7 div 8 is 0. The gap before the note therefore
    // remains a rest of 3 ticks.
    EXPECT_EQ(r.Rows()[2], Rest(0, 3));
    EXPECT_EQ(r.Rows()[3].Start, 3);
}

} // namespace
} // namespace korvel
