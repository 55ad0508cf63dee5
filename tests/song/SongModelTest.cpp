/*
 * Checks the row edits on a song and the confirmation of a track choice. Rows are told apart by
 * their Start values, so an expected list shows the new order directly. Rows and listed tracks
 * count from 1, the check marks from 0.
 */
#include "song/Song.h"
#include "song/TrackChoice.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

// Row 0 holds no numbered event: rows 1 to rows - 1 carry their own number as Start, and
// EventCount includes row 0, so Numbered(6) holds 1 to 5.
Song Numbered(int rows) {
    Song s;
    s.LoadedEvents.resize(static_cast<size_t>(rows));
    for (int i = 1; i < rows; ++i) s.LoadedEvents[static_cast<size_t>(i)].Start = i;
    s.EventCount = rows;
    return s;
}

std::vector<int32_t> Starts(const Song& s) {
    std::vector<int32_t> out;
    for (int i = 1; i < s.EventCount; ++i)
        out.push_back(s.LoadedEvents[static_cast<size_t>(i)].Start);
    return out;
}

TEST(SongModelTest, RowOperations) {
    Song s = Numbered(6);
    MoveRow(s, 4, 2);
    EXPECT_EQ(Starts(s), (std::vector<int32_t>{1, 4, 2, 3, 5}));
    SwapRows(s, 1, 5);
    EXPECT_EQ(Starts(s), (std::vector<int32_t>{5, 4, 2, 3, 1}));
    DeleteRow(s, 2);
    EXPECT_EQ(s.EventCount, 5);
    EXPECT_EQ(Starts(s), (std::vector<int32_t>{5, 2, 3, 1}));
}

TEST(SongModelTest, OkConfirmsTheCheckedTracks) {
    Song s;
    EXPECT_TRUE(ConfirmTrackChoice(s, {true, false, true}));
    EXPECT_EQ(s.SelectedCount, 2);
    EXPECT_EQ(s.SelectedRank[1], 1);
    EXPECT_EQ(s.SelectedRank[2], -1);
    EXPECT_EQ(s.SelectedRank[3], 2);
    EXPECT_EQ(s.SelectedListed[1], 1);
    EXPECT_EQ(s.SelectedListed[2], 3);
    // Nothing checked: refused, and the previous choice stays.
    EXPECT_FALSE(ConfirmTrackChoice(s, {false, false, false}));
    EXPECT_EQ(s.SelectedCount, 2);
    EXPECT_EQ(s.SelectedRank[3], 2);
}

} // namespace
} // namespace korvel
