// The sequence the synthesizer plays: Korvel's reading of the file, every track in one
// time-ordered list, each event at its frame by the tempo map.
#include "playback/MidiSequence.h"

#include "playback/AudioOutput.h"
#include "support/SmfBuilder.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace korvel;
using namespace korvel::test;

namespace {

TMidiFile Read(const Bytes& bytes) {
    TMidiFile file;
    file.SetFilename("sequence.mid");
    file.LoadFrom(bytes);
    return file;
}

} // namespace

TEST(TempoMap, TicksToMicrosecondsAndBack) {
    // 120 a minute, from tick 480 a quarter a second (in another track), from tick 960 a
    // quarter 0.25 s; a tempo of 0 names none, and at one tick the later track wins.
    Track first;
    first.Tempo(480, 1000000).Tempo(960, 0).Tempo(960, 400000).Note(0, 1440, 60);
    Track second;
    second.Tempo(960, 250000);
    const TempoMap map(Read(Smf(480, {first, second})));
    const struct {
        int32_t tick;
        double microseconds;
    } cases[] = {
        {0, 0},         {240, 250000},   {480, 500000},       {720, 1000000},
        {960, 1500000}, {1200, 1625000}, {1, 500000.0 / 480},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(map.Microseconds(c.tick), c.microseconds) << c.tick;
        EXPECT_EQ(map.TickAt(c.microseconds), c.tick) << c.tick;
        EXPECT_EQ(map.Frame(c.tick, 44100), std::llround(c.microseconds * 44100 / 1e6)) << c.tick;
    }
    EXPECT_EQ(map.TickAt(1500000 - 1), 959) << "the tick sounding then";
}

TEST(TempoMap, SmpteTimeRunsAtItsFrameRate) {
    // 25 frames a second of 40 ticks: a thousand ticks a second, whatever the tempo events say.
    Track t;
    t.Tempo(0, 1000000).Note(0, 2000, 60);
    Bytes file = Smf(480, {t});
    file[12] = uint8_t(-25);
    file[13] = 40;
    const TempoMap map(Read(file));
    EXPECT_DOUBLE_EQ(map.Microseconds(1000), 1e6);
    EXPECT_EQ(map.Frame(2000, 44100), 88200);
    EXPECT_EQ(map.TickAt(1.5e6), 1500);
}

TEST(MidiSequence, EveryTrackInTimeOrderAtItsFrame) {
    Track melody;
    melody.Raw(0, {0xC0, 40}).Note(480, 480, 72).Raw(960, {0xE0, 0x00, 0x40});
    Track bass;
    bass.Raw(0, {0xB1, 7, 100})
        .Note(0, 960, 36, 2)
        .Raw(480, {0xF0, 0x03, 0x7E, 0x7F, 0xF7}) // a system exclusive message
        .Raw(480, {0x91, 0x85, 0x40})             // a key no synthesizer takes
        .Meta(600, 1, "text")
        .Raw(720, {0xD1, 0x30});
    Track conductor;
    conductor.Tempo(0, 500000).Tempo(480, 1000000);
    const MidiSequence s = BuildSequence(Read(Smf(480, {conductor, melody, bass})), 44100);
    const struct {
        int64_t frame;
        uint8_t status, data1, data2;
    } expected[] = {
        {0, 0xC0, 40, 0},       {0, 0xB1, 7, 100},         {0, 0x91, 36, 100},
        {22050, 0x90, 72, 100}, {22050, 0xF0, 0, 0},       {44100, 0xD1, 0x30, 0},
        {66150, 0x80, 72, 64},  {66150, 0xE0, 0x00, 0x40}, {66150, 0x81, 36, 64},
    };
    ASSERT_EQ(s.Events.size(), std::size(expected));
    for (size_t i = 0; i < s.Events.size(); ++i) {
        const SequenceEvent& e = s.Events[i];
        EXPECT_EQ(e.frame, expected[i].frame) << i;
        EXPECT_EQ(e.status, expected[i].status) << i;
        if (e.status == 0xF0) continue;
        EXPECT_EQ(e.data1, expected[i].data1) << i;
        EXPECT_EQ(e.data2, expected[i].data2) << i;
    }
    ASSERT_EQ(s.Sysex.size(), 1u);
    EXPECT_EQ(s.Sysex[0], std::string("\x7E\x7F", 2)) << "without its closing F7";
    // The last event of any kind ends the song: the End of Track at tick 960.
    EXPECT_EQ(s.LastTick, 960);
    EXPECT_DOUBLE_EQ(s.LengthMicroseconds, 1500000);
    EXPECT_EQ(s.LengthFrames, 66150);
}

namespace {

// A system exclusive message of the non-commercial ID 7D, told apart by its one data byte.
Bytes Tagged(uint8_t tag) {
    return {0xF0, 0x03, 0x7D, tag, 0xF7};
}
const Bytes kGmOn{0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
const Bytes kXgOn{0xF0, 0x08, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};

// The messages a sequence sends, in its order: the tag of each, or "GM" and "XG".
std::vector<std::string> Sent(const MidiSequence& s) {
    std::vector<std::string> sent;
    for (const SequenceEvent& e : s.Events) {
        if (e.status != 0xF0) continue;
        const std::string& m = s.Sysex[e.sysex];
        sent.push_back(m[0] == 0x7D ? std::to_string(int(m[1])) : m[0] == 0x7E ? "GM" : "XG");
    }
    return sent;
}

// count tagged messages at the tick, from the tag first on.
Track& Burst(Track& t, int32_t tick, int first, int count) {
    for (int n = first; n < first + count; ++n) t.Raw(tick, Tagged(uint8_t(n)));
    return t;
}

} // namespace

TEST(MidiSequence, SystemExclusiveBurstsAreBounded) {
    // At 120 a minute and 480 ticks a quarter, an output block of 1024 frames is 22.3 ticks:
    // ticks 0..22 fall in the first.
    static_assert(AudioOutput::kBlockFrames == 1024);
    SysexLimits three;
    three.MaxPerBlock = 3;
    three.MaxPlayed = 5;
    SysexLimits ten = three;
    ten.MaxPerBlock = ten.MaxPlayed = 10;
    Track burst;
    Burst(burst, 0, 1, 5).Raw(0, kGmOn).Raw(0, Tagged(6)).Raw(0, kXgOn).Raw(0, Tagged(7));
    Track repeats;
    repeats.Raw(0, Tagged(1)).Raw(0, Tagged(1)).Raw(0, Tagged(2)).Raw(0, Tagged(2));
    repeats.Raw(0, {0xC0, 5}).Raw(0, Tagged(2)).Raw(1, Tagged(2));
    Track blocks;
    Burst(Burst(blocks, 0, 1, 4), 23, 5, 4);
    Track spread;
    for (int n = 1; n <= 8; ++n) spread.Raw(23 * n, Tagged(uint8_t(n)));
    Track late, early;
    Burst(late, 5, 1, 2);
    Burst(early, 0, 3, 2);
    Track unplayable;
    Bytes dump{0xF0, 0x84, 0x59, 0x7D}; // 601 bytes
    dump.resize(dump.size() + 600, 0x01);
    unplayable.Raw(0, Tagged(1)).Raw(0, {0xF0, 0x01, 0xF7}).Raw(0, dump);
    Burst(unplayable, 0, 2, 3);
    const struct {
        const char* name;
        std::vector<Track> tracks;
        SysexLimits limits;
        std::vector<std::string> sent;
    } cases[] = {
        {"a block sends its first, and past them its last reset",
         {burst},
         three,
         {"1", "2", "3", "XG"}},
        {"a repeat at one tick is sent once; after another event, or later, again",
         {repeats},
         ten,
         {"1", "2", "2", "2"}},
        {"each block counts anew", {blocks}, ten, {"1", "2", "3", "4", "5", "6", "7", "8"}},
        {"each block counts anew, at most three", {blocks}, three, {"1", "2", "3", "5", "6"}},
        {"the song keeps its first", {spread}, three, {"1", "2", "3", "4", "5"}},
        {"tracks share a block in time order", {late, early}, three, {"3", "4", "1"}},
        {"empty messages and dumps count for nothing", {unplayable}, three, {"1", "2", "3"}},
    };
    for (const auto& c : cases) {
        const MidiSequence s = BuildSequence(Read(Smf(480, c.tracks)), 44100, c.limits);
        EXPECT_EQ(Sent(s), c.sent) << c.name;
        EXPECT_EQ(s.Sysex.size(), c.sent.size()) << c.name << ": only those are kept";
    }
}

TEST(MidiSequence, FloodKeepsTheLimitsAndTheNotesTheirTimes) {
    // A flood of two messages taking turns at tick 0, ending in a reset, then a note at 0.25 s;
    // and a different message at each of 30,000 ticks, under the count of each block.
    const SysexLimits limits;
    Track flood;
    for (int n = 0; n < 300'000; ++n) flood.Raw(0, Tagged(uint8_t(n % 2)));
    flood.Raw(0, kGmOn).Note(240, 240, 60);
    const MidiSequence s = BuildSequence(Read(Smf(480, {flood})), 44100);
    ASSERT_EQ(s.Sysex.size(), size_t(limits.MaxPerBlock + 1));
    EXPECT_EQ(Sent(s).back(), "GM");
    ASSERT_EQ(s.Events.size(), s.Sysex.size() + 2);
    EXPECT_EQ(s.Events[s.Sysex.size()].frame, 11025) << "the note at its time";

    Track spread;
    for (int n = 0; n < 30'000; ++n)
        spread.Raw(n, {0xF0, 0x04, 0x7D, uint8_t(n >> 7), uint8_t(n & 0x7F), 0xF7});
    const MidiSequence many = BuildSequence(Read(Smf(480, {spread})), 44100);
    EXPECT_EQ(int64_t(many.Sysex.size()), limits.MaxPlayed);
    EXPECT_EQ(many.Sysex.back(), std::string("\x7D\x4E\x0F", 3)) << "the first ones";
}
