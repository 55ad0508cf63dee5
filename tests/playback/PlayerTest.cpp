// The media player on the real library: real files, real decoding at real speed. The suite
// runs once on SDL's dummy driver and once with no audio output, where players keep time.
#include "playback/AudioFixtures.h"
#include "playback/AudioLength.h"
#include "playback/PlayTime.h"
#include "playback/SdlMediaPlayer.h"
#include "support/SharedMidi.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>

using namespace korvel;
using namespace korvel::test;
using namespace std::chrono_literals;

namespace {

// A file on disk for the length of the test.
struct Fixture {
    // The bytes reach the disk here, before any player is given the path, so a test can open the
    // file as soon as the Fixture exists.
    explicit Fixture(const Bytes& bytes, const std::string& leaf) : path(TempName(leaf)) {
        Put(path, bytes);
    }
    // Locals go in reverse order of declaration, so a Fixture declared before an Opened is removed
    // only after that player has gone.
    ~Fixture() { std::remove(path.c_str()); }
    std::string path;
};

// A player with one file already open and its end notices counted. A file that cannot be opened
// makes the constructor throw, so a test that holds an Opened holds a player with a song. The
// callback keeps the address of this object, which therefore must not move; the atomic member
// rules out copying and moving.
struct Opened {
    explicit Opened(const std::string& file) : player(CreateMediaPlayer()) {
        // Set before Open, so a notice raised by opening itself would be counted too and would
        // fail the tests that expect none.
        player->OnNotify = [this] { ++notices; };
        player->FileName = file;
        player->Open();
    }
    std::unique_ptr<TMediaPlayer> player;
    // Atomic, so that the count may be raised on one thread and read on another.
    std::atomic<int> notices{0};
};

} // namespace

TEST(PlayTime, Formats) {
    // The first case, traced: 3723004 is 3600000 + 120000 + 3000 + 4, that is 1 hour, 2 minutes, 3
    // seconds and 4 milliseconds. 59999 and 61001 lie on either side of the carry from seconds to
    // minutes.
    const struct {
        int64_t ms;
        const char* text;
    } cases[] = {
        {3723004, "01:02:03:004"},    {59999, "00:00:59:999"},   {0, "00:00:00:000"},
        {1000, "00:00:01:000"},       {3600000, "01:00:00:000"}, {61001, "00:01:01:001"},
        {360000000, "100:00:00:000"}, // hours past two digits are written whole
    };
    for (const auto& c : cases) EXPECT_EQ(FormatPlayTime(c.ms), c.text) << c.ms;
}

TEST(PlayerLength, MidiCountsEveryTempoChange) {
    Track tempoAndNotes;
    // At 480 ticks a quarter, the first quarter lasts 500 ms and the second, after the change at
    // tick 480, lasts 1000 ms: 1500 in all.
    tempoAndNotes.Tempo(0, 500000).Note(0, 480, 60).Tempo(480, 1000000).Note(480, 480, 64);
    Track tempoTrack;
    // This track holds no notes, yet its change at tick 960 must govern the other one: two
    // quarters at 500 ms and two at 250 ms make 1500. A length worked out track by track would
    // give 2000.
    tempoTrack.Tempo(960, 250000);
    Track notes;
    for (int q = 0; q < 4; ++q) notes.Note(q * 480, 480, 67);
    const struct {
        const char* name;
        Bytes file;
        int64_t ms;
    } cases[] = {
        {"no tempo event: 120 a minute", Smf(480, {Track().Note(0, 1920, 60)}), 2000},
        {"slower half-way", Smf(480, {tempoAndNotes}), 1500},
        {"tempo in another track", Smf(480, {tempoTrack, notes}), 1500},
    };
    for (const auto& c : cases) {
        Fixture midi(c.file, "length.mid");
        EXPECT_EQ(MidiLengthMs(midi.path), c.ms) << c.name;
        // The player must report the same length as the separate count above, to the millisecond.
        Opened opened(midi.path);
        EXPECT_EQ(opened.player->Length(), c.ms) << c.name;
    }
}

TEST(PlayerLength, WavAndMp3) {
    Fixture wav(Wav(1200), "tone.wav");
    EXPECT_EQ(Opened(wav.path).player->Length(), 1200);
    // The WAV half has been checked by now, so a machine without the encoder still tests that
    // much.
    const auto mp3 = Mp3Of(wav.path);
    if (!mp3) GTEST_SKIP() << "lame is not installed: no MP3 fixture";
    // The decoder works without an audio output too.
    EXPECT_NEAR(double(Opened(*mp3).player->Length()), 1200, 80);
    // No Fixture owns the encoded file, so it is removed by hand.
    std::remove(mp3->c_str());
}

// Stop keeps the position and Play goes on from it; only Rewind before Play makes the song start
// again. The song runs in real time, so the checks wait for a position to be passed and compare
// with bounds, not exact values.
TEST(Player, StopThenContinueResumesAndStopThenPlayStartsAgain) {
    Fixture midi(MidiQuarters(8), "song.mid"); // 4 seconds
    Opened opened(midi.path);
    TMediaPlayer& p = *opened.player;
    EXPECT_EQ(p.Mode(), TMPModes::Stopped);
    p.Rewind();
    p.Play();
    EXPECT_EQ(p.Mode(), TMPModes::Playing);
    ASSERT_TRUE(WaitFor([&] { return p.Position() >= 800; }));
    p.Stop();
    // Read after Stop, so this is the resting position, at least 800. All later checks are
    // measured against it.
    const int64_t stopped = p.Position();
    EXPECT_EQ(p.Mode(), TMPModes::Stopped);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(p.Position(), stopped) << "a stopped song does not move on";

    p.Play(); // Continue
    // Not an equality: the song may already have moved between Play and this reading.
    EXPECT_GE(p.Position(), stopped);
    ASSERT_TRUE(WaitFor([&] { return p.Position() >= stopped + 200; }));

    p.Stop();
    p.Rewind(); // Play: from the start
    p.Play();
    // Had Rewind been without effect, Play would have resumed at the stopped position or later,
    // and this would fail.
    EXPECT_LT(p.Position(), stopped);
    p.Stop();
    EXPECT_EQ(opened.notices, 0);
}

// Pause works as a switch: the first call holds the song, the second lets it run on. The wait for
// 200 ms more proves that the position really moves again and not just that the mode says so.
TEST(Player, SecondPauseResumes) {
    Fixture midi(MidiQuarters(8), "song.mid");
    Opened opened(midi.path);
    TMediaPlayer& p = *opened.player;
    p.Play();
    ASSERT_TRUE(WaitFor([&] { return p.Position() >= 300; }));
    p.Pause();
    EXPECT_EQ(p.Mode(), TMPModes::Paused);
    const int64_t paused = p.Position();
    p.Pause();
    EXPECT_EQ(p.Mode(), TMPModes::Playing);
    ASSERT_TRUE(WaitFor([&] { return p.Position() >= paused + 200; }));
    p.Stop();
}

TEST(Player, EndNoticeArrivesWithTheSongAtItsEnd) {
    Fixture midi(MidiQuarters(1), "short.mid"); // half a second
    Opened opened(midi.path);
    TMediaPlayer& p = *opened.player;
    p.Rewind();
    p.Play();
    ASSERT_TRUE(WaitFor([&] { return opened.notices == 1; }));
    // Mode and position are read straight after the notice is seen, so the player must have
    // settled both before it raises the notice.
    EXPECT_EQ(p.Mode(), TMPModes::Stopped);
    EXPECT_EQ(p.Position(), p.Length());
    // Played again from its end it starts over, with a notice of its own.
    p.Play();
    EXPECT_LT(p.Position(), p.Length());
    ASSERT_TRUE(WaitFor([&] { return opened.notices == 2; }));
}

TEST(Player, StopsTheProgramAsksForEndNoSong) {
    Fixture midi(MidiQuarters(1), "short.mid");
    Fixture other(Wav(300), "other.wav");
    // Four players on the one song, each halted in a different way before the next one starts: by
    // Stop, by Pause, by Seek, and by opening another file.
    Opened stopped(midi.path), paused(midi.path), sought(midi.path), reopened(midi.path);
    stopped.player->Play();
    stopped.player->Stop();
    paused.player->Play();
    paused.player->Pause();
    sought.player->Play();
    sought.player->Seek(100);
    reopened.player->Play();
    // The new name takes effect with Open, which also ends the song that was playing.
    reopened.player->FileName = other.path;
    reopened.player->Open();
    std::this_thread::sleep_for(1500ms); // three times the song
    for (Opened* o : {&stopped, &paused, &sought, &reopened}) EXPECT_EQ(o->notices, 0);
    EXPECT_EQ(stopped.player->Mode(), TMPModes::Stopped);
    // Pause outlasts the other players' use of the output: the later Play calls must not turn it
    // into Stopped.
    EXPECT_EQ(paused.player->Mode(), TMPModes::Paused);
    EXPECT_EQ(sought.player->Mode(), TMPModes::Stopped);
    EXPECT_EQ(reopened.player->Mode(), TMPModes::Stopped);
}

TEST(Player, SeekThenPlayGoesOnFromThere) {
    Fixture midi(MidiQuarters(6), "song.mid"); // 3 seconds
    Opened opened(midi.path);
    TMediaPlayer& p = *opened.player;
    // Past the end of a 3000 ms song, Seek settles on the end instead of failing or keeping 99999.
    p.Seek(99999);
    EXPECT_EQ(p.Position(), p.Length());
    p.Seek(2000);
    EXPECT_EQ(p.Position(), 2000);
    p.Play();
    EXPECT_GE(p.Position(), 2000);
    // From 2000 one second is left, and reaching the end this way still gives the usual single
    // notice.
    ASSERT_TRUE(WaitFor([&] { return opened.notices == 1; }));
}

TEST(Player, TwoPlayersTakeTurnsAtTheOneOutput) {
    // Without a device they share the output that keeps time.
    Fixture midi(MidiQuarters(8), "song.mid");
    Fixture wav(Wav(4000), "tone.wav");
    Opened first(midi.path), second(wav.path);
    first.player->Play();
    ASSERT_TRUE(WaitFor([&] { return first.player->Position() >= 300; }));
    // Starting the second player stops the first, which must keep its place so that it can go on
    // from there later.
    second.player->Play();
    EXPECT_EQ(first.player->Mode(), TMPModes::Stopped);
    const int64_t kept = first.player->Position();
    EXPECT_GE(kept, 300);
    first.player->Play();
    EXPECT_EQ(second.player->Mode(), TMPModes::Stopped);
    EXPECT_GE(first.player->Position(), kept);
    first.player->Stop();
    // Losing the output to another player is not the end of a song, so neither side may raise a
    // notice.
    EXPECT_EQ(first.notices + second.notices, 0);
}

TEST(PlayerFaults, ClearMessageNamingTheFile) {
    const std::string folder = TempName("folder.mid");
    std::filesystem::create_directory(folder);
    Fixture empty(Bytes{}, "empty.mid");
    Fixture emptyMp3(Bytes{}, "empty.mp3");
    // The chunk's size bytes FF FF 01 02 read, high byte first, as 4294902018, and the file ends
    // right after them. The header counts as chunk 1, which is why the message speaks of chunk 2.
    Fixture junkMidi(Concat({Header(1, 3, 480), Bytes{'M', 'T', 'r', 'k', 0xFF, 0xFF, 1, 2}}),
                     "junk.mid");
    Fixture junkWav(Bytes{'R', 'I', 'F', 'F', 9, 9, 9, 9, 'W', 'A', 'V', 'E', 'x'}, "junk.wav");
    // The same five bytes are stored under two names. The content tells nothing, so the extension
    // decides which message is due: .wav gives the WAV one, .txt the general one.
    Fixture textWav(Bytes{'h', 'e', 'l', 'l', 'o'}, "hello.wav");
    Fixture text(Bytes{'h', 'e', 'l', 'l', 'o'}, "hello.txt");
    Bytes noise(4000);
    uint32_t state = 1;
    // A fixed formula in 32-bit arithmetic that wraps, so the noise is the same in every run. The
    // first state is 1015568748, whose top byte is 60.
    for (uint8_t& byte : noise) byte = uint8_t((state = state * 1664525 + 1013904223) >> 24);
    Fixture noiseMp3(noise, "noise.mp3");
    // An ID3 tag and nothing after it.
    Fixture tagOnly(Bytes{'I', 'D', '3', 3, 0, 0, 0, 0, 0, 4, 'T', 'I', 'T', '2'}, "tag.mp3");
    const std::string noFrames = "it is not an MP3 file (no MPEG audio frames found)";
    const struct {
        std::string file;
        std::string reason;
    } cases[] = {
        {TempName("missing.mid"), "the file does not exist"},
        {folder, "it is not a file"},
        {empty.path, "it is empty"},
        {emptyMp3.path, "it is empty"},
        {junkMidi.path, "file ends inside the body of chunk 2 (4294902018 bytes declared, 0 left)"},
        {junkWav.path, "it is a damaged WAV file (Error in WAV file. No 'data' chunk marker)"},
        {textWav.path, "it is not a WAV file"},
        {noiseMp3.path, noFrames},
        {tagOnly.path, noFrames},
        {text.path, "it is not a MIDI, WAV or MP3 file, nor another sound file libsndfile reads"},
    };
    Fixture good(MidiQuarters(1), "good.mid");
    auto player = CreateMediaPlayer();
    // One player serves all the cases. From the second on, a good file is open when the bad one is
    // tried, so the failed Open must also let go of the earlier song.
    for (const auto& c : cases) {
        player->FileName = c.file;
        try {
            player->Open();
            ADD_FAILURE() << c.file << " opened";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), "Cannot play file " + c.file + ": " + c.reason);
        }
        EXPECT_EQ(player->Mode(), TMPModes::NotReady) << c.file;
        EXPECT_EQ(player->OpenedFile(), "") << c.file;
        EXPECT_THROW(player->Play(), std::runtime_error) << c.file;
        // The player goes on with the next file.
        player->FileName = good.path;
        player->Open();
        EXPECT_GT(player->Length(), 0);
        EXPECT_EQ(player->OpenedFile(), good.path);
    }
    // A directory, so no Fixture looks after it; remove succeeds because nothing was put inside.
    std::filesystem::remove(folder);
}

TEST(PlayerFaults, MidiWithoutSoundFont) {
    const char* font = std::getenv("KORVEL_SOUNDFONT");
    struct stat st {};
    // Runs only if the variable is set and its file cannot be found; with a usable font there
    // would be no error to look at.
    if (!font || ::stat(font, &st) == 0)
        GTEST_SKIP() << "runs where KORVEL_SOUNDFONT names a missing SoundFont";
    Fixture midi(MidiQuarters(1), "song.mid");
    auto player = CreateMediaPlayer();
    player->FileName = midi.path;
    try {
        player->Open();
        FAIL() << "opened without a SoundFont";
    } catch (const std::runtime_error& e) {
        const std::string message = e.what();
        // The message must name the song, the font path that was tried and the package to look
        // for, so that a user can act on it.
        EXPECT_NE(message.find(midi.path), std::string::npos) << message;
        EXPECT_NE(message.find(font), std::string::npos) << message;
        EXPECT_NE(message.find("fluid-soundfont-gm"), std::string::npos) << message;
    }
    // Other kinds of audio still play.
    Fixture wav(Wav(200), "tone.wav");
    // The same player is used again, so the failed MIDI file must not have left it unusable.
    player->FileName = wav.path;
    player->Open();
    EXPECT_EQ(player->Length(), 200);
}

TEST(PlayerOutput, NoSoundDeviceIsToldOnceAndTimeGoesOn) {
    Fixture midi(MidiQuarters(4), "song.mid");
    Opened opened(midi.path);
    // Told already when an earlier test of this process played.
    const bool told = TakeNoSoundMessage().has_value();
    opened.player->Play();
    const std::optional<std::string> message = TakeNoSoundMessage();
    if (AudioOutputOpen()) {
        EXPECT_FALSE(told);
        // The message is dereferenced only when the check fails, and it fails only when there is
        // one.
        EXPECT_EQ(message, std::nullopt) << *message;
    } else if (!told) {
        ASSERT_TRUE(message.has_value());
        // SDL's own reason names the driver it was asked for.
        if (const char* driver = std::getenv("SDL_AUDIODRIVER"))
            EXPECT_NE(message->find(driver), std::string::npos) << *message;
    }
    // Without a device the position must advance all the same, since players then keep time
    // themselves.
    ASSERT_TRUE(WaitFor([&] { return opened.player->Position() >= 300; }));
    opened.player->Stop();
    opened.player->Play();
    EXPECT_EQ(TakeNoSoundMessage(), std::nullopt) << "once";
    opened.player->Stop();
}

// No file Korvel reads may crash, hang or stall the player: every real and hostile file
// opens with the tempo map's length, plays, seeks to its middle and plays on from there.
TEST(PlayerFiles, EveryRealAndHostileFilePlays) {
    const std::filesystem::path shared = KORVEL_SHARED_MIDI;
    SHARED_MIDI_OR_SKIP(shared);
    std::vector<std::filesystem::path> files;
    for (const auto& folder : {shared, shared.parent_path() / "midi-hostile"})
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == ".mid") files.push_back(entry.path());
    // Guards against a wrong or nearly empty folder, with which the loop would pass having tested
    // next to nothing.
    ASSERT_GE(files.size(), 20u);
    // A directory is listed in no fixed order; sorting makes each run go through the files alike.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        Opened opened(file.string());
        TMediaPlayer& p = *opened.player;
        EXPECT_EQ(p.Length(), MidiLengthMs(file.string())) << file;
        p.Play();
        EXPECT_TRUE(WaitFor([&] { return p.Position() >= 100; })) << file;
        const int64_t middle = p.Length() / 2;
        p.Seek(middle);
        // Seek leaves a playing song stopped, so it takes another Play to go on from the middle.
        p.Play();
        EXPECT_TRUE(WaitFor([&] { return p.Position() >= middle + 100; })) << file;
        p.Stop();
    }
}

TEST(AudioFiles, KindAndLengthFromTheHeader) {
    Fixture midi(MidiQuarters(1), "a.wav"); // the content decides, not the name
    Fixture wav(Wav(500), "b.mid");
    Bytes streamed = Wav(500);
    // Bytes 40 to 43 are the data chunk's size. With all of them FF the length must come from the
    // samples really present, still 500 ms.
    for (int i = 40; i < 44; ++i) streamed[size_t(i)] = 0xFF; // size left open while recording
    Fixture open(streamed, "c.wav");
    const Bytes whole = Wav(500);
    // Thirty bytes end inside the 44-byte header, before any sample, so opening must throw.
    Fixture cut(Bytes(whole.begin(), whole.begin() + 30), "d.wav");
    // Two bytes that match no format: the kind falls back on the extension, without a look for
    // MPEG frames.
    Fixture other(Bytes{'x', 'y'}, "e.mp3");
    EXPECT_EQ(DetectAudioKind(midi.path), AudioKind::Midi);
    EXPECT_EQ(DetectAudioKind(wav.path), AudioKind::Wav);
    EXPECT_EQ(DetectAudioKind(other.path), AudioKind::Mp3);
    EXPECT_EQ(Opened(wav.path).player->Length(), 500);
    EXPECT_EQ(Opened(open.path).player->Length(), 500);
    EXPECT_THROW(Opened{cut.path}, std::runtime_error);
    EXPECT_EQ(Opened(midi.path).player->Length(), 500) << "a MIDI file by any name";
}
