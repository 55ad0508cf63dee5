// Broken and hostile files at the loading level: never a crash, never a row that lies.
#include "support/Loaded.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

using test::Bytes;
using test::Load;
using test::Loaded;
using test::LoadInto;
using test::Smf;
using test::Track;

TEST(BadFileTest, KeysAbove127AreNoNotesButCountInTheLength) {
    // Key 0xC8 is 200. A track with just this note-on and note-off pair gives an empty song;
    // adding a real note lists the track, while the pair still stretches the song to tick 5000.
    Track bad = Track().Raw(0, {0x90, 0xC8, 0x64}).Raw(5000, {0x80, 0xC8, 0x00});
    EXPECT_TRUE(Load(Smf(480, {Track(), bad})).song.EmptySong);
    Loaded l = Load(Smf(480, {Track(), bad.Note(0, 100, 60)}));
    EXPECT_EQ(l.song.ListedCount, 1);
    ASSERT_EQ(l.Notes().size(), 1u);
    EXPECT_EQ(l.Notes()[0].Type, 60);
    EXPECT_EQ(l.song.SongLengthTicks, 7680); // 5000 + 1920, up to a whole bar
}

TEST(BadFileTest, TempoOfZeroGivesARowOfZero) {
    Loaded l = Load(Smf(480, {Track().Tempo(0, 500000).Tempo(10, 0), Track().Note(0, 10, 60)}));
    // Beats per minute are 60,000,000 divided by the tempo value: 500000 gives 120, and 0 has no
    // quotient. The reader keeps 120 while the row at tick 10 shows 0.
    EXPECT_EQ(l.reader.Bpm(), 120);
    ASSERT_EQ(l.Rows(kTempoRow).size(), 2u);
    EXPECT_EQ(l.Rows(kTempoRow)[1].Value, 0);
}

struct MeterCase {
    const char* what;
    int ticksPerQuarter;
    // Raw bytes of the meter event: the numerator, then the denominator as a power of two, then
    // two bytes of clock data.
    std::string payload;
};

TEST(BadFileTest, ImpossibleMetersAreNotTaken) {
    // The third case is 3/8 at one tick per quarter, where an eighth would last half a tick. The
    // meter bytes are well formed there; the file's resolution is what rules them out.
    const MeterCase cases[] = {
        {"numerator 0", 480, std::string{0, 2, 24, 8}},
        {"denominator 2^31", 480, std::string{4, 31, 24, 8}},
        {"beat of half a tick", 1, std::string{3, 3, 24, 8}},
        {"empty payload", 480, std::string{}},
    };
    for (const auto& c : cases) {
        // In track 0 at tick 0 and later, and in a note track: none of them is a meter.
        Track conductor = Track().Meta(0, 0x58, c.payload).Meta(100, 0x58, c.payload);
        Track notes = Track().Meta(3, 0x58, c.payload).Note(0, 10, 60);
        Loaded l = Load(Smf(c.ticksPerQuarter, {conductor, notes}));
        std::vector<EventRow> meters = l.Rows(kMeterRow);
        // The one row left is the 4/4 that a song without a usable meter starts with, so bar 2
        // begins at tick 1920, or at tick 4 when a quarter is one tick.
        ASSERT_EQ(meters.size(), 1u) << c.what;
        EXPECT_EQ(meters[0].Value, 4) << c.what;
        EXPECT_EQ(meters[0].Duration, 4) << c.what;
        EXPECT_EQ(l.Rows(kBarRow)[1].Start, 4 * c.ticksPerQuarter) << c.what;
        EXPECT_EQ(l.song.SongLengthTicks % (4 * c.ticksPerQuarter), 0) << c.what;
    }
}

TEST(BadFileTest, ShortMetaPayloadsReadZeros) {
    // A key signature without payload reads 0; a tempo of two bytes reads a third 0.
    Track conductor = Track().Meta(0, 0x59, "").Meta(0, 0x51, std::string{0x07, char(0xA1)});
    Loaded l = Load(Smf(480, {conductor, Track().Note(0, 10, 60)}));
    ASSERT_EQ(l.Rows(kKeyRow).size(), 1u);
    EXPECT_EQ(l.Rows(kKeyRow)[0].Value, 0);
    EXPECT_EQ(l.Rows(kTempoRow)[0].Value, 120);
}

TEST(BadFileTest, TracksBeyondTheHundredthAreIgnored) {
    std::vector<Track> tracks{Track()};
    for (int t = 1; t <= 101; ++t) tracks.push_back(Track().Note(0, 10, 60));
    // The last track is number 101, since track 0 holds no notes here. Its note at tick 100000
    // would lengthen the song visibly if it counted; without it, 10 + 1920 goes up to 3840.
    tracks.back() = Track().Name(0, "Late").Note(100000, 10, 60, 2);
    Loaded l = Load(Smf(480, tracks));
    EXPECT_EQ(l.song.TrackCount, 102);
    EXPECT_EQ(l.song.ListedCount, 100);
    EXPECT_EQ(l.song.SongLengthTicks, 3840); // the late note of track 101 does not count
    // One heading row and tracks 1 to 101. The ignored track keeps its name in the grid but is
    // shown as having no events.
    ASSERT_EQ(l.views.TrackGrid.size(), 102u);
    EXPECT_EQ(l.views.TrackGrid[101][0], "Tr101: Late");
    EXPECT_EQ(l.views.TrackGrid[101][1], "No events");
    for (const EventRow& r : l.Notes()) EXPECT_LE(r.Track, 100);
}

TEST(BadFileTest, FailedReadKeepsThePreviousSong) {
    Loaded l = Load(Smf(480, {Track().Name(0, "First"), Track().Note(0, 10, 60)}));
    const std::vector<EventRow> rows = l.Rows();
    const std::string caption = l.views.Caption, file = l.reader.Filename();
    // The header promises one track at 480 ticks per quarter, and the track chunk announces 9
    // bytes that do not follow. Reading thus fails after a valid header, when parts of the old
    // song could already have been overwritten.
    const Bytes broken{'M', 'T', 'h',  'd', 0,   0,   0,   6, 0, 1, 0,
                       1,   1,   0xE0, 'M', 'T', 'r', 'k', 0, 0, 9};
    EXPECT_THROW(LoadInto(l, broken), MidiReadError);
    EXPECT_EQ(l.Rows(), rows);
    EXPECT_EQ(l.views.Caption, caption);
    EXPECT_EQ(l.reader.Filename(), file);
    EXPECT_EQ(l.reader.TrackAt(0).Name(), "First");
}

TEST(BadFileTest, TempoOfTheReaderOutlivesAFileWithoutTempo) {
    Loaded l = Load(Smf(480, {Track().Tempo(0, 600000), Track().Note(0, 10, 60)}));
    // The same reader is used again, and its tempo is not reset between files: 600000 from the
    // first file still reads as 100.
    LoadInto(l, Smf(480, {Track(), Track().Note(0, 10, 60)}));
    EXPECT_EQ(l.reader.Bpm(), 100);
}

TEST(BadFileTest, EmptySongAfterASongLeavesNoStaleRows) {
    Loaded l = Load(Smf(480, {Track(), Track().Note(0, 10, 60).Note(3000, 10, 62)}));
    ASSERT_GT(l.song.LoadedRowCount, 3);
    LoadInto(l, Smf(480, {Track().Name(0, "Empty"), Track()}));
    EXPECT_TRUE(l.song.EmptySong);
    // Code that walks the loaded rows up to the count must stay inside the array, so the two have
    // to agree after the rows are cleared.
    EXPECT_LE(size_t(l.song.LoadedRowCount), l.song.LoadedEvents.size());
    EXPECT_TRUE(l.Rows().empty());
    // The title list holds just its heading, although the track name does reach the caption.
    EXPECT_EQ(l.views.InfoTitle, std::vector<std::string>{"Title/Subtitle:"});
    EXPECT_NE(l.views.Caption.find("Empty"), std::string::npos);
}

TEST(BadFileTest, FarNotesLoadWithoutVisitingEveryTick) {
    Loaded l = Load(Smf(96, {Track(), Track().Note(0, 10, 60).Note(10'000'000, 10, 62)}));
    EXPECT_EQ(l.song.SongLengthTicks, 10'000'512); // 10,000,010 + one bar, up to a whole bar
    // 10,000,512 / 384 = 26,043 bars, plus the bar row that closes the song.
    EXPECT_EQ(l.Rows(kBarRow).size(), size_t(10'000'512 / 384 + 1));
    EXPECT_EQ(l.Notes().back(), (EventRow{1, 1, 10'000'000, 10, 100, 62, 0}));
}

// A few hundred bytes: notes of one chord held over every bar of a long 4/4 song.
Bytes HeldChord(int notes, int bars) {
    Track chord;
    // At one tick per quarter a 4/4 bar is 4 ticks long. Keys start at 30, so 64 notes end at key
    // 93, within the valid range.
    for (int k = 0; k < notes; ++k) chord.Note(0, bars * 4, 30 + k);
    return Smf(1, {Track(), chord});
}

TEST(BadFileTest, SongsOfRowsFromNothingAreRefusedByTheirLimitAndThePreviousSongStays) {
    struct Case {
        const char* what;
        Bytes file;
        const char* reason;
    };
    // The counts include the closing empty bar: 1,990,000 + 4 ticks make 497,501 bars of 4. In the
    // fourth case the length is counted in bars of 480 ticks, about 127 of them, so the limit is
    // met while the 60,000 one-tick bars are laid out. The chord stays below the bar limit, but 64
    // x 12,000 = 768,000 pieces exceed the other one.
    const std::vector<Case> cases{
        {"a bar of one tick, and a note held over 200 million bars",
         Smf(1, {Track().TimeSignature(0, 1, 2).Note(0, 200'000'000, 60)}),
         "the song has 200,000,001 bars; at most 50,000 can be shown"},
        {"one note, then an event at tick 1,990,000 with one tick a quarter",
         Smf(1, {Track().Note(0, 1, 60).Meta(1'990'000, 1, "")}),
         "the song has 497,501 bars; at most 50,000 can be shown"},
        {"a delta time of 0x0FFFFFFF between two notes",
         Smf(480, {Track(), Track().Note(0, 480, 60).Note(0x0FFFFFFF, 480, 62)}),
         "the song has 139,812 bars; at most 50,000 can be shown"},
        {"bars of one tick, then a long meter that the length is counted in",
         Smf(8, {Track().TimeSignature(0, 1, 5).TimeSignature(60'000, 15, 0).Meta(60'001, 1, ""),
                 Track().Note(0, 1, 60)}),
         "the song has more than 50,000 bars; at most 50,000 can be shown"},
        {"a chord of 64 notes held over 12,000 bars", HeldChord(64, 12'000),
         "the song has more than 250,000 pieces of notes held over bar lines; at most 250,000 "
         "can be shown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Loaded l = Load(Smf(480, {Track(), Track().Note(0, 10, 60)}));
        const std::vector<EventRow> rows = l.Rows();
        // A plain try is used because the text of Reason() is compared, not just the exception
        // type.
        try {
            LoadInto(l, c.file);
            ADD_FAILURE() << "no error";
        } catch (const MidiReadError& e) {
            EXPECT_EQ(e.Reason(), c.reason);
        }
        EXPECT_EQ(l.Rows(), rows);
        EXPECT_EQ(l.song.TicksPerQuarter, 480);
        EXPECT_EQ(l.views.SaveAsFileName, "test.mid");
    }
}

TEST(BadFileTest, SongTooLongForTheTickRangeIsRefused) {
    // A note ending near 2^31 leaves no room for the closing empty bar.
    Track notes = Track().Raw(0, {0x90, 60, 100}).Raw(2'147'483'000, {0x80, 60, 0});
    // A delta time holds at most 0x0FFFFFFF = 268,435,455 ticks, so empty text events every
    // 200,000,000 ticks bridge the distance. The counter has 64 bits because its last step, to
    // 2,200,000,000, passes the 32-bit range.
    for (int64_t t = 200'000'000; t < 2'147'483'000; t += 200'000'000)
        notes.Meta(int32_t(t), 1, "");
    EXPECT_THROW(Load(Smf(480, {Track(), notes})), MidiReadError);
}

} // namespace
} // namespace korvel
