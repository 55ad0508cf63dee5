// Where the music stands on the pages: tick to bar to x, and a point of a page back to a bar.
#include "staff/PlayLine.h"

#include "staff/StaffFixture.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

using test::StaffSong;

// One treble staff in 4/4, 96 ticks a quarter, eighths: three 168-pixel bars a line, ten
// lines a page. Bar 1 opens with two sharps.
StaffSong EighthsSong(int bars) {
    StaffSong s;
    for (int b = 0; b < bars; ++b) {
        s.Bar(b * 384, 48);
        if (b == 0) s.Key(0, 2);
        for (int c = 0; c < 8; ++c) s.Note(b * 384 + c * 48, 48, 67);
    }
    return s;
}

TEST(PlayLine, TickToBarToX) {
    StaffSong song = EighthsSong(40);
    const StaffBook book = song.Print();
    ASSERT_EQ(book.Pages, 2);
    struct Case {
        int64_t tick;
        int32_t bar;
        PlaySpot spot;
    };
    // A bar's music starts 3 after its bar line, after the key signature: 58 for bar 1, 60 on
    // the following lines (35 + 5 + 17 + 3), 63 on a page's first; notes stand at X + 18c + 9,
    // the line through their heads.
    const Case cases[] = {
        {-10, 1, {1, 58 + 13, 45, 120}},          // before the first bar: its start
        {0, 1, {1, 58 + 13, 45, 120}},            // after the two sharps (17 pixels)
        {24, 1, {1, 58 + 13 + 9, 45, 120}},       // half a column on
        {383, 1, {1, 58 + 13 + 144, 45, 120}},    // the bar's end: at most its 8 columns
        {384, 2, {1, 226 + 13, 45, 120}},         // 58 + 8 x 18 + 21 + 3
        {1152, 4, {1, 60 + 13, 145, 220}},        // the second line
        {1200, 4, {1, 60 + 13 + 18, 145, 220}},   //
        {30 * 384, 31, {2, 63 + 13, 45, 120}},    // the second page
        {99999, 40, {2, 60 + 13 + 144, 345, 420}} // past the end: the last bar's end
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BarOfTick(book, c.tick), c.bar) << c.tick;
        EXPECT_EQ(SpotOfTick(book, c.tick, 1), c.spot) << c.tick;
    }
    // The line crosses each note's head where the page draws it.
    for (int64_t tick : {0, 48, 384, 1152, 30 * 384 + 336}) {
        const PlaySpot spot = *SpotOfTick(book, tick, 1);
        int heads = 0;
        for (const DrawOp& op : StaffPage(book, spot.Page).Ops())
            heads += op.Kind == DrawOp::Kind::Text && op.Text.X == spot.X - 4 &&
                     op.Text.Y > spot.Top && op.Text.Y < spot.Bottom;
        EXPECT_GE(heads, 1) << tick;
    }
    EXPECT_EQ(SpotOfTick(StaffBook{}, 0, 1), std::nullopt);
}

TEST(PlayLine, ClickedBar) {
    StaffSong song = EighthsSong(40);
    const StaffBook book = song.Print();
    struct Case {
        int32_t page;
        int x, y;
        std::optional<int64_t> tick;
    };
    const Case cases[] = {
        {1, 80, 80, 0},              // a note of bar 1
        {1, 20, 70, 0},              // the clef: the line's first bar
        {1, 230, 60, 384},           // bar 2, above its staff
        {1, 400, 190, 5 * 384},      // bar 6, on the second line
        {1, 600, 80, std::nullopt},  // right of the line's last bar
        {1, 80, 30, std::nullopt},   // above the first system
        {1, 80, 1050, std::nullopt}, // below the last
        {2, 60, 80, 30 * 384},       //
        {3, 60, 80, std::nullopt},   // no such page
    };
    for (const Case& c : cases)
        EXPECT_EQ(BarTickAt(book, c.page, c.x, c.y), c.tick) << c.page << " " << c.x << "," << c.y;
}

// Eleven staves are two groups, one system a page; pages of the groups alternate.
TEST(PlayLine, GroupsKeepTheirOwnPages) {
    StaffSong song(11);
    song.Bars(60, 384, 48);
    const StaffBook book = song.Print();
    ASSERT_EQ(book.Groups, 2);
    ASSERT_GE(book.Pages, 2);
    const PlaySpot second = *SpotOfTick(book, 0, 2);
    EXPECT_EQ(second.Page, 2);
    EXPECT_EQ(second.Bottom, 80 + 40); // group 2 holds one staff
    EXPECT_EQ(SpotOfTick(book, 0, 1)->Bottom, 80 + 900 + 40);
    for (int32_t page = 1; page <= book.PageCount; ++page) {
        EXPECT_EQ(GroupOfPage(book, page), (page - 1) % 2 + 1);
        const std::optional<int64_t> tick = BarTickAt(book, page, 50, 80);
        ASSERT_TRUE(tick) << page;
        EXPECT_EQ(SpotOfTick(book, *tick, GroupOfPage(book, page))->Page, page);
    }
}

} // namespace
} // namespace korvel
