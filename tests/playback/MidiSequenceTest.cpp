// The sequence the synthesizer plays: Korvel's reading of the file, every track in one
// time-ordered list, each event at its frame by the tempo map.
#include "playback/MidiSequence.h"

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
