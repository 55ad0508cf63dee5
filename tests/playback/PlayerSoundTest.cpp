// What the player sounds like: the real chain (Korvel's reader, FluidSynth with the General
// MIDI SoundFont, libsndfile, SDL's output) written to a file by SDL's disk driver at real
// speed, and measured there. These tests run with SDL_AUDIODRIVER=disk.
#include "playback/AudioFixtures.h"
#include "playback/SdlMediaPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

using namespace korvel;
using namespace korvel::test;

namespace {

constexpr int kRate = 44100;
constexpr int kBufferFrames = 1024; // the output's block
constexpr int kWoodBlock = 76;      // on the drum channel

double Ms(int64_t frame) {
    return frame * 1000.0 / kRate;
}

struct Fixture {
    explicit Fixture(const Bytes& bytes, const std::string& leaf) : path(TempName(leaf)) {
        Put(path, bytes);
    }
    ~Fixture() { std::remove(path.c_str()); }
    std::string path;
};

// Strokes of the wood block, dry (no reverb, no chorus), so that each one stands alone.
Track Strokes(const std::vector<int32_t>& ticks) {
    Track t;
    t.Raw(0, {0xB9, 91, 0}).Raw(0, {0xB9, 93, 0});
    for (int32_t tick : ticks) t.Note(tick, 24, kWoodBlock, 10, 127);
    return t;
}

// What the output played, as the disk driver wrote it: 16-bit stereo frames from the moment
// the output opened, each frame as its louder channel.
class DiskOutput {
  public:
    DiskOutput() : path_(TempName("output.raw")) {
        ::setenv("SDL_DISKAUDIOFILE", path_.c_str(), 1);
    }
    ~DiskOutput() { std::remove(path_.c_str()); }

    // Once the output has closed, as it does a moment after the song stops; without the
    // silence the device played of its own while it started.
    std::vector<int> Levels() const {
        EXPECT_TRUE(WaitFor([] { return AudioOutputIdle(); }));
        std::ifstream in(path_, std::ios::binary);
        std::vector<int> levels;
        int16_t frame[2];
        while (in.read(reinterpret_cast<char*>(frame), sizeof frame))
            levels.push_back(std::max(std::abs(int{frame[0]}), std::abs(int{frame[1]})));
        const int64_t starting = int64_t(levels.size()) - AudioOutputRenderedFrames();
        EXPECT_GE(starting, 0);
        levels.erase(levels.begin(),
                     levels.begin() + std::clamp<int64_t>(starting, 0, int64_t(levels.size())));
        return levels;
    }
    int Peak() const {
        const std::vector<int> levels = Levels();
        return levels.empty() ? 0 : *std::max_element(levels.begin(), levels.end());
    }

  private:
    std::string path_;
};

// Where sounds start: above the floor after at least 10 ms below it.
std::vector<double> OnsetsMs(const std::vector<int>& levels, int floor = 1000) {
    std::vector<double> onsets;
    int64_t quiet = kRate / 100;
    for (size_t i = 0; i < levels.size(); ++i) {
        if (levels[i] <= floor) {
            ++quiet;
            continue;
        }
        if (quiet >= kRate / 100) onsets.push_back(Ms(int64_t(i)));
        quiet = 0;
    }
    return onsets;
}

struct Played {
    std::unique_ptr<TMediaPlayer> player;
    std::atomic<int> notices{0};
};

// Plays file from `from` until the position passes `until` or the song ends, then stops.
std::unique_ptr<Played> Play(const std::string& file, int64_t from = 0, int64_t until = -1) {
    auto played = std::make_unique<Played>();
    TMediaPlayer& p = *(played->player = CreateMediaPlayer());
    p.OnNotify = [n = &played->notices] { ++*n; };
    p.FileName = file;
    p.Open();
    const bool whole = until < 0;
    p.Seek(from);
    p.Play();
    EXPECT_TRUE(WaitFor([&] { return played->notices > 0 || (!whole && p.Position() >= until); }));
    p.Stop();
    return played;
}

class PlayerSound : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* driver = std::getenv("SDL_AUDIODRIVER");
        if (!driver || std::string(driver) != "disk") GTEST_SKIP() << "runs on SDL's disk driver";
    }
    DiskOutput output_;
};

} // namespace

TEST_F(PlayerSound, LeadInIsHeardAfterItAndCounted) {
    // Another song first, stopped while its organ rings: none of it comes into the next.
    Track organ;
    organ.Raw(0, {0xC0, 16}).Raw(0, {0xB0, 91, 127}).Note(0, 4 * 480, 48, 1, 127);
    Fixture loud(Smf(480, {organ}), "loud.mid");
    Play(loud.path, 0, 500);
    ASSERT_GT(output_.Peak(), 3000);
    // Two seconds of nothing, then a second's stroke: 3000 ms.
    Fixture midi(Smf(480, {Strokes({1920}).Note(1920, 960, 60)}), "lead-in.mid");
    auto played = Play(midi.path);
    EXPECT_EQ(played->player->Length(), 3000);
    EXPECT_EQ(played->notices, 1);
    EXPECT_EQ(played->player->Position(), 3000);
    const std::vector<int> levels = output_.Levels();
    const std::vector<double> onsets = OnsetsMs(levels);
    ASSERT_FALSE(onsets.empty());
    EXPECT_NEAR(onsets.front(), 2000, 10);
    const int64_t before = 1990 * kRate / 1000;
    ASSERT_GT(int64_t(levels.size()), before);
    EXPECT_LE(*std::max_element(levels.begin(), levels.begin() + before), 33) << "-60 dBFS";
}

TEST_F(PlayerSound, TempoChangeLandsWhereTheMapSays) {
    // A quarter a half second, then from the fifth on a quarter second (the conductor track's
    // tempo serves the other track).
    Track conductor;
    conductor.Tempo(0, 500000).Tempo(1920, 250000);
    std::vector<int32_t> ticks;
    for (int q = 0; q < 8; ++q) ticks.push_back(q * 480);
    Fixture midi(Smf(480, {conductor, Strokes(ticks)}), "tempo.mid");
    auto played = Play(midi.path);
    EXPECT_EQ(played->player->Length(), 2763) << "to the last stroke's end at 2762.5 ms";
    const double expected[] = {0, 500, 1000, 1500, 2000, 2250, 2500, 2750};
    const std::vector<double> onsets = OnsetsMs(output_.Levels());
    ASSERT_EQ(onsets.size(), std::size(expected));
    for (size_t i = 0; i < onsets.size(); ++i) EXPECT_NEAR(onsets[i], expected[i], 10) << i;
}

TEST_F(PlayerSound, StopThenContinueResumesWithinOneBuffer) {
    // A soft organ holds on under strokes every half second: the only silence is the pause.
    std::vector<int32_t> ticks;
    for (int q = 0; q < 8; ++q) ticks.push_back(q * 480);
    Track organ;
    organ.Raw(0, {0xC0, 16}).Raw(0, {0xB0, 91, 0}).Note(0, 8 * 480, 48, 1, 40);
    Fixture midi(Smf(480, {organ, Strokes(ticks)}), "organ.mid");
    auto played = std::make_unique<Played>();
    TMediaPlayer& p = *(played->player = CreateMediaPlayer());
    p.OnNotify = [&] { ++played->notices; };
    p.FileName = midi.path;
    p.Open();
    p.Play();
    ASSERT_TRUE(WaitFor([&] { return p.Position() >= 1200; }));
    p.Stop();
    const int64_t stopped = p.Position();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    p.Play(); // Continue
    ASSERT_TRUE(WaitFor([&] { return played->notices == 1; }));

    std::vector<int> levels = output_.Levels();
    // The pause is the one long run of silence; the song is what lies around it.
    size_t gapFrom = 0, gapLength = 0;
    for (size_t i = 0, run = 0; i < levels.size(); ++i) {
        run = levels[i] == 0 ? run + 1 : 0;
        if (run > gapLength && i + 1 < levels.size() && levels[i + 1] != 0) {
            gapLength = run;
            gapFrom = i + 1 - run;
        }
    }
    ASSERT_GT(gapLength, size_t(kRate / 10));
    EXPECT_NEAR(Ms(int64_t(gapFrom)), double(stopped), Ms(kBufferFrames));
    levels.erase(levels.begin() + long(gapFrom), levels.begin() + long(gapFrom + gapLength));
    std::vector<double> onsets = OnsetsMs(levels, 3000);
    ASSERT_EQ(onsets.size(), ticks.size());
    for (size_t i = 0; i < onsets.size(); ++i)
        EXPECT_NEAR(onsets[i], 500.0 * double(i), Ms(kBufferFrames)) << i;
}

TEST_F(PlayerSound, SeekLandsWithinTenMilliseconds) {
    // A sound at 8 s; played from 7.9 s it is heard 100 ms later.
    std::vector<int32_t> strokes{8 * 960};
    Fixture midi(Smf(480, {Strokes(strokes).Note(8 * 960 + 240, 240, 60)}), "seek.mid");
    Fixture wav8k(Wav(8500, 8000, 1, {7000, 8000}), "seek8k.wav");
    Fixture wav48k(Wav(8500, 48000, 2, {7000, 8000}), "seek48k.wav");
    Fixture wav44k(Wav(8500, 44100, 1, {7000, 8000}), "seek44k.wav");
    const auto mp3 = Mp3Of(wav44k.path, 128);
    struct Case {
        const char* name;
        std::string file;
    };
    std::vector<Case> cases{{"MIDI", midi.path},
                            {"WAV 8 kHz mono", wav8k.path},
                            {"WAV 48 kHz stereo", wav48k.path},
                            {"WAV 44.1 kHz", wav44k.path}};
    if (mp3) cases.push_back({"MP3", *mp3});
    for (const Case& c : cases) {
        auto played = Play(c.file, 7900, 8200);
        const std::vector<double> onsets = OnsetsMs(output_.Levels());
        ASSERT_FALSE(onsets.empty()) << c.name;
        EXPECT_NEAR(onsets.front(), 100, 10) << c.name;
    }
    if (mp3)
        std::remove(mp3->c_str());
    else
        std::printf("lame is not installed: no MP3 fixture\n");
}

TEST_F(PlayerSound, DenseSongStaysBelowFullScale) {
    // Every channel at full volume, a loud chord on each for two seconds.
    std::vector<Track> tracks;
    for (int channel = 1; channel <= 16; ++channel) {
        Track t;
        const auto ch = uint8_t(channel - 1);
        t.Raw(0, {uint8_t(0xC0 | ch), uint8_t(channel == 10 ? 0 : 60 + channel)})
            .Raw(0, {uint8_t(0xB0 | ch), 7, 127})
            .Raw(0, {uint8_t(0xB0 | ch), 11, 127});
        for (int step = 0; step < 8; ++step)
            for (int key : {36, 48, 55, 60, 64, 67, 72})
                t.Note(step * 240, 240, key + channel % 3, channel, 127);
        tracks.push_back(t);
    }
    Fixture midi(Smf(480, tracks), "dense.mid");
    Play(midi.path);
    const int peak = output_.Peak();
    EXPECT_LT(peak, 32767);
    EXPECT_GT(peak, 23000) << "as loud as the limit allows";
}

TEST_F(PlayerSound, WildFloatSamplesStayBelowFullScale) {
    // A file of IEEE float samples may hold anything: far beyond full scale, infinities and
    // values that are no number. 8 kHz mono, half a second.
    Bytes wav;
    auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) wav.push_back(uint8_t(v >> (8 * i)));
    };
    auto text = [&](const char* t) { wav.insert(wav.end(), t, t + 4); };
    const float wild[] = {0.5f, 1e30f, -1e30f, INFINITY, -INFINITY, NAN, 2.0f, -2.0f};
    const uint32_t frames = 4000;
    text("RIFF");
    put(36 + frames * 4, 4);
    text("WAVE");
    text("fmt ");
    put(16, 4);
    put(3, 2); // IEEE float
    put(1, 2);
    put(8000, 4);
    put(8000 * 4, 4);
    put(4, 2);
    put(32, 2);
    text("data");
    put(frames * 4, 4);
    for (uint32_t i = 0; i < frames; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &wild[i % std::size(wild)], 4);
        put(bits, 4);
    }
    Fixture file(wav, "wild.wav");
    auto played = Play(file.path);
    EXPECT_EQ(played->notices, 1);
    const int peak = output_.Peak();
    EXPECT_LT(peak, 32767);
    EXPECT_GT(peak, 16000);
}

TEST_F(PlayerSound, VolumeScalesTheOutput) {
    Fixture midi(Smf(480, {Strokes({0, 480})}), "volume.mid");
    Play(midi.path);
    const int full = output_.Peak();
    ASSERT_GT(full, 1000);
    const struct {
        int percent;
        double factor; // of the amplitude: the square of the volume
    } cases[] = {{50, 0.25}, {20, 0.04}, {0, 0}};
    for (const auto& c : cases) {
        SetPlaybackVolume(c.percent);
        EXPECT_EQ(PlaybackVolume(), c.percent);
        Play(midi.path);
        EXPECT_NEAR(output_.Peak(), full * c.factor, full * 0.02 + 1) << c.percent;
    }
    SetPlaybackVolume(100);
}

TEST_F(PlayerSound, LegalFilesTheLibraryRefusedPlay) {
    // A stroke at 0.5 s in a file with a chunk of an unknown kind before its track, and in
    // one whose track has no End of Track event.
    const Bytes track = Strokes({480}).Body();
    const Bytes unended(track.begin(), track.end() - 4); // 00 FF 2F 00
    const struct {
        const char* name;
        Bytes file;
        int64_t length;
    } cases[] = {
        {"unknown chunk",
         Concat({Header(0, 1, 960), Chunk("XFIH", Bytes{1, 2, 3, 4, 5}), Chunk("MTrk", track)}),
         // The track's last event, its End of Track, at the stroke's end.
         (480 + 24) * 500 / 960},
        {"no End of Track", Concat({Header(0, 1, 960), Chunk("MTrk", unended)}),
         (480 + 24) * 500 / 960},
    };
    for (const auto& c : cases) {
        Fixture midi(c.file, "legal.mid");
        auto played = Play(midi.path);
        EXPECT_NEAR(double(played->player->Length()), double(c.length), 1) << c.name;
        EXPECT_EQ(played->notices, 1) << c.name;
        const std::vector<double> onsets = OnsetsMs(output_.Levels());
        ASSERT_EQ(onsets.size(), 1u) << c.name;
        EXPECT_NEAR(onsets.front(), 250, 10) << c.name;
    }
}

TEST_F(PlayerSound, SystemExclusiveFloodLeavesTheNoteOnTime) {
    // 300,000 messages at tick 0, then a note at 0.25 s: the note sounds then, and the song
    // ends at its end. Taking turns, the messages pass the count of a block; the reset that
    // ends them still sets the volume, turned off before them, back to its start.
    const Bytes gmOn{0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    Track same;
    for (int n = 0; n < 300'000; ++n) same.Raw(0, gmOn);
    Track turns;
    turns.Raw(0, {0xB0, 7, 0});
    for (int n = 0; n < 300'000; ++n) turns.Raw(0, {0xF0, 0x03, 0x7D, uint8_t(n % 2), 0xF7});
    turns.Raw(0, gmOn);
    const struct {
        const char* name;
        Track track;
    } cases[] = {{"one reset again and again", same}, {"two messages taking turns", turns}};
    for (const auto& c : cases) {
        Track track = c.track;
        Fixture midi(Smf(480, {track.Note(240, 480, 60, 1, 127)}), "flood.mid");
        auto played = Play(midi.path);
        EXPECT_EQ(played->notices, 1) << c.name;
        EXPECT_EQ(played->player->Position(), 750) << c.name;
        const std::vector<double> onsets = OnsetsMs(output_.Levels());
        ASSERT_EQ(onsets.size(), 1u) << c.name;
        EXPECT_NEAR(onsets.front(), 250, Ms(kBufferFrames)) << c.name;
    }
}
