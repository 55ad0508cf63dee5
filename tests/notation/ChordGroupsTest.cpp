/*
 * Checks the chord group and beam records that BuildChordGroups derives from a rounded table. Each
 * test writes its rows by hand, Grouped frames them with blank rows and runs the builder, and the
 * expectations then read the records by row number. Rows count from 1, so where a list opens with
 * a bar line the next entry is row 2. The tests go from single chords and stems through two voices
 * on one staff to beams, and close with rows whose values are out of range.
 */
#include "notation/ChordGroups.h"
#include "support/Rows.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvel {
namespace {

using test::Bar;
using test::MeterAt;
using test::NoteOf;

// At 480 ticks to the quarter a sixteenth is 120 and an eighth 240, which are the plain start
// times written in the tests; a 4/4 bar ends at 1920.
constexpr int32_t kQuarter = 480;
constexpr int32_t kSixteenth = kQuarter / 4;
constexpr int32_t kEighth = kQuarter / 2;

// A rounded table written out by hand; staff 1 treble, staff 2 bass.
struct Grouped {
    Song song;
    RoundedTable table;

    // Song and table must both be filled before BuildChordGroups runs at the end. EventCount
    // covers the given rows and leaves out the two blank ones.
    explicit Grouped(const std::vector<EventRow>& rows) {
        song.TicksPerQuarter = kQuarter;
        song.EventCount = static_cast<int32_t>(rows.size());
        song.SelectedCount = 2;
        song.SelectedListed[1] = 1;
        song.SelectedListed[2] = 2;
        song.BassClef[1] = 0;
        song.BassClef[2] = 1;
        // The blank row in front moves rows[0] to index 1, which leaves 0 free to mean "no row" in
        // Leader, PrevRow and NextRow. With the blank row behind, the table has EventCount + 2
        // entries.
        table.RoundedEvents.assign(1, EventRow{});
        table.RoundedEvents.insert(table.RoundedEvents.end(), rows.begin(), rows.end());
        table.RoundedEvents.push_back(EventRow{});
        BuildChordGroups(song, table);
    }
    // The index is not checked, so a test must ask for a row within its own table.
    const ChordGroup& G(int32_t row) const { return table.ChordGroups[static_cast<size_t>(row)]; }
    const BeamLink& B(int32_t row) const { return table.BeamLinks[static_cast<size_t>(row)]; }
};

TEST(ChordGroups, TriadOfQuartersIsOneGroupWithItsStemUp) {
    Grouped g(
        {Bar(0, 1), NoteOf(0, kQuarter, 60), NoteOf(0, kQuarter, 64), NoteOf(0, kQuarter, 67)});
    // Four rows and the two blank ones make six records, one for each table entry.
    EXPECT_EQ(g.table.ChordGroups.size(), 6u);
    EXPECT_EQ(g.table.BeamLinks.size(), 6u);
    EXPECT_EQ(g.G(2).MemberCount, 3);
    // Slot 0 is a filler, so members are numbered from 1 and the vector is one longer than
    // MemberCount.
    EXPECT_EQ(g.G(2).Members, (std::vector<int32_t>{0, 2, 3, 4}));
    for (int32_t r = 2; r <= 4; ++r) {
        EXPECT_EQ(g.G(r).IsChord, 1) << r;
        EXPECT_EQ(g.G(r).HighKey, 67) << r;
        EXPECT_EQ(g.G(r).LowKey, 60) << r;
        EXPECT_EQ(g.G(r).Leader, 2) << r;
        EXPECT_EQ(g.G(r).StemUp, 1) << r; // 191 div 3 = 63
        EXPECT_EQ(g.G(r).SharedStaff, 0) << r;
        EXPECT_EQ(g.G(r).IsLeader, r == 2 ? 1 : 0) << r;
        EXPECT_EQ(g.G(r).IsLast, r == 4 ? 1 : 0) << r;
    }
    EXPECT_EQ(g.G(3).MemberCount, 0); // members are kept on the leader only
}

// The stem turns down once the mean reaches 71. Bass staff keys count 21 higher, so 49 is taken as
// 70 and stays up while 50 is taken as 71 and goes down.
TEST(ChordGroups, StemsByMeanKeyAndClef) {
    struct Case {
        int32_t key, staff;
        uint8_t stemUp;
    };
    const Case cases[] = {{70, 1, 1}, {71, 1, 0}, {48, 2, 1}, {49, 2, 1}, {50, 2, 0}, {52, 2, 0}};
    for (const Case& c : cases) {
        // Two notes of the same key leave the mean equal to that key, so each case tests the limit
        // exactly.
        Grouped g({Bar(0, 1), NoteOf(0, kQuarter, c.key, 0, c.staff),
                   NoteOf(0, kQuarter, c.key, 0, c.staff)});
        EXPECT_EQ(g.G(2).StemUp, c.stemUp) << "key " << c.key << " staff " << c.staff;
        EXPECT_EQ(g.G(3).StemUp, c.stemUp) << "key " << c.key << " staff " << c.staff;
    }
}

TEST(ChordGroups, TwoVoicesOnOneStaffAreSettledByALaterOnset) {
    // A low quarter opened first (stem up) and a high half (stem down) at tick 0.
    const std::vector<EventRow> onset = {Bar(0, 1), NoteOf(0, kQuarter, 55),
                                         NoteOf(0, 2 * kQuarter, 72)};
    Grouped alone(onset);
    // The notes start together on one staff but differ in length, so they stay separate voices and
    // are marked as sharing the staff instead of forming a chord.
    EXPECT_EQ(alone.G(2).SharedStaff, 1);
    EXPECT_EQ(alone.G(3).SharedStaff, 1);
    EXPECT_EQ(alone.G(2).IsChord, 0);
    // Each voice first gets its stem from its own key: 55 lies below 71 and points up, 72 points
    // down.
    EXPECT_EQ(alone.G(2).StemUp, 1);
    EXPECT_EQ(alone.G(3).StemUp, 0);

    // A chord at the next beat lets the voices pass turn the lower voice down, the higher up.
    std::vector<EventRow> rows = onset;
    rows.push_back(NoteOf(kQuarter, kQuarter, 60));
    rows.push_back(NoteOf(kQuarter, kQuarter, 64));
    Grouped later(rows);
    EXPECT_EQ(later.G(2).StemUp, 0);
    EXPECT_EQ(later.G(3).StemUp, 1);
    EXPECT_EQ(later.G(4).StemUp, 1); // the last onset keeps its first stems
}

TEST(ChordGroups, VoicesPassLeavesBeamedVoicesToTheirBeam) {
    // A half (opened first, stem up) under an eighth that beams with the next one (stem down
    // by the beam's mean 76). The chord at the next beat settles them: the lower voice turns
    // down, the higher one is beamed and keeps the beam's stem.
    Grouped g({Bar(0, 1), NoteOf(0, 2 * kQuarter, 60), NoteOf(0, kEighth, 76),
               NoteOf(kEighth, kEighth, 77), NoteOf(kQuarter, kQuarter, 60),
               NoteOf(kQuarter, kQuarter, 64), Bar(1920, 2), NoteOf(1920, kQuarter, 60)});
    EXPECT_EQ(g.B(3).Beamed, 1);
    // (76 + 77) div 2 = 76; the remainder is dropped.
    EXPECT_EQ(g.B(3).MeanKey, 76);
    EXPECT_EQ(g.G(2).StemUp, 0);
    EXPECT_EQ(g.G(3).StemUp, 0);
    EXPECT_EQ(g.G(4).StemUp, 0);
}

TEST(ChordGroups, NotesOutsideTheLevelsFormNoGroup) {
    // A whole note, and a length of 5 64ths (no level), beside a quarter: all-zero records,
    // and the quarter does not count them as voices.
    for (int32_t length : {4 * kQuarter, 5 * kQuarter / 16}) {
        // A 64th is 30 ticks here, so the second length is 150. The quarter in row 3 shares start
        // and staff with the odd note, which makes it the one to show whether that note was
        // counted as a voice.
        Grouped g({Bar(0, 1), NoteOf(0, length, 60), NoteOf(0, kQuarter, 64), Bar(1920, 2),
                   NoteOf(1920, kSixteenth, 60)});
        const ChordGroup& none = g.G(2);
        EXPECT_EQ(none.Leader, 0) << length;
        EXPECT_EQ(none.MemberCount, 0) << length;
        EXPECT_EQ(none.Members, std::vector<int32_t>{0}) << length;
        EXPECT_EQ(none.IsLeader + none.StemUp + none.HighKey + none.LowKey, 0) << length;
        EXPECT_EQ(g.G(3).SharedStaff, 0) << length;
        EXPECT_EQ(g.G(3).IsLeader, 1) << length;
    }
}

// The 25 notes fill rows 2 to 26. With the filler in slot 0 that makes 26 entries in Members, the
// last of them row 26.
TEST(ChordGroups, LargeChordsKeepAllMembers) {
    std::vector<EventRow> rows = {Bar(0, 1)};
    for (int32_t k = 0; k < 25; ++k) rows.push_back(NoteOf(0, kEighth, 40 + k));
    Grouped g(rows);
    EXPECT_EQ(g.G(2).MemberCount, 25);
    ASSERT_EQ(g.G(2).Members.size(), 26u);
    EXPECT_EQ(g.G(2).Members[25], 26);
    EXPECT_EQ(g.G(26).IsLast, 1);
}

// The first four notes fill ticks 0 to 480 and the other two open the second beat. Rows 5 and 6
// touch in time, yet the beat boundary between them ends one beam and starts the next, so neither
// links to the other.
TEST(Beams, FourSixteenthsFillingOneBeatAreOneBeam) {
    Grouped g({Bar(0, 1), NoteOf(0, kSixteenth, 72), NoteOf(120, kSixteenth, 74),
               NoteOf(240, kSixteenth, 76), NoteOf(360, kSixteenth, 77),
               NoteOf(480, kSixteenth, 79), NoteOf(600, kSixteenth, 81), Bar(1920, 2),
               NoteOf(1920, kQuarter, 60)});
    struct Expect {
        int32_t row;
        uint8_t fromPrev, toNext;
        int32_t prev, next;
    };
    const Expect expected[] = {{2, 0, 1, 0, 3}, {3, 1, 1, 2, 4}, {4, 1, 1, 3, 5},
                               {5, 1, 0, 4, 0}, {6, 0, 1, 0, 7}, {7, 1, 0, 6, 0}};
    for (const Expect& e : expected) {
        const BeamLink& b = g.B(e.row);
        EXPECT_EQ(b.Beamed, 1) << e.row;
        EXPECT_EQ(b.FromPrev, e.fromPrev) << e.row;
        EXPECT_EQ(b.ToNext, e.toNext) << e.row;
        EXPECT_EQ(b.PrevRow, e.prev) << e.row;
        EXPECT_EQ(b.NextRow, e.next) << e.row;
    }
    // First beam: mean (72 + 74 + 76 + 77) div 4 = 74, stems down on beam and notes.
    for (int32_t r = 2; r <= 5; ++r) {
        EXPECT_EQ(g.B(r).MeanKey, 74) << r;
        EXPECT_EQ(g.B(r).HighKey, 77) << r;
        EXPECT_EQ(g.B(r).LowKey, 72) << r;
        EXPECT_EQ(g.B(r).StemUp, 0) << r;
        EXPECT_EQ(g.G(r).StemUp, 0) << r;
    }
    // (79 + 81) div 2 = 80, taken from the second beam alone.
    EXPECT_EQ(g.B(6).MeanKey, 80);
    EXPECT_EQ(g.B(9).Beamed, 0);
}

// Each case isolates one condition. In 6/8 the beat unit is the eighth itself, so no two eighths
// share a beat. In the gap case row 2 ends at 120 and the next note starts at 240. The off-grid
// eighth starts at 360, which is not a multiple of its length 240.
TEST(Beams, BeatUnitBarLinesAndGaps) {
    struct Case {
        const char* what;
        std::vector<EventRow> rows;
        // Bar and meter rows have entries too, with an expected 0, so the list is one shorter than
        // the rows: just the opening bar line is left out.
        std::vector<uint8_t> beamed; // rows 2.. in order
    };
    const Case cases[] = {
        {"eighths in 4/4 pair up within each quarter",
         {Bar(0, 1), NoteOf(0, kEighth, 60), NoteOf(240, kEighth, 62), NoteOf(480, kEighth, 64),
          NoteOf(720, kEighth, 65), Bar(1920, 2), NoteOf(1920, kQuarter, 60)},
         {1, 1, 1, 1, 0, 0}},
        {"eighths in 6/8 stay single",
         {Bar(0, 1), MeterAt(0, 6, 8), NoteOf(0, kEighth, 60), NoteOf(240, kEighth, 62),
          NoteOf(480, kEighth, 64), Bar(1440, 2), NoteOf(1440, kQuarter, 60)},
         {0, 0, 0, 0, 0, 0}},
        {"a gap breaks the beam",
         {Bar(0, 1), NoteOf(0, kSixteenth, 60), NoteOf(240, kSixteenth, 62),
          NoteOf(360, kSixteenth, 64), Bar(1920, 2), NoteOf(1920, kQuarter, 60)},
         {0, 1, 1, 0, 0}},
        {"an off-grid start is no candidate",
         {Bar(0, 1), NoteOf(0, kSixteenth, 60), NoteOf(120, kSixteenth, 62),
          NoteOf(240, kSixteenth, 64), NoteOf(360, kEighth, 65), Bar(1920, 2),
          NoteOf(1920, kQuarter, 60)},
         {1, 1, 1, 0, 0, 0}},
        {"the last bar has no bar line to close it",
         {Bar(0, 1), NoteOf(0, kEighth, 60), NoteOf(240, kEighth, 62)},
         {0, 0}},
        {"staves beam apart",
         {Bar(0, 1), NoteOf(0, kEighth, 60, 0, 1), NoteOf(0, kEighth, 48, 0, 2),
          NoteOf(240, kEighth, 62, 0, 1), Bar(1920, 2), NoteOf(1920, kQuarter, 60)},
         {1, 0, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        Grouped g(c.rows);
        std::vector<uint8_t> beamed;
        // Table indices are one above those in c.rows, so the last given row sits at index
        // c.rows.size().
        for (size_t r = 2; r < c.rows.size() + 1; ++r)
            beamed.push_back(g.B(static_cast<int32_t>(r)).Beamed);
        EXPECT_EQ(beamed, c.beamed) << c.what;
    }
}

TEST(Beams, BassStaffBeamCountsItsNotesHigher) {
    // Keys 48 and 50 on the bass staff: (69 + 71) div 2 = 70, stems up.
    Grouped g({Bar(0, 1), NoteOf(0, kEighth, 48, 0, 2), NoteOf(240, kEighth, 50, 0, 2),
               Bar(1920, 2), NoteOf(1920, kQuarter, 60)});
    EXPECT_EQ(g.B(2).MeanKey, 70);
    EXPECT_EQ(g.B(2).StemUp, 1);
    // The 21 added for the bass staff goes into the mean alone; the high and low keys stay as
    // written.
    EXPECT_EQ(g.B(3).HighKey, 50);
    EXPECT_EQ(g.B(3).LowKey, 48);
    EXPECT_EQ(g.G(2).StemUp, 1);
    EXPECT_EQ(g.G(3).StemUp, 1);
}

// Staff 0 and staff 500 must lead to no group, while keys 1000 and 1001 on staff 1 still beam as
// ordinary eighths. Rows with a negative length and a meter denominator of 0 stand among them and
// must not upset the run.
TEST(ChordGroups, BrokenRowsStayInRange) {
    Grouped g({Bar(0, 1), NoteOf(0, kEighth, 300, 0, 0), NoteOf(0, kEighth, -4, 0, 500),
               NoteOf(0, -kEighth, 60, 0, 1), NoteOf(0, kEighth, 1000, 0, 1),
               NoteOf(240, kEighth, 1001, 0, 1), MeterAt(480, 3, 0), Bar(960, 2),
               NoteOf(960, kEighth, 60, 0, 1)});
    EXPECT_EQ(g.G(2).Leader, 0);
    EXPECT_EQ(g.G(3).Leader, 0);
    EXPECT_EQ(g.B(5).Beamed, 1);
    // (1000 + 1001) div 2 = 1000, and 1000 - 3 * 256 leaves 232 in the byte.
    EXPECT_EQ(g.B(5).MeanKey, static_cast<uint8_t>(1000)); // a byte keeps the low eight bits

    Song song; // no ticks per quarter, and more rows claimed than the table holds
    song.EventCount = 5;
    RoundedTable table;
    table.RoundedEvents = {EventRow{}, NoteOf(0, kEighth, 60)};
    BuildChordGroups(song, table);
    // The records are sized from the claimed count, 5 + 2, although the table has just two
    // entries.
    EXPECT_EQ(table.ChordGroups.size(), 7u);
    EXPECT_EQ(table.ChordGroups[1].Leader, 0);
}

} // namespace
} // namespace korvel
