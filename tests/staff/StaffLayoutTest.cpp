#include "staff/StaffFixture.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

using test::StaffSong;

TEST(StaffLayout, BarColumnCount) {
    struct Case {
        int64_t columnTicks;
        int32_t tpq, num, den, expected;
    };
    const Case cases[] = {
        {48, 96, 4, 4, 8},      // an eighth as the shortest note
        {5000000, 96, 4, 4, 0}, // a bar without notes
        {240, 480, 6, 8, 6},    //
        {24, 96, 3, 2, 24},     // half notes as beats
        {480, 480, 3, 3, 3},    // no factor for a denominator of 3: quarters
        {480, 480, 3, 64, 3},   //
        {256, 96, 4, 4, 2},     // 1.5 rounds to even
        {768, 480, 4, 4, 2},    // 2.5 rounds to even
        {0, 96, 4, 4, 0},       // a bar with no column length
    };
    for (const Case& c : cases)
        EXPECT_EQ(BarColumnCount(c.columnTicks, c.tpq, c.num, c.den), c.expected)
            << c.columnTicks << " " << c.num << "/" << c.den;
}

TEST(StaffLayout, ColumnOfTick) {
    struct Case {
        int64_t tick, barStart, columnTicks;
        int32_t expected;
    };
    // clang-format off
    const Case cases[] = {
        {240, 0, 120, 2},
        {1000, 880, 120, 1},
        {60, 0, 120, 0},
        {180, 0, 120, 2},
        {300, 0, 120, 2},
        {0, 120, 120, -1},
        {500, 0, 0, 0},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(ColumnOfTick(c.tick, c.barStart, c.columnTicks), c.expected) << c.tick;
}

TEST(StaffLayout, KeyWidthsAndDecimalRounding) {
    const int widths[kKeyCount] = {0, 10, 17, 24, 31, 38, 45, 52, 10, 17, 24, 31, 38, 45, 52};
    for (int k = 0; k < kKeyCount; ++k) EXPECT_EQ(KeyWidth(k), widths[k]) << k;
    EXPECT_EQ(KeyAdvance(0), -5);
    EXPECT_EQ(KeyAdvance(10), 24);
    // 6.7 x 5 = 33.5 and 23.45 x 10 = 234.5 go to the even neighbour.
    EXPECT_EQ(RoundRatio(67 * 5, 10), 34);
    EXPECT_EQ(RoundRatio(67 * 15, 10), 100);
    EXPECT_EQ(RoundRatio(2345 * 10, 100), 234);
    EXPECT_EQ(RoundRatio(-10, 10), -1);
    EXPECT_EQ(RoundRatio(-335, 100), -3);
}

// Bars of 8 columns: 186 pixels in the estimate for up to five rows, 168 from six on.
TEST(StaffLayout, SystemsPerPageAndBarsPerLine) {
    struct Case {
        int staves;
        bool analysis;
        int systemsPerPage, barsOnFirstLine, barsPerLine;
    };
    // clang-format off
    const Case cases[] = {
        {1, false, 10, 3, 3},
        {1, true, 5, 3, 3},
        {3, false, 3, 3, 3},
        {4, false, 2, 3, 3},
        {4, true, 2, 3, 3},
        {5, true, 1, 4, 4},
    };
    // clang-format on
    for (const Case& c : cases) {
        StaffSong s(c.staves);
        s.options.CheckBoxAnalysis = c.analysis;
        s.Bars(100, 384, 48);
        const StaffBook book = s.Print();
        const int perPage = c.systemsPerPage == 1
                                ? c.barsOnFirstLine
                                : c.barsOnFirstLine + (c.systemsPerPage - 1) * c.barsPerLine;
        SCOPED_TRACE(c.staves);
        EXPECT_EQ(book.BarPlacement[1], (BarPlace{1, 1}));
        EXPECT_EQ(book.BarPlacement[size_t(c.barsOnFirstLine)].Line, 1);
        EXPECT_EQ(book.BarPlacement[size_t(perPage)], (BarPlace{c.systemsPerPage, 1}));
        EXPECT_EQ(book.BarPlacement[size_t(perPage + 1)], (BarPlace{1, 2}));
        EXPECT_EQ(book.PageStartRow[1], 2 * perPage + 1); // a bar row and a rest per bar
        EXPECT_EQ(book.BarPlacement.size(), 101u);
        EXPECT_EQ(book.PageStartRow.back(), s.song.EventCount + 1);
        EXPECT_EQ(book.PageStartRow.size(), size_t(book.Pages) + 1);
        EXPECT_EQ(book.PageCount, book.Pages);
    }
}

// A meter change counts for the bar it opens, and a change to C keeps room for the naturals.
TEST(StaffLayout, ChangesCountForTheBarTheyOpen) {
    {
        StaffSong s;
        s.Bar(0, 48);
        s.Rest(0, 384);
        s.Bar(384, 48);
        s.Rest(384, 384);
        s.Bar(768, 48); // 3/4 from here: 6 columns, 150 + 18 for the sign
        s.Meter(768, 3, 4);
        s.Rest(768, 288);
        s.Bar(1056, 48);
        s.Rest(1056, 288);
        const StaffBook book = s.Print();
        EXPECT_EQ(book.BarPlacement[4], (BarPlace{1, 1})); // 35 + 2 x 186 + 168 + 150 = 725
    }
    for (const bool cancel : {true, false}) {
        StaffSong s;
        s.Bar(0, 48);
        s.Key(0, 3);
        s.Rest(0, 384);
        s.Bar(384, 48);
        if (cancel) s.Key(384, 0);
        s.Rest(384, 384);
        s.Bar(768, 48);
        s.Rest(768, 384);
        s.Bar(1152, 128); // 3 columns: 96 more
        s.Rest(1152, 384);
        const StaffBook book = s.Print();
        EXPECT_EQ(book.BarPlacement[4].Line, cancel ? 2 : 1) << cancel; // 737 or 713
    }
}

// Where the first bar of a new page leaves the estimate: 3 more when a page holds several
// systems, and its meter and key signs counted once more; a key row not right after a
// bar line does not change the key the estimate knows. Bars of 4/4 at 96 ticks a quarter.
TEST(StaffLayout, FirstBarOfANewPage) {
    struct BarSpec {
        int32_t columnTicks;
        int keyAfter = -1; // a key row right after the bar line
        bool meterAfter = false;
        int keyLater = -1; // a key row after the bar's rest
    };
    struct Case {
        int staves;
        std::vector<BarSpec> bars;
        BarPlace last;
    };
    // Column ticks 14, 26, 43 and 48 give 27, 15, 9 and 8 columns.
    const Case cases[] = {
        {5, {{14}, {14}, {14}, {48}}, {2, 2}},            // 542 + 186 > 725
        {6, {{14}, {14}, {43}}, {1, 2}},                  // 539 + 186 = 725
        {6, {{14}, {14, -1, true}, {43}}, {1, 3}},        // the meter sign again: 743
        {6, {{14}, {14, 3}, {43}}, {1, 3}},               // three sharps again: 749
        {6, {{14, 3}, {14, 0}, {43}}, {1, 2}},            // a change to C adds nothing again
        {1, {{48, -1, false, 3}, {48, 0}, {26}}, {1, 1}}, // 407 + 312 = 719: no naturals
        {1, {{48, 3}, {48, 0}, {26}}, {2, 1}},            // 455 + 312 = 767
    };
    for (const Case& c : cases) {
        StaffSong s(c.staves);
        int32_t start = 0;
        for (const BarSpec& b : c.bars) {
            s.Bar(start, b.columnTicks);
            if (b.keyAfter >= 0) s.Key(start, b.keyAfter);
            if (b.meterAfter) s.Meter(start, 4, 4);
            s.Rest(start, 384);
            if (b.keyLater >= 0) s.Key(start, b.keyLater);
            start += 384;
        }
        const StaffBook book = s.Print();
        EXPECT_EQ(book.BarPlacement[c.bars.size()], c.last)
            << c.staves << " staves, " << c.bars.size() << " bars";
    }
}

TEST(StaffLayout, ThousandsOfPagesAndBars) {
    StaffSong s(6, 480); // one system a page; 24-column bars, one a page
    s.Bars(6000, 1920, 80);
    const StaffBook book = s.Print();
    EXPECT_EQ(book.Pages, 6000);
    ASSERT_EQ(book.PageStartRow.size(), 6001u);
    EXPECT_EQ(book.PageStartRow[5500], 2 * 5500 + 1);
    EXPECT_EQ(book.BarPlacement[6000], (BarPlace{1, 6000}));
    EXPECT_EQ(book.StaffPages.size(), 6001u);
}

} // namespace
} // namespace korvel
