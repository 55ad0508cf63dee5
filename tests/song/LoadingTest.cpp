#include "support/Loaded.h"
#include "support/Rows.h"
#include "support/SharedMidi.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace korvel {
namespace {

using test::Bar;
using test::Bytes;
using test::KeyAt;
using test::Load;
using test::Loaded;
using test::MeterAt;
using test::NoteOf;
using test::Smf;
using test::Track;

// A conductor track in 4/4 at 480 ticks per quarter, and one track of notes.
Bytes TwoTracks(const Track& notes, Track conductor = Track().TimeSignature(0, 4, 2)) {
    // The last argument of TimeSignature is the power of two of the denominator, so the default
    // (0, 4, 2) means 4/4 from tick 0.
    return Smf(480, {conductor, notes});
}

struct CutCase {
    int32_t start, length;
    std::vector<EventRow> pieces;
};

TEST(LoadingTest, NotesAreCutAtBarLines) {
    // A note that passes a bar line by 4 or 6 ticks stays whole, while one that passes it by 20 is
    // cut. One that ends exactly on the line, such as 1920 + 1920 = 3840, has nothing to cut. Each
    // piece but the last carries the tie flag, and the lengths add up to the note: 960 + 1920 +
    // 960 = 3840.
    const CutCase cases[] = {
        {1800, 240, {NoteOf(1800, 120, 60, 1), NoteOf(1920, 120, 60)}},
        {1900, 24, {NoteOf(1900, 24, 60)}}, // 4 ticks into the next bar: kept whole
        {1910, 16, {NoteOf(1910, 16, 60)}},
        {1910, 30, {NoteOf(1910, 10, 60, 1), NoteOf(1920, 20, 60)}},
        {960, 3840, {NoteOf(960, 960, 60, 1), NoteOf(1920, 1920, 60, 1), NoteOf(3840, 960, 60)}},
        {1920, 1920, {NoteOf(1920, 1920, 60)}},
    };
    for (const auto& c : cases) {
        Loaded l = Load(TwoTracks(Track().Note(c.start, c.length, 60)));
        EXPECT_EQ(l.Notes(), c.pieces) << c.start << "+" << c.length;
        // The statistics count pieces and not notes, so the note over three bars counts as 3.
        EXPECT_EQ(l.song.PitchStats[1].Count, int(c.pieces.size()));
    }
}

TEST(LoadingTest, RowsOfASimpleSong) {
    Loaded l = Load(TwoTracks(Track().Note(1800, 240, 60)));
    const std::vector<EventRow> expected{
        Bar(0, 1),    MeterAt(0, 4, 4),      NoteOf(1800, 120, 60, 1),
        Bar(1920, 2), NoteOf(1920, 120, 60), Bar(3840, 3),
        Bar(5760, 4)};
    EXPECT_EQ(l.Rows(), expected);
    EXPECT_EQ(l.song.SongLengthTicks, 5760); // 2040 + one bar, up to a whole bar
    EXPECT_EQ(l.song.EventCount, l.song.LoadedRowCount);
    // The count is one higher than the number of rows that Rows() returns.
    EXPECT_EQ(l.song.LoadedRowCount, int(expected.size()) + 1);
}

TEST(LoadingTest, SongLengthEndsWithOneEmptyBar) {
    EXPECT_EQ(Load(TwoTracks(Track().Note(0, 1000, 60))).song.SongLengthTicks, 3840);
    EXPECT_EQ(Load(TwoTracks(Track().Note(0, 1920, 60))).song.SongLengthTicks, 3840);
}

TEST(LoadingTest, StartingMeter) {
    // The file's own meter at tick 0: exactly one meter row there.
    EXPECT_EQ(Load(TwoTracks(Track().Note(0, 100, 60))).Rows(kMeterRow),
              std::vector<EventRow>{MeterAt(0, 4, 4)});
    // A first meter later on reads from tick 0, and adds no second row.
    Loaded later = Load(TwoTracks(Track().Note(0, 100, 60), Track().TimeSignature(960, 3, 2)));
    EXPECT_EQ(later.Rows(kMeterRow), std::vector<EventRow>{MeterAt(0, 3, 4)});
    // 3 x 480 = 1440: the first bar is already measured in the later meter.
    EXPECT_EQ(later.Rows(kBarRow)[1].Start, 1440);
}

// A meter kept in a track of notes and none in track 0: the bars, the meter row at tick 0 and
// the song's last bar all follow it.
TEST(LoadingTest, AMeterInAnotherTrackIsTheMeterOfTheBars) {
    const struct {
        int32_t tick;
        int numerator, power;
        int32_t secondBar, length;
    } cases[] = {
        {0, 3, 3, 720, 2160},    // 3/8 from the start
        {960, 3, 2, 1440, 2880}, // 3/4 from its first bar, read from tick 0
    };
    for (const auto& c : cases) {
        Loaded l = Load(Smf(
            480, {Track(), Track().TimeSignature(c.tick, c.numerator, c.power).Note(0, 1000, 60)}));
        EXPECT_EQ(l.Rows(kMeterRow), std::vector<EventRow>{MeterAt(0, c.numerator, 1 << c.power)})
            << c.tick;
        EXPECT_EQ(l.Rows(kBarRow)[1].Start, c.secondBar) << c.tick;
        EXPECT_EQ(l.song.SongLengthTicks, c.length) << c.tick;
    }
}

TEST(LoadingTest, MeterChangeInsideABarGoesBackToItsBarLine) {
    // 3/4 from tick 1000 in the first bar of a 4/4 song: the row moves to tick 0, before
    // the starting 4/4 row, which is then removed as a double.
    Loaded l = Load(Smf(480, {Track(), Track().Note(0, 100, 60).TimeSignature(1000, 3, 2)}));
    std::vector<EventRow> rows = l.Rows();
    EXPECT_EQ(rows[0], Bar(0, 1));
    EXPECT_EQ(rows[1], MeterAt(0, 3, 4));
    EXPECT_EQ(l.Rows(kMeterRow).size(), 1u);
    // Bar 1 is measured again in 3/4 after the move, so bar 2 starts at 1440 and not at 1920.
    EXPECT_EQ(l.Rows(kBarRow)[1].Start, 1440);
}

TEST(LoadingTest, FirstChangeRowOfATickWins) {
    Loaded l = Load(TwoTracks(Track().Note(0, 100, 60),
                              Track().TimeSignature(0, 4, 2).Tempo(0, 500000).Tempo(0, 600000)));
    ASSERT_EQ(l.Rows(kTempoRow).size(), 1u);
    // 500000 reads as 120. The second tempo at the same tick would give 100 and is dropped.
    EXPECT_EQ(l.Rows(kTempoRow)[0].Value, 120);
}

TEST(LoadingTest, KeyRowGoesBeforeTheMeterRowOfItsTick) {
    Loaded l = Load(TwoTracks(Track().Note(0, 100, 60), Track().TimeSignature(0, 4, 2).Key(0, -3)));
    std::vector<EventRow> rows = l.Rows();
    // Flats are negative in the file, and the row keeps the byte without its sign: -3 becomes 256
    // - 3 = 253. The key comes first although the file has the meter before it.
    EXPECT_EQ(rows[1], KeyAt(0, 253));
    EXPECT_EQ(rows[2], MeterAt(0, 4, 4));
}

TEST(LoadingTest, ContinuationKeepsItsNoteWhenAKeyRowMovesBack) {
    // The key change at 1850 moves back to tick 0 and shifts the cut piece's row.
    Track conductor = Track().TimeSignature(0, 4, 2).Key(1850, 2);
    // The neighbour at 1700 differs in key and velocity on purpose. Once the key row is inserted
    // in front, the cut note's old row number points at that neighbour, and a continuation copied
    // from there would come out with key 64 instead of 60 and 90.
    Loaded l = Load(TwoTracks(Track().Note(1700, 50, 64).Note(1800, 240, 60, 1, 90), conductor));
    std::vector<EventRow> rows = l.Rows();
    EXPECT_EQ(rows[1], KeyAt(0, 2));
    EXPECT_EQ(l.Notes(),
              (std::vector<EventRow>{NoteOf(1700, 50, 64), NoteOf(1800, 120, 60, 1, 1, 1, 90),
                                     NoteOf(1920, 120, 60, 0, 1, 1, 90)}));
}

TEST(LoadingTest, NoteBeyondAMovedBackBarEndIsNotCut) {
    // 2/4 from 1500 begins at tick 0, so the current bar "ended" at 960, before the note.
    Track conductor = Track().TimeSignature(0, 4, 2).TimeSignature(1500, 2, 2);
    // The note ends at 2100, which is 180 ticks past the line at 1920 and would normally be cut.
    // As the bar's end has gone back to 960, no bar line is found inside the note and it stays
    // whole.
    Loaded l = Load(TwoTracks(Track().Note(1500, 600, 60), conductor));
    EXPECT_EQ(l.Notes(), std::vector<EventRow>{NoteOf(1500, 600, 60)});
    EXPECT_EQ(l.Rows(kBarRow)[1].Start, 1920);
}

TEST(LoadingTest, ListedTracksOfOneTrackFile) {
    Loaded l = Load(Smf(
        480,
        {Track().Raw(0, {0xC2, 40}).Raw(0, {0xC2, 41}).Note(0, 100, 60, 3).Note(0, 100, 36, 10)}));
    // A channel's first program change is its program; one that changes none has none.
    EXPECT_EQ(l.song.TrackProgram[3], 40);
    EXPECT_EQ(l.song.TrackProgram[10], -1);
    EXPECT_EQ(l.song.ListedCount, 2);
    EXPECT_EQ(l.song.ListedRank[3], 1);
    EXPECT_EQ(l.song.ListedRank[10], 2);
    EXPECT_EQ(l.song.ListedRank[1], -1);
    const std::string blanks(15, ' ');
    ASSERT_EQ(l.views.TrackItems.size(), 2u);
    EXPECT_EQ(l.views.TrackItems[0].Text, "1 " + blanks + "    chn: 3");
    EXPECT_TRUE(l.views.TrackItems[0].Checked);
    EXPECT_EQ(l.views.TrackItems[1].Text, "2 " + blanks + "    chn: 10      (drums)");
    EXPECT_FALSE(l.views.TrackItems[1].Checked);
    // Note rows carry the channel as Kind and the listed number as Track.
    EXPECT_EQ(l.Notes()[1], NoteOf(0, 100, 36, 0, 2, 10));
}

TEST(LoadingTest, ListedTracksOfMultiTrackFile) {
    Loaded l = Load(Smf(480, {Track(), Track().Name(0, "A very long track name").Note(0, 10, 48, 2),
                              Track().Name(0, "Empty"),
                              Track().Note(0, 10, 50, 5).Raw(15, {0xC5, 7}).Note(20, 10, 70, 6)}));
    const Song& s = l.song;
    EXPECT_EQ(s.ListedCount, 2);
    EXPECT_EQ(s.ListedSource[1], 1);
    EXPECT_EQ(s.ListedSource[2], 3);
    EXPECT_EQ(s.ListedRank[2], -1);
    EXPECT_EQ(s.TrackChannel[3], 6); // the channel of the track's last note
    EXPECT_EQ(s.TrackProgram[3], 7); // its first program change, whatever its channel
    EXPECT_EQ(s.TrackProgram[1], -1);
    EXPECT_EQ(l.views.TrackItems[0].Text, "1 A very long tra    chn: 2");
    const std::vector<std::array<std::string, 2>> grid{{"Track Name", "Exist Events"},
                                                       {"Tr1: A very long track name", ""},
                                                       {"Tr2: Empty", "No events"},
                                                       {"Tr3: ", ""}};
    EXPECT_EQ(l.views.TrackGrid, grid);
}

TEST(LoadingTest, ClefFollowsTheMeanKey) {
    auto clef = [](int low, int high) {
        return Load(TwoTracks(Track().Note(0, 10, low).Note(20, 10, high))).song.BassClef[1];
    };
    // Key 60 is the boundary: a mean of 59 selects the bass clef, 60 does not.
    EXPECT_EQ(clef(48, 70), 1); // 118 div 2 = 59
    EXPECT_EQ(clef(50, 70), 0); // 60
}

TEST(LoadingTest, EmptySongs) {
    // Notes of file track 0 are never loaded; an unclosed note-on has no length.
    EXPECT_TRUE(Load(Smf(480, {Track().Note(0, 100, 60), Track(), Track()})).song.EmptySong);
    Bytes open = Smf(480, {Track(), Track().Raw(0, {0x90, 60, 100})});
    EXPECT_TRUE(Load(open).song.EmptySong);
}

TEST(LoadingTest, InfoTextsAndSysExLines) {
    Track conductor = Track()
                          .Meta(0, 3, "The Title")
                          .Meta(0, 2, "(c) one")
                          .Meta(0, 2, "(c) two")
                          .Meta(0, 1, "a comment")
                          .Raw(10, {0xF0, 0x03, 0x7E, 0x7F, 0xF7});
    Loaded l = Load(TwoTracks(Track().Name(0, "Piano").Note(0, 10, 60), conductor));
    EXPECT_EQ(l.views.InfoTitle, (std::vector<std::string>{"Title/Subtitle:", "The Title"}));
    EXPECT_EQ(l.views.InfoCopyrigth,
              (std::vector<std::string>{"Copyrigth:", "(c) one", "(c) two"}));
    EXPECT_EQ(
        l.views.InfoComments,
        (std::vector<std::string>{"Comments:", "a comment",
                                  "0 sysEx: data1 0   data2  0   dticks 10   time 10   mtime 0"
                                  "   len 0   str \x7E\x7F\xF7"}));
    // Text rows: those at tick 0 go; the sysex makes no row.
    EXPECT_EQ(l.Rows(kRestRow).size(), 0u);

    // With one track in the file the line drops the leading track number that the two-track file
    // shows. The text after "str" is the event's data without its length byte.
    Loaded single = Load(Smf(480, {Track().Raw(5, {0xF0, 0x01, 0xF7}).Note(0, 10, 60)}));
    EXPECT_EQ(single.views.InfoComments.back(),
              "sysEx: data1 0   data2  0   dticks 5   time 5   mtime 0   len 0   str \xF7");
    EXPECT_EQ(single.views.TrackGrid.size(), 2u);
}

// A file can hold millions of system exclusive events; past the limit they are counted in
// one line at the end, after the texts that follow them.
TEST(LoadingTest, SysExCommentsStopAtTheLimitWithACount) {
    // The limit applies to system exclusive lines: 1,000 are listed in full, and 30,000 leave
    // 30,000 - 1,000 = 29,000 for the closing count.
    const struct {
        int events;
        std::string last;
    } cases[] = {
        {1000, "0 sysEx: data1 0   data2  0   dticks 2   time 1998   mtime 0   len 0   str \xF7"},
        {1001, "sysEx: 1 more, not listed (at most 1,000 are)"},
        {30000, "sysEx: 29,000 more, not listed (at most 1,000 are)"},
    };
    for (const auto& c : cases) {
        Track conductor = Track().TimeSignature(0, 4, 2).Meta(5000, 1, "after them");
        // Events are two ticks apart, so the thousandth is at 2 x 999 = 1998. The text at tick
        // 5000 therefore comes after the listed ones, even when the events run on beyond it.
        for (int i = 0; i < c.events; ++i) conductor.Raw(2 * i, {0xF0, 0x01, 0xF7});
        Loaded l = Load(TwoTracks(Track().Note(0, 10, 60), conductor));
        const std::vector<std::string>& comments = l.views.InfoComments;
        // One heading, 1,000 event lines and the later text make 1,002; the count line adds one
        // more.
        ASSERT_EQ(comments.size(), c.events > 1000 ? 1003u : 1002u) << c.events;
        EXPECT_EQ(comments[1], "0 sysEx: data1 0   data2  0   dticks 0   time 0   mtime 0"
                               "   len 0   str \xF7");
        EXPECT_EQ(comments[1000].substr(0, 54),
                  "0 sysEx: data1 0   data2  0   dticks 2   time 1998   m");
        EXPECT_EQ(comments.back(), c.events > 1000 ? c.last : "after them") << c.events;
        // Up to the limit, the text closes the list and the last event line stands just before it.
        if (c.events <= 1000) EXPECT_EQ(comments[comments.size() - 2], c.last);
    }
}

// A text of megabytes keeps what a user reads of it, counted in characters, and says how
// many more there were; the caption takes a name's first thousand.
TEST(LoadingTest, LongTextsAreCutWithACount) {
    const std::string e = "\xC3\xA9"; // é in UTF-8
    std::string utf8;
    // 3,000 characters of two bytes each, which tells a limit in characters from one in bytes.
    for (int i = 0; i < 3000; ++i) utf8 += e;
    // The first text has exactly 2,000 characters and gets no count. The accented one keeps 2,000
    // characters, or 4,000 bytes, in the lists and 1,000 characters, or 2,000 bytes, in the
    // caption, so no character is split. The caption is cut without a count.
    const struct {
        std::string text, line, caption;
    } cases[] = {
        {std::string(2000, 'a'), std::string(2000, 'a'), std::string(1000, 'a')},
        {std::string(3'000'000, 'a'), std::string(2000, 'a') + " ... (2,998,000 more characters)",
         std::string(1000, 'a')},
        {utf8, utf8.substr(0, 4000) + " ... (1,000 more characters)", utf8.substr(0, 2000)},
    };
    for (const auto& c : cases) {
        Track conductor = Track().Name(0, c.text).Meta(0, 2, c.text).Meta(0, 1, c.text);
        test::TempFile file(TwoTracks(Track().Note(0, 10, 60), conductor));
        Loaded l;
        NoProgress progress;
        OpenMIDIFile(l.reader, l.song, l.views, file.Path(), progress);
        // Entry 0 is the heading. With at(), a missing text throws instead of reading past the
        // end.
        EXPECT_EQ(l.views.InfoTitle.at(1), c.line);
        EXPECT_EQ(l.views.InfoCopyrigth.at(1), c.line);
        EXPECT_EQ(l.views.InfoComments.at(1), c.line);
        EXPECT_EQ(l.views.Caption, "Korvel - " + file.Path() + "    " + c.caption);
    }
}

TEST(LoadingTest, WindowTexts) {
    test::TempFile file(TwoTracks(Track().Note(0, 10, 60), Track().Name(0, "Song")));
    Loaded l;
    NoProgress progress;
    OpenMIDIFile(l.reader, l.song, l.views, file.Path(), progress);
    // The caption is the application title, four spaces and the conductor track's name; the title
    // in the next line leaves the name out.
    EXPECT_EQ(l.views.Caption, "Korvel - " + file.Path() + "    Song");
    EXPECT_EQ(l.views.ApplicationTitle, "Korvel - " + file.Path());
    EXPECT_EQ(l.views.SaveAsFileName, file.Path());
    EXPECT_FALSE(l.views.ChooseTrackExitVisible);
    EXPECT_EQ(l.views.PlayLength, "00:00:00.000");
    EXPECT_EQ(l.reader.Filename(), file.Path());
}

// Real files: every note is loaded whole, as pieces that add up to its length.
TEST(LoadingTest, RealFilesKeepEveryNote) {
    namespace fs = std::filesystem;
    const fs::path folder = KORVEL_SHARED_MIDI;
    SHARED_MIDI_OR_SKIP(folder);
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".mid") continue;
        SCOPED_TRACE(entry.path().filename().string());
        Loaded l;
        NoProgress progress;
        OpenMIDIFile(l.reader, l.song, l.views, entry.path().string(), progress);
        int64_t notes = 0, length = 0;
        // Track 0 is skipped when there are more tracks, just as loading skips its notes;
        // otherwise the two counts could not match.
        for (int t = l.song.TrackCount > 1 ? 1 : 0; t < l.song.TrackCount; ++t) {
            const TMidiTrack& track = l.reader.TrackAt(t);
            for (int i = 0; i < track.Count(); ++i) {
                const TMidiEvent& e = *track.EventAt(i);
                // Note-ons without a length were not closed and give no row, so they are left out
                // here too. The comma keeps both additions under the condition.
                if ((e.status & 0xF0) == 0x90 && e.len > 0) ++notes, length += e.len;
            }
        }
        int64_t lastPieces = 0, pieces = 0;
        int32_t previousStart = 0;
        for (const EventRow& r : l.Rows()) {
            EXPECT_GE(r.Start, previousStart);
            previousStart = r.Start;
            if (!r.IsNote()) continue;
            pieces += r.Duration;
            // A cut note has the tie flag on each piece but the last, so untied pieces count the
            // notes: 240 ticks from 1800 give 120 tied and 120 untied, which is one note of length
            // 240.
            lastPieces += r.Legato == 0;
        }
        EXPECT_EQ(lastPieces, notes);
        EXPECT_EQ(pieces, length);
    }
}

TEST(LoadingTest, MeterAndKeyRowsOfRealFiles) {
    const std::string folder = KORVEL_SHARED_MIDI;
    SHARED_MIDI_OR_SKIP(folder);
    Loaded reunion;
    NoProgress progress;
    OpenMIDIFile(reunion.reader, reunion.song, reunion.views, folder + "/mscore_reunion.mid",
                 progress);
    EXPECT_EQ(reunion.Rows(kMeterRow),
              (std::vector<EventRow>{MeterAt(0, 2, 4), MeterAt(960, 4, 4), MeterAt(12480, 3, 4),
                                     MeterAt(15360, 4, 4), MeterAt(30720, 3, 4)}));
    // Key values above 127 are flats: 255 is one flat, and in the rag below 252 is four and 251 is
    // five.
    EXPECT_EQ(reunion.Rows(kKeyRow), (std::vector<EventRow>{KeyAt(0, 255), KeyAt(19200, 2)}));
    Loaded rag;
    OpenMIDIFile(rag.reader, rag.song, rag.views, folder + "/jam_maple_leaf_rag.mid", progress);
    // The return to 252 keeps its own row, although the song began with the same key.
    EXPECT_EQ(rag.Rows(kKeyRow),
              (std::vector<EventRow>{KeyAt(0, 252), KeyAt(61440, 251), KeyAt(86016, 252)}));
}

} // namespace
} // namespace korvel
