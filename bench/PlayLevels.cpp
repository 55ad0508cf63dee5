// How loud the player plays each file: its first seconds through the real output, written by
// SDL's disk driver, measured as the peak, the RMS level and the samples at full scale; with
// the length the player reports beside the tempo map's. A WAV file given with --measure (a
// Timidity render, say) is measured the same way, for comparison.
//
//   korvel-play-levels [--seconds 20] FILE.mid ...
//   korvel-play-levels --measure FILE.wav ...
#include "playback/AudioLength.h"
#include "playback/MidiSequence.h"
#include "playback/SdlMediaPlayer.h"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace korvel;

namespace {

struct Levels {
    // Minus infinity is the level of silence, and it stays in place when there are no samples or
    // all are zero.
    double peakDb = -INFINITY;
    double rmsDb = -INFINITY;
    long fullScale = 0;
};

// Interleaved 16-bit samples as floats of full scale 1.
Levels Measure(const std::vector<float>& samples) {
    Levels levels;
    double sum = 0, peak = 0;
    for (float s : samples) {
        peak = std::max(peak, double(std::fabs(s)));
        sum += double(s) * s;
        // The largest positive 16-bit sample is 32767, which scales to just under 1, while -32768
        // gives exactly -1. This threshold counts both ends.
        if (std::fabs(s) >= 32767.0f / 32768.0f) ++levels.fullScale;
    }
    // Peak is an amplitude, hence the factor 20; the mean of squares is a power, hence 10. A
    // steady 0.5 gives about -6.02 dB for both. A positive sum also implies at least one sample,
    // so the division is sound.
    if (peak > 0) levels.peakDb = 20 * std::log10(peak);
    if (sum > 0) levels.rmsDb = 10 * std::log10(sum / double(samples.size()));
    return levels;
}

// Returns interleaved samples of all channels, at most the given seconds from the start, or an
// empty vector if the file cannot be opened.
std::vector<float> ReadWav(const std::string& file, double seconds) {
    SF_INFO info{};
    SNDFILE* sound = sf_open(file.c_str(), SFM_READ, &info);
    if (!sound) return {};
    const sf_count_t frames =
        std::min<sf_count_t>(info.frames, sf_count_t(seconds * info.samplerate));
    std::vector<float> samples(size_t(frames * info.channels));
    // This call counts frames, not single samples, so the buffer holds frames times channels.
    sf_readf_float(sound, samples.data(), frames);
    sf_close(sound);
    return samples;
}

// Reads headerless 16-bit stereo, two samples to a frame. A shorter file yields just the samples
// it has, and a missing one yields none.
std::vector<float> ReadRaw(const std::string& file, int64_t frames) {
    std::ifstream in(file, std::ios::binary);
    std::vector<int16_t> raw(size_t(frames * 2));
    in.read(reinterpret_cast<char*>(raw.data()), std::streamsize(raw.size() * 2));
    raw.resize(size_t(in.gcount() / 2));
    std::vector<float> samples(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) samples[i] = raw[i] / 32768.0f;
    return samples;
}

// Milliseconds to the earliest note by the tempo map, or -1 if the file has no note.
double FirstNoteMs(const std::string& file) {
    TMidiFile midi;
    midi.SetFilename(file);
    midi.Load();
    int32_t first = -1;
    for (int t = 0; t < midi.NumberOfTracks(); ++t)
        for (int i = 0; i < midi.TrackAt(t).Count(); ++i) {
            const TMidiEvent& e = *midi.TrackAt(t).EventAt(i);
            // A note-on with velocity 0 is a note-off in MIDI, so it is passed over. Every track
            // is scanned because the earliest note may be in any of them.
            if ((e.status & 0xF0) == 0x90 && e.data2 > 0 && (first < 0 || e.time < first))
                first = e.time;
        }
    return first < 0 ? -1 : TempoMap(midi).Microseconds(first) / 1000;
}

void Print(const std::string& file, const Levels& l, const std::string& extra) {
    std::printf("%s\tpeak %.2f dBFS\tRMS %.2f dBFS\tfull scale %ld%s\n", file.c_str(), l.peakDb,
                l.rmsDb, l.fullScale, extra.c_str());
}

// Polls each millisecond and gives up after ten minutes without telling the caller, which then
// carries on with whatever state it finds.
template <class Done> void WaitFor(Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    while (!done() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

int Play(const std::string& file, double seconds) {
    // The process id keeps simultaneous runs from writing to the same file. The driver settings go
    // into the environment before the player is created, so that SDL finds them when it opens the
    // audio.
    const std::string raw = "/tmp/korvel-levels-" + std::to_string(::getpid()) + ".raw";
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    ::setenv("SDL_DISKAUDIODELAY", "0", 1); // as fast as it renders
    auto player = CreateMediaPlayer();
    // Atomic, so the notification may set it from another thread while this one polls.
    std::atomic<bool> ended{false};
    player->OnNotify = [&] { ended = true; };
    player->FileName = file;
    try {
        player->Open();
    } catch (const std::exception& e) {
        std::printf("%s\t%s\n", file.c_str(), e.what());
        return 1;
    }
    // The stopping point in milliseconds: the requested span, or the whole piece if that is
    // shorter.
    const int64_t until = std::min<int64_t>(int64_t(seconds * 1000), player->Length());
    player->Play();
    WaitFor([&] { return ended || player->Position() >= until; });
    player->Stop();
    // The raw file is read only after the output has gone idle, so that it is no longer being
    // written.
    WaitFor([] { return AudioOutputIdle(); });
    // Milliseconds become frames at 44100 Hz: 20 seconds is 882,000 frames. Whatever was rendered
    // past the stopping point is left out.
    const std::vector<float> samples = ReadRaw(raw, until * 44100 / 1000);
    std::remove(raw.c_str());
    std::string extra = "\tlength " + std::to_string(player->Length()) + " ms";
    if (DetectAudioKind(file) == AudioKind::Midi) {
        extra += "\ttempo map " + std::to_string(MidiLengthMs(file)) + " ms";
        // The lead-in: where the first note sounds, heard and by the tempo map.
        const auto heard = std::find_if(samples.begin(), samples.end(),
                                        [](float s) { return std::fabs(s) > 0.001f; });
        if (heard != samples.end() && FirstNoteMs(file) >= 0) {
            char text[96];
            // The samples are interleaved stereo, so the index is halved to get frames: index
            // 88,200 is frame 44,100, or 1000 ms.
            std::snprintf(text, sizeof text, "\tfirst sound %.1f ms, first note %.1f ms",
                          double(heard - samples.begin()) / 2 * 1000 / 44100, FirstNoteMs(file));
            extra += text;
        }
    }
    Print(file, Measure(samples), extra);
    return 0;
}

} // namespace

// Arguments take effect in order, so an option applies only to the files named after it.
int main(int argc, char** argv) {
    double seconds = 20;
    bool measure = false;
    int failed = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (arg == "--measure") {
            measure = true;
        } else if (measure) {
            Print(arg, Measure(ReadWav(arg, seconds)), "");
        } else {
            // A file that fails to open does not stop the rest, but it makes the exit status 1.
            failed |= Play(arg, seconds);
        }
    }
    return failed;
}
