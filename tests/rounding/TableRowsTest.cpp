#include "rounding/TableRows.h"
#include "support/Rows.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

using test::Bar;

// Three song rows, with the end row after them as rounding leaves it: a trimmed bar row.
struct Table {
    Song song;
    RoundedTable table;
    Table() {
        song.EventCount = 3;
        song.TicksPerQuarter = 480;
        table.RoundedEvents = {EventRow{}, Bar(0, 1), Bar(10, 2), Bar(20, 3), Bar(30, 4)};
        table.AXREs.resize(5);
        for (size_t n = 0; n < table.AXREs.size(); ++n) table.AXREs[n].NoteName = std::to_string(n);
        table.BarRows = {0, 1, 3, 4};
    }
};

TEST(TableRows, ReachDecidesWhichRowsAreRead) {
    struct Case {
        RowReach reach;
        int64_t n;
        int32_t start; // of the row read; -1 for the zero row
        const char* name;
    };
    // clang-format off
    const Case cases[] = {
        {RowReach::SongRows,      0, -1, ""},  // row 0 is no song row
        {RowReach::SongRows,      1, 0,  "1"},
        {RowReach::SongRows,      3, 20, "3"},
        {RowReach::SongRows,      4, -1, ""},  // the end row is out of reach
        {RowReach::ThroughEndRow, 0, -1, "0"}, // row 0 itself: all zero, its record read
        {RowReach::ThroughEndRow, 4, 30, "4"}, // the walks over bars reach the end row
        {RowReach::ThroughEndRow, 5, -1, ""},  // beyond the arrays
        {RowReach::ThroughEndRow, -1, -1, ""},
    };
    // clang-format on
    Table t;
    for (const Case& c : cases) {
        const TableRows rows(t.song, t.table, c.reach);
        const EventRow& row = rows.Row(c.n);
        EXPECT_EQ(row.Kind == 0 ? -1 : row.Start, c.start) << c.n;
        EXPECT_EQ(rows.Axre(c.n).NoteName, c.name) << c.n;
        EXPECT_EQ(rows.Group(c.n).Leader, 0) << c.n; // no groups yet: every record reads zero
    }
}

TEST(TableRows, CountAndLastStayWithinTheArrays) {
    Table t;
    const TableRows song(t.song, t.table);
    EXPECT_EQ(song.Count(), 3);
    EXPECT_EQ(song.Last(), 3);
    const TableRows walk(t.song, t.table, RowReach::ThroughEndRow);
    EXPECT_EQ(walk.Last(), 4);

    t.song.EventCount = 50; // more rows claimed than the table holds
    const TableRows claimed(t.song, t.table, RowReach::ThroughEndRow);
    EXPECT_EQ(claimed.Count(), 4);
    EXPECT_EQ(claimed.Last(), 4);
    EXPECT_EQ(claimed.Row(5).Kind, 0);
}

TEST(TableRows, BarsReadZeroWhereNeverWrittenAndAreCutToTheReach) {
    Table t;
    const TableRows song(t.song, t.table);
    EXPECT_EQ(song.BarRow(2), 3);
    EXPECT_EQ(song.BarRow(9), 0);
    EXPECT_EQ(song.BarRow(-1), 0);
    EXPECT_EQ(song.BarRange(2).First, 3);
    EXPECT_EQ(song.BarRange(2).Last, 3); // bar 3's row is the end row, beyond the song rows
    const TableRows walk(t.song, t.table, RowReach::ThroughEndRow);
    EXPECT_EQ(walk.BarRange(2).Last, 4);
    EXPECT_EQ(walk.BarRange(3).First, 4);
    EXPECT_EQ(walk.BarRange(3).Last, 0); // no bar after the last: empty
}

TEST(TableRows, WritesOutsideTheReachAreLost) {
    Table t;
    WritableRows rows(t.song, t.table);
    rows.Axre(2).NoteName = "written";
    rows.Axre(4).NoteName = "lost";
    rows.Axre(99).NoteName = "lost";
    EXPECT_EQ(t.table.AXREs[2].NoteName, "written");
    EXPECT_EQ(t.table.AXREs[4].NoteName, "4");
    EXPECT_EQ(rows.Axre(99).NoteName, "");
}

} // namespace
} // namespace korvel
