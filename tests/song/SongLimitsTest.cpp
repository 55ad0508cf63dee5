// The limits of a song, lowered through the struct: each refuses past its value and lets a
// song at its value through.
#include "rounding/RoundingFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace korvel {
namespace {

using namespace test;

// Ten bars of 4/4 with one note each, and the closing empty bar: 11 bars, 12 bar lines.
Bytes TenBars(int tracks = 1) {
    std::vector<Track> file{Track()};
    for (int t = 0; t < tracks; ++t) {
        Track notes;
        for (int b = 0; b < 10; ++b) notes.Note(b * 1920, 480, 60 + t);
        file.push_back(notes);
    }
    return Smf(480, file);
}

// One note held over ten bars: a piece in each bar, nine of them continuations.
Bytes HeldNote() {
    return Smf(480, {Track(), Track().Note(0, 10 * 1920, 60)});
}

struct LimitCase {
    const char* what;
    std::function<void(SongLimits&, int64_t)> set;
    int64_t fits;        // the lowest value at which the song is taken
    std::string refused; // the reason one below it
    Bytes file = TenBars();
};

TEST(SongLimitsTest, LoadingRefusesOneBelowEachLimitAndKeepsThePreviousSong) {
    const std::vector<LimitCase> cases{
        {"bars", [](SongLimits& l, int64_t v) { l.MaxBars = v; }, 11,
         "the song has 11 bars; at most 10 can be shown"},
        {"loaded rows", [](SongLimits& l, int64_t v) { l.MaxLoadedRows = v; }, 24,
         "the song has more than 23 rows; at most 23 can be shown"},
        {"note pieces", [](SongLimits& l, int64_t v) { l.MaxNotePieces = v; }, 9,
         "the song has more than 8 pieces of notes held over bar lines; at most 8 can be shown",
         HeldNote()},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.what);
        Loaded l;
        LoadInto(l, Smf(480, {Track(), Track().Note(0, 10, 72)}));
        const std::vector<EventRow> previous = l.Rows();
        c.set(l.song.Limits, c.fits - 1);
        try {
            LoadInto(l, c.file);
            ADD_FAILURE() << "no error";
        } catch (const MidiReadError& e) {
            EXPECT_EQ(e.Reason(), c.refused);
        }
        EXPECT_EQ(l.Rows(), previous);
        c.set(l.song.Limits, c.fits);
        LoadInto(l, c.file);
        EXPECT_EQ(l.Notes().size(), 10u);
    }
}

// Two bars of 8/1, a quarter note in each: the rest after it is seven whole rests and more.
Bytes LongBars() {
    return Smf(480,
               {Track().TimeSignature(0, 8, 0), Track().Note(0, 480, 60).Note(8 * 1920, 480, 62)});
}

// Three bars of a large meter, a note in the first and the last: the beats are what the
// analyses cost.
Bytes LargeMeter(int numerator, int denominatorPower) {
    const int bar = numerator * 1920 / (1 << denominatorPower);
    return Smf(480, {Track().TimeSignature(0, numerator, denominatorPower),
                     Track().Note(0, 480, 60).Note(2 * bar, 480, 62)});
}

TEST(SongLimitsTest, RoundingRefusesOneBelowEachLimitWithAnEmptyTable) {
    const std::vector<LimitCase> cases{
        {"staff bars", [](SongLimits& l, int64_t v) { l.MaxStaffBars = v; }, 22,
         "the song has 11 bars on 2 staves, 22 staff bars; at most 21 can be shown", TenBars(2)},
        {"rounded rows", [](SongLimits& l, int64_t v) { l.MaxRoundedRows = v; }, 56,
         "the song has more than 55 rounded rows; at most 55 can be shown", TenBars(2)},
        {"whole pieces", [](SongLimits& l, int64_t v) { l.MaxWholePieces = v; }, 19,
         "the song has more than 18 whole notes and rests split from longer lengths; at most "
         "18 can be shown",
         LongBars()},
        {"beats in 63/32", [](SongLimits& l, int64_t v) { l.MaxBeats = v; }, 252,
         "the song has 252 beats; at most 251 can be shown", LargeMeter(63, 5)},
        {"beats in 255/1", [](SongLimits& l, int64_t v) { l.MaxBeats = v; }, 1020,
         "the song has 1,020 beats; at most 1,019 can be shown", LargeMeter(255, 0)},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Loaded l = Load(c.file);
        Rounded full;
        full.song = l.song;
        ConfirmTrackChoice(full.song, std::vector<bool>(size_t(l.song.ListedCount), true));
        full.Round(1);
        Rounded r;
        r.song = l.song;
        ConfirmTrackChoice(r.song, std::vector<bool>(size_t(l.song.ListedCount), true));
        c.set(r.song.Limits, c.fits - 1);
        try {
            r.Round(1);
            ADD_FAILURE() << "no error";
        } catch (const SongTooLarge& e) {
            EXPECT_EQ(e.what(), c.refused);
        }
        EXPECT_EQ(r.song.EventCount, 0);
        EXPECT_EQ(r.table.RoundedEvents.size(), 2u);
        c.set(r.song.Limits, c.fits);
        r.Round(1);
        EXPECT_EQ(r.Rows(), full.Rows());
    }
}

} // namespace
} // namespace korvel
