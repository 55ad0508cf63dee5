/*
 * Checks the MIDI reader against files built byte by byte in memory: note pairing, running status,
 * payloads, tempo, damaged tracks and refused files. Most tests wrap a track body behind a first
 * track without music, load the result and look at the second track. Where a refusal is expected,
 * the test loads into a reader of its own, so that the error, or what was read before it, can
 * still be examined. A fault inside a track only ends that track, while a fault in the chunk
 * structure throws MidiReadError. Only the last test reads from disk.
 */
#include "midi/MidiFile.h"

#include "support/SmfBuilder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace korvel {
namespace {

using test::Bytes;
using test::Chunk;
using test::Concat;
using test::Header;

// A MidiReadError passes straight through and the reader is lost with it, so this suits only bytes
// that are expected to load.
TMidiFile Read(const Bytes& bytes) {
    TMidiFile midi;
    midi.LoadFrom(bytes);
    return midi;
}

// A format-1 file whose second track holds exactly these bytes.
Bytes WithTrack(const Bytes& body, int ticksPerQuarter = 480) {
    // The first track holds nothing but an end-of-track event. None is added to the body, so the
    // event counts in the tests are those of the given bytes alone.
    return Concat({Header(1, 2, ticksPerQuarter), Chunk("MTrk", {0x00, 0xFF, 0x2F, 0x00}),
                   Chunk("MTrk", body)});
}

// The reference points into the file, so the caller must keep the TMidiFile in a variable for as
// long as it uses the track.
const TMidiTrack& Second(const TMidiFile& m) {
    return m.TrackAt(1);
}

TEST(MidiFileTest, PairsNoteOffWithRunningStatusVelocityZero) {
    // The second event has no status byte: after the delta 0x60 (96 ticks) comes the key, under
    // the running status 0x90. Its velocity 0 makes it a note-off, marked by length -1, though its
    // status stays 0x90.
    TMidiFile m = Read(WithTrack({0x00, 0x90, 0x3C, 0x64, 0x60, 0x3C, 0x00}));
    const TMidiTrack& t = Second(m);
    ASSERT_EQ(t.Count(), 2);
    EXPECT_EQ(t.EventAt(0)->time, 0);
    EXPECT_EQ(t.EventAt(0)->len, 96);
    EXPECT_EQ(t.EventAt(1)->status, 0x90);
    EXPECT_EQ(t.EventAt(1)->time, 96);
    EXPECT_EQ(t.EventAt(1)->len, -1);
    EXPECT_EQ(t.EventAt(2), nullptr);
    EXPECT_EQ(t.EventAt(-1), nullptr);
}

TEST(MidiFileTest, NoteOffClosesOnlyItsOwnChannel) {
    // Both note-offs name key 0x3C, at ticks 16 and 32. The first is on channel 1 and matches
    // nothing, so it keeps length 0 rather than the -1 of a note-off that closed a note.
    TMidiFile m =
        Read(WithTrack({0x00, 0x90, 0x3C, 0x64, 0x10, 0x81, 0x3C, 0x40, 0x10, 0x80, 0x3C, 0x40}));
    const TMidiTrack& t = Second(m);
    ASSERT_EQ(t.Count(), 3);
    EXPECT_EQ(t.EventAt(1)->len, 0) << "a channel-1 note-off closes nothing of channel 0";
    EXPECT_EQ(t.EventAt(0)->len, 32);
    EXPECT_EQ(t.EventAt(2)->len, -1);
}

TEST(MidiFileTest, OverlappingNotesOfOneKeyCloseNewestFirstAndAgain) {
    // on 0, on 10, off 20, off 30: both offs find the newer note-on, the older stays open.
    TMidiFile m = Read(WithTrack(
        {0x00, 0x90, 0x3C, 0x64, 0x0A, 0x3C, 0x64, 0x0A, 0x80, 0x3C, 0x00, 0x0A, 0x3C, 0x00}));
    const TMidiTrack& t = Second(m);
    ASSERT_EQ(t.Count(), 4);
    // The second note-off overwrites the length set by the first: the newer note gets 20 - 10 =
    // 10, then 30 - 10 = 20. Length 0 marks the older note as never closed.
    EXPECT_EQ(t.EventAt(0)->len, 0);
    EXPECT_EQ(t.EventAt(1)->len, 20);
    // A velocity-0 note-on is itself a candidate for the next note-off.
    TMidiFile v = Read(WithTrack({0x00, 0x90, 0x3C, 0x64, 0x0A, 0x3C, 0x00, 0x0A, 0x3C, 0x00}));
    // The event at 10 closes the note at 0 and gets -1. The one at 20 then finds the event at 10
    // as the newest candidate and replaces that -1 with 20 - 10 = 10.
    EXPECT_EQ(Second(v).EventAt(0)->len, 10);
    EXPECT_EQ(Second(v).EventAt(1)->len, 10);
    EXPECT_EQ(Second(v).EventAt(2)->len, -1);
}

TEST(MidiFileTest, RunningStatusIncludesMetaEvents) {
    // After a meta event, a data byte starts another meta event of that type byte.
    TMidiFile m = Read(WithTrack({0x00, 0xFF, 0x01, 0x01, 'a', 0x00, 0x03, 0x02, 'h', 'i'}));
    const TMidiTrack& t = Second(m);
    ASSERT_EQ(t.Count(), 2);
    EXPECT_EQ(t.EventAt(1)->status, 0xFF);
    EXPECT_EQ(t.EventAt(1)->data1, 0x03);
    EXPECT_EQ(t.Payload(*t.EventAt(1)), "hi");
    EXPECT_EQ(t.Name(), "hi");
}

TEST(MidiFileTest, KeepsLastNameInstrumentAndTempo) {
    // The tempi are 0x0F4240 = 1000000 us (60 a minute) and 0x07A120 = 500000 us (120), so a
    // reader keeping the first would give 60. The sysex is event 5, and its closing F7 counts as
    // payload.
    Bytes body{0x00, 0xFF, 0x03, 0x01, 'A',  0x00, 0xFF, 0x03, 0x01, 'B',  0x00, 0xFF,
               0x04, 0x02, 'p',  'f',  0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, 0x00,
               0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xF0, 0x02, 0x7E, 0xF7};
    TMidiFile m = Read(WithTrack(body));
    EXPECT_EQ(Second(m).Name(), "B");
    EXPECT_EQ(Second(m).Instrument(), "pf");
    EXPECT_EQ(m.Bpm(), 120);
    EXPECT_DOUBLE_EQ(m.MicrosecondsPerTick(), 500000.0 / 480);
    EXPECT_EQ(Second(m).Payload(*Second(m).EventAt(5)), std::string("\x7E\xF7"));
}

// Payloads are kept in their track apart from the events, and delta times are read back from
// the events' times: every event gives back its own, whatever comes before or after it.
TEST(MidiFileTest, EveryEventKeepsItsPayloadAndDelta) {
    const std::string long_(200, 'x');        // its length takes two bytes
    Bytes body{0x05, 0xFF, 0x01, 0x00,        // an empty text
               0x00, 0xF0, 0x01, 0xF7,        // a sysex of one byte
               0x83, 0x60, 0x90, 0x3C, 0x64,  // a note-on 480 ticks later: no payload
               0x07, 0xFF, 0x06, 0x81, 0x48}; // a marker of 200 bytes
    body.insert(body.end(), long_.begin(), long_.end());
    // An F7 event carries a length and payload as F0 does. The note-off one tick later falls at
    // 493, which gives the note-on at 485 its length of 8.
    body.insert(body.end(), {0x00, 0xF7, 0x02, 0x43, 0x12, 0x01, 0x80, 0x3C, 0x00});
    const struct {
        std::string payload;
        int32_t delta, time;
    } expected[] = {{"", 5, 5},      {"\xF7", 0, 5},       {"", 480, 485},
                    {long_, 7, 492}, {"\x43\x12", 0, 492}, {"", 1, 493}};
    TMidiFile m = Read(WithTrack(body));
    const TMidiTrack& t = Second(m);
    ASSERT_EQ(t.Count(), 6);
    for (int i = 0; i < t.Count(); ++i) {
        EXPECT_EQ(t.Payload(*t.EventAt(i)), expected[i].payload) << i;
        EXPECT_EQ(t.DeltaAt(i), expected[i].delta) << i;
        EXPECT_EQ(t.EventAt(i)->time, expected[i].time) << i;
    }
    EXPECT_EQ(t.EventAt(5)->len, -1) << "the note-off after the payloads still closes its note";
    EXPECT_EQ(t.EventAt(2)->len, 8);
    EXPECT_EQ(t.DeltaAt(6), 0) << "no event there";
}

TEST(MidiFileTest, HeaderFieldsAndTrackCount) {
    // Declared 5 tracks, three present; a division with its top bit set reads unsigned.
    Bytes track = Chunk("MTrk", {0x00, 0xFF, 0x2F, 0x00});
    // The unknown chunk between the tracks is skipped and not counted, and the declared 5 is not
    // enforced. Read as signed, the division 0xE728 would be negative instead of 59176.
    TMidiFile m =
        Read(Concat({Header(2, 5, 0xE728), track, Chunk("XFIH", {1, 2, 3}), track, track}));
    EXPECT_EQ(m.NumberOfTracks(), 3);
    EXPECT_EQ(m.TicksPerQuarter(), 0xE728);
    EXPECT_EQ(m.FileFormat(), TFileFormat::multi_asynch);
    // A track index out of range throws, unlike an event index, which gives a null pointer.
    EXPECT_THROW(m.TrackAt(3), std::out_of_range);
    EXPECT_THROW(m.TrackAt(-1), std::out_of_range);
}

TEST(MidiFileTest, SettingBpm) {
    TMidiFile m = Read(WithTrack({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}));
    m.SetBpm(120); // its own value: nothing changes
    EXPECT_DOUBLE_EQ(m.MicrosecondsPerTick(), 500000.0 / 480);
    m.SetBpm(7); // 60000000 div 7 = 8571428 us per quarter, which gives 7 again
    EXPECT_EQ(m.Bpm(), 7);
    EXPECT_DOUBLE_EQ(m.MicrosecondsPerTick(), 8571428.0 / 480);
    m.SetBpm(0); // names no tempo
    EXPECT_EQ(m.Bpm(), 7);
}

// A track cut short or malformed ends where the fault is; what came before stays.
struct CutTrackCase {
    const char* what;
    Bytes body;
    // How many events the second track must still hold. An event that is cut off is dropped whole,
    // not kept in part.
    int events;
};

TEST(MidiFileTest, TracksEndAtTheirFault) {
    // The last case gives three events from five bytes because a data byte without a status is not
    // consumed: 0x00 is a delta and 0x3C starts an event, 0x3C is then read again as a delta
    // before 0x00, and that 0x00 is the delta of C0 05.
    const CutTrackCase cases[] = {
        {"delta time runs past the chunk", {0x00, 0xC0, 0x05, 0x81, 0x81}, 1},
        {"delta time of five bytes", {0x81, 0x81, 0x81, 0x81, 0x01, 0xC0, 0x05}, 0},
        {"meta length beyond the chunk", {0x00, 0xC0, 0x05, 0x00, 0xFF, 0x01, 0x10, 'a'}, 1},
        {"meta length of five bytes", {0x00, 0xFF, 0x01, 0x81, 0x81, 0x81, 0x81, 0x01}, 0},
        {"sysex length beyond the chunk", {0x00, 0xF0, 0x05, 0x01}, 0},
        {"note data cut off", {0x00, 0xC0, 0x05, 0x00, 0x90, 0x3C}, 1},
        {"meta type cut off", {0x00, 0xC0, 0x05, 0x00, 0xFF}, 1},
        {"one byte left over is ignored", {0x00, 0xC0, 0x05, 0x00}, 1},
        {"a data byte with no status takes no data", {0x00, 0x3C, 0x00, 0xC0, 0x05}, 3},
    };
    for (const auto& c : cases) {
        TMidiFile m = Read(WithTrack(c.body));
        EXPECT_EQ(Second(m).Count(), c.events) << c.what;
    }
}

TEST(MidiFileTest, RunningTimeStopsBeforeOverflow) {
    Bytes body;
    // Each round is the largest four-byte delta, 268435455, followed by an empty text event. Eight
    // of them reach 2147483640, only 7 below the 32-bit signed maximum.
    for (int i = 0; i < 9; ++i) body.insert(body.end(), {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x01, 0x00});
    TMidiFile m = Read(WithTrack(body));
    ASSERT_EQ(Second(m).Count(), 8); // 8 x 0x0FFFFFFF fits 31 bits, a ninth would not
    EXPECT_EQ(Second(m).EventAt(7)->time, 8 * 0x0FFFFFFF);
}

TEST(MidiFileTest, ShortOrZeroTempoReadsMissingBytesAsZero) {
    TMidiFile m = Read(WithTrack({0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1}));
    EXPECT_EQ(m.Bpm(), 120); // 0x07A100 = 499968 us
    // The zero tempo comes after a valid one and must not replace it, since no beats a minute can
    // be worked out from 0 us.
    TMidiFile z = Read(WithTrack(
        {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x51, 0x03, 0x00, 0x00, 0x00}));
    EXPECT_EQ(z.Bpm(), 120);
}

struct BadFileCase {
    const char* what;
    Bytes bytes;
    // Compared word for word with Reason(); what() puts the file name and a colon before it.
    const char* reason;
};

TEST(MidiFileTest, BrokenFilesAreRefusedWithTheirReason) {
    const Bytes header = Header(1, 1, 480);
    // Chunks are numbered from 1 with the header included, and the bytes left are counted after
    // the chunk's 8-byte head. The order of the checks shows too: the empty file has no division
    // either, yet is refused for its lack of tracks.
    const BadFileCase cases[] = {
        {"empty file", {}, "no track chunk"},
        {"lone header", header, "no track chunk"},
        {"cut header", {'M', 'T', 'h'}, "file ends inside the header of chunk 1"},
        {"cut second header", Concat({header, {'M', 'T', 'r', 'k', 0}}),
         "file ends inside the header of chunk 2"},
        {"huge length", Concat({header, {'M', 'T', 'r', 'k', 0xFF, 0xFF, 0xFF, 0xFF, 0}}),
         "file ends inside the body of chunk 2 (4294967295 bytes declared, 1 left)"},
        {"short body",
         {'M', 'T', 'r', 'k', 0, 0, 0, 0x0F, 0xFF},
         "file ends inside the body of chunk 1 (15 bytes declared, 1 left)"},
        {"division 0", Concat({Header(1, 1, 0), Chunk("MTrk", {0x00, 0xFF, 0x2F, 0x00})}),
         "unsupported time division 0"},
        {"no header at all", Chunk("MTrk", {0x00, 0xFF, 0x2F, 0x00}),
         "unsupported time division 0"},
    };
    for (const auto& c : cases) {
        TMidiFile m;
        m.SetFilename("broken.mid");
        try {
            m.LoadFrom(c.bytes);
            // Reached only if nothing was thrown. It does not end the test, so the remaining cases
            // still run.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const MidiReadError& e) {
            EXPECT_EQ(e.Reason(), c.reason) << c.what;
            EXPECT_EQ(std::string(e.what()), std::string("broken.mid: ") + c.reason) << c.what;
        }
    }
}

TEST(MidiFileTest, TracksReadBeforeAFaultStay) {
    // The second track declares 256 bytes and has none, so loading throws after the first track is
    // complete.
    Bytes bytes = Concat(
        {Header(1, 2, 480), Chunk("MTrk", {0x00, 0xC0, 0x05}), {'M', 'T', 'r', 'k', 0, 0, 1, 0}});
    TMidiFile m;
    EXPECT_THROW(m.LoadFrom(bytes), MidiReadError);
    EXPECT_EQ(m.NumberOfTracks(), 1);
    EXPECT_EQ(m.TrackAt(0).Count(), 1);
}

TEST(MidiFileTest, MissingFileFolderAndFifoAreRefused) {
    // A FIFO that no one writes to: opening it must not wait for a writer.
    const std::string fifo = ::testing::TempDir() + "korvel-fifo-" + std::to_string(::getpid());
    // The process id in the name keeps test runs side by side from colliding. Without the FIFO the
    // third case would meet a missing file and a different reason, so the test stops here if it
    // cannot be made.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::pair<std::string, std::string> cases[] = {
        {"/nonexistent/korvel.mid", "cannot open the file (No such file or directory)"},
        {"/tmp", "not a regular file"},
        {fifo, "not a regular file"},
    };
    for (const auto& [path, reason] : cases) {
        TMidiFile m;
        m.SetFilename(path);
        try {
            // Load reads from the path, unlike LoadFrom. A folder can be opened for reading on
            // Linux, so a successful open alone does not show that the path is a regular file.
            m.Load();
            ADD_FAILURE() << path << ": no error";
        } catch (const MidiReadError& e) {
            EXPECT_EQ(e.Reason(), reason) << path;
        }
    }
    ::unlink(fifo.c_str());
}

} // namespace
} // namespace korvel
