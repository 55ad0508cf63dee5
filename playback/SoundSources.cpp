#include "playback/SoundSources.h"

#include "playback/Levels.h"

#include <fluidsynth.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace korvel {

namespace {

constexpr const char* kFluidR3 = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
constexpr const char* kDefaultGM = "/usr/share/sounds/sf2/default-GM.sf2";
// Messages a block may send before the rest waits for the next one, and channel messages a
// block may replay after a seek: a file of a million notes at one tick cannot stall the
// output for longer than that.
constexpr int kEventsPerBlock = 8192;
constexpr int kReplayPerBlock = 65536;
// Reverberation rings out within this; rendering it costs a few milliseconds.
constexpr int64_t kMaxSilencing = 2 * kOutputRate;

bool IsFile(const char* path) {
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// Only one player plays at a time, so one synthesizer serves them all; a source that plays
// sets it up anew unless it holds the state that source left.
class Synthesizer {
  public:
    // Throws std::runtime_error naming the SoundFont that cannot be read.
    static Synthesizer& Get();
    fluid_synth_t* Synth() const { return synth_; }
    // The source whose channel state the synthesizer holds, or nullptr after a reset; changed
    // only while the output renders, under its lock.
    const void* holder = nullptr;

  private:
    Synthesizer() = default;
    fluid_synth_t* synth_ = nullptr;
    fluid_settings_t* settings_ = nullptr;
};

std::mutex& LoadMutex() {
    static std::mutex mutex;
    return mutex;
}

std::atomic<Synthesizer*>& Loaded() {
    static std::atomic<Synthesizer*> loaded{nullptr};
    return loaded;
}

// One channel message, or a system exclusive one, to the synthesizer.
void Send(fluid_synth_t* synth, const MidiSequence& sequence, const SequenceEvent& e) {
    const int channel = e.status & 0x0F;
    switch (e.status & 0xF0) {
    case 0x80:
        fluid_synth_noteoff(synth, channel, e.data1);
        break;
    case 0x90:
        if (e.data2 == 0)
            fluid_synth_noteoff(synth, channel, e.data1);
        else
            fluid_synth_noteon(synth, channel, e.data1, e.data2);
        break;
    case 0xA0:
        fluid_synth_key_pressure(synth, channel, e.data1, e.data2);
        break;
    case 0xB0:
        fluid_synth_cc(synth, channel, e.data1, e.data2);
        break;
    case 0xC0:
        fluid_synth_program_change(synth, channel, e.data1);
        break;
    case 0xD0:
        fluid_synth_channel_pressure(synth, channel, e.data1);
        break;
    case 0xE0:
        fluid_synth_pitch_bend(synth, channel, e.data1 | e.data2 << 7);
        break;
    case 0xF0: {
        const std::string& data = sequence.Sysex[e.sysex];
        fluid_synth_sysex(synth, data.data(), static_cast<int>(data.size()), nullptr, nullptr,
                          nullptr, 0);
        break;
    }
    default:
        break;
    }
}

// What a seek replays: the state of the channels, not the notes.
bool SetsState(const SequenceEvent& e) {
    const uint8_t kind = e.status & 0xF0;
    return kind != 0x80 && kind != 0x90 && kind != 0xA0;
}

class MidiSource final : public SoundSource {
  public:
    MidiSource(MidiSequence sequence, Synthesizer& synth)
        : sequence_(std::move(sequence)), synth_(synth) {
        length_ = sequence_.LengthFrames;
        lengthMs_ = std::llround(sequence_.LengthMicroseconds / 1000);
    }
    ~MidiSource() override {
        if (synth_.holder == this) synth_.holder = nullptr;
    }

    void Seek(int64_t frame) override {
        position_ = std::clamp<int64_t>(frame, 0, length_);
        const auto& events = sequence_.Events;
        next_ =
            size_t(std::lower_bound(events.begin(), events.end(), position_,
                                    [](const SequenceEvent& e, int64_t f) { return e.frame < f; }) -
                   events.begin());
        // The notes sounding here are not started again; the channels get their state.
        if (synth_.holder == this) synth_.holder = nullptr;
    }

    void Render(float* out, int frames) override {
        fluid_synth_t* synth = synth_.Synth();
        if (synth_.holder != this) {
            Silence(synth, out, frames);
            fluid_synth_system_reset(synth);
            synth_.holder = this;
            replayed_ = 0;
            replaying_ = true;
        }
        if (replaying_ && !Replay(synth)) {
            std::fill(out, out + 2 * frames, 0.0f);
            return;
        }
        const auto& events = sequence_.Events;
        const int64_t end = std::min<int64_t>(position_ + frames, length_);
        int budget = kEventsPerBlock;
        int done = 0;
        while (true) {
            while (next_ < events.size() && events[next_].frame <= position_ && budget > 0) {
                Send(synth, sequence_, events[next_++]);
                --budget;
            }
            if (position_ >= end) break;
            int64_t until = end;
            if (next_ < events.size() && events[next_].frame > position_)
                until = std::min(until, events[next_].frame);
            const int count = static_cast<int>(until - position_);
            Write(synth, out, done, count);
            done += count;
            position_ = until;
        }
        // Past the end the notes fade, as they would on an instrument.
        if (done < frames) Write(synth, out, done, frames - done);
    }

  private:
    // What sounds before a song starts (or starts again elsewhere) is cut, reverberation
    // included: a reset alone lets the notes fade out into it, and the reverberation keeps
    // ringing after the notes are gone, so it is rendered on into nothing until it is.
    static void Silence(fluid_synth_t* synth, float* scratch, int frames) {
        fluid_synth_all_sounds_off(synth, -1);
        constexpr float kSilent = 1e-4f; // -80 dBFS
        for (int64_t done = 0; done < kMaxSilencing; done += frames) {
            Write(synth, scratch, 0, frames);
            if (std::all_of(scratch, scratch + 2 * frames,
                            [](float x) { return std::fabs(x) < kSilent; }))
                break;
        }
    }
    bool Replay(fluid_synth_t* synth) {
        int budget = kReplayPerBlock;
        // No more system exclusive messages than a block plays: a reset costs the synthesizer
        // as much as hundreds of channel messages.
        int64_t sysex = SysexLimits{}.MaxPerBlock;
        const auto& events = sequence_.Events;
        while (replayed_ < next_ && budget-- > 0) {
            const SequenceEvent& e = events[replayed_];
            if (e.status == 0xF0 && sysex-- == 0) break;
            ++replayed_;
            if (SetsState(e)) Send(synth, sequence_, e);
        }
        replaying_ = replayed_ < next_;
        return !replaying_;
    }
    static void Write(fluid_synth_t* synth, float* out, int at, int count) {
        fluid_synth_write_float(synth, count, out, 2 * at, 2, out, 2 * at + 1, 2);
    }

    MidiSequence sequence_;
    Synthesizer& synth_;
    size_t next_ = 0;     // the next event to send
    size_t replayed_ = 0; // the next event to replay before next_
    bool replaying_ = false;
};

// A decoded file, resampled to the output rate by cubic (Hermite) interpolation between its
// own frames: output frame j stands at source frame j * rate / kOutputRate exactly, so that a
// seek lands on the frame asked for.
class AudioFileSource final : public SoundSource {
  public:
    AudioFileSource(SNDFILE* file, const SF_INFO& info)
        : file_(file), rate_(info.samplerate), channels_(info.channels) {
        frames_ = std::max<sf_count_t>(info.frames, 0);
        length_ = std::llround(double(frames_) * kOutputRate / rate_);
        lengthMs_ = std::llround(double(frames_) * 1000 / rate_);
        // A file of many channels reads fewer frames at a time.
        chunk_ = std::max(64, 32768 / channels_);
        raw_.resize(size_t(chunk_) * size_t(channels_));
    }
    ~AudioFileSource() override { sf_close(file_); }

    void Seek(int64_t frame) override {
        position_ = std::clamp<int64_t>(frame, 0, length_);
        sought_ = true;
    }

    void Render(float* out, int frames) override {
        if (sought_) Restart();
        const int64_t end = std::min<int64_t>(position_ + frames, length_);
        int done = 0;
        for (; position_ < end; ++position_, ++done) {
            const int64_t at = position_ * rate_;
            const int64_t i = at / kOutputRate;
            const float t = float(at % kOutputRate) / kOutputRate;
            Need(i + 2);
            for (int c = 0; c < 2; ++c) {
                const float p0 = At(i - 1, c), p1 = At(i, c), p2 = At(i + 1, c), p3 = At(i + 2, c);
                // Catmull-Rom: through p1 at t = 0 and p2 at t = 1.
                const float a = -0.5f * p0 + 1.5f * p1 - 1.5f * p2 + 0.5f * p3;
                const float b = p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3;
                const float d = -0.5f * p0 + 0.5f * p2;
                out[2 * done + c] = ((a * t + b) * t + d) * t + p1;
            }
        }
        std::fill(out + 2 * done, out + 2 * frames, 0.0f);
    }

  private:
    // Decoding starts again a frame before the position, which the interpolation reads.
    void Restart() {
        sought_ = false;
        const int64_t first = std::max<int64_t>(position_ * rate_ / kOutputRate - 1, 0);
        decoded_.clear();
        decodedFrom_ = first;
        decoderEnd_ = sf_seek(file_, first, SEEK_SET) < 0;
    }
    // Source frames decoded at least up to frame last, keeping the frame before the one asked.
    // decoded_ holds the frames from decodedFrom_ up to the decoder's next one.
    void Need(int64_t last) {
        int64_t next = decodedFrom_ + int64_t(decoded_.size() / 2);
        if (last < next || decoderEnd_) return;
        // Frames before keep are never read again (the interpolation reads one back).
        const int64_t keep = last - 3;
        const int64_t drop = std::clamp<int64_t>(keep - decodedFrom_, 0, next - decodedFrom_);
        decoded_.erase(decoded_.begin(), decoded_.begin() + 2 * drop);
        decodedFrom_ += drop;
        while (next <= last && !decoderEnd_) {
            const sf_count_t got = sf_readf_float(file_, raw_.data(), chunk_);
            if (got <= 0) {
                decoderEnd_ = true;
                break;
            }
            for (sf_count_t f = 0; f < got; ++f, ++next) {
                if (next < keep) { // downsampling far: frames between those read
                    decodedFrom_ = next + 1;
                    continue;
                }
                const float* frame = raw_.data() + f * channels_;
                decoded_.push_back(frame[0]);
                decoded_.push_back(channels_ > 1 ? frame[1] : frame[0]);
            }
        }
    }
    // A frame outside what the file holds is silence.
    float At(int64_t frame, int channel) const {
        const int64_t k = frame - decodedFrom_;
        if (frame < 0 || frame >= frames_ || k < 0 || 2 * k + 1 >= int64_t(decoded_.size()))
            return 0.0f;
        return decoded_[size_t(2 * k + channel)];
    }

    SNDFILE* file_;
    int rate_;
    int channels_;
    sf_count_t frames_ = 0;
    int chunk_;
    std::vector<float> raw_;
    std::vector<float> decoded_; // stereo frames from decodedFrom_ on
    int64_t decodedFrom_ = 0;
    bool decoderEnd_ = false;
    bool sought_ = true;
};

// The reading is let go before the SoundFont loads: a large file's events and the set's
// samples are not held at once.
MidiSequence ReadSequence(const std::string& file) {
    TMidiFile midi;
    midi.SetFilename(file);
    try {
        midi.Load();
    } catch (const MidiReadError& e) {
        throw std::runtime_error(e.Reason());
    }
    return BuildSequence(midi, kOutputRate);
}

// Why libsndfile opened no file, just now. Its own words fit a damaged file of a kind it
// knows; for a file of no kind it knows, they would be "Format not recognised", and for an
// MP3 file without audio frames "File does not exist or is not a regular file".
std::string RefusalReason(AudioKind kind) {
    const bool unknown = sf_error(nullptr) == SF_ERR_UNRECOGNISED_FORMAT;
    std::string detail = sf_strerror(nullptr);
    if (!detail.empty() && detail.back() == '.') detail.pop_back();
    switch (kind) {
    case AudioKind::Mp3:
        return "it is not an MP3 file (no MPEG audio frames found)";
    case AudioKind::Wav:
        return unknown ? "it is not a WAV file" : "it is a damaged WAV file (" + detail + ")";
    default:
        return unknown
                   ? "it is not a MIDI, WAV or MP3 file, nor another sound file libsndfile reads"
                   : "it is a damaged sound file (" + detail + ")";
    }
}

} // namespace

std::string SoundFontFile() {
    const char* chosen = std::getenv("KORVEL_SOUNDFONT");
    if (chosen && *chosen) return chosen;
    // The set the levels were measured with first, then whatever GM set the system names.
    if (IsFile(kFluidR3) || !IsFile(kDefaultGM)) return kFluidR3;
    return kDefaultGM;
}

Synthesizer& Synthesizer::Get() {
    if (Synthesizer* ready = Loaded().load()) return *ready;
    std::lock_guard lock(LoadMutex());
    if (Synthesizer* ready = Loaded().load()) return *ready;
    const std::string font = SoundFontFile();
    const std::string missing = "the General MIDI SoundFont " + font +
                                " cannot be read (the package fluid-soundfont-gm installs it)";
    if (!IsFile(font.c_str())) throw std::runtime_error(missing);
    // The library's own messages (presets missing in a bank, and the like) are no user's.
    for (int level : {FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
        fluid_set_log_function(level, nullptr, nullptr);
    fluid_settings_t* settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.sample-rate", kOutputRate);
    fluid_settings_setnum(settings, "synth.gain", kSynthGain);
    fluid_settings_setint(settings, "synth.cpu-cores", 1);
    fluid_synth_t* synth = new_fluid_synth(settings);
    if (!synth || fluid_synth_sfload(synth, font.c_str(), 1) == FLUID_FAILED) {
        if (synth) delete_fluid_synth(synth);
        delete_fluid_settings(settings);
        throw std::runtime_error(missing);
    }
    // Kept for the life of the process, never deleted: loading the set again would take
    // seconds, and the output's thread may render its fading notes until the process ends.
    static Synthesizer* const made = new Synthesizer;
    made->synth_ = synth;
    made->settings_ = settings;
    Loaded().store(made);
    return *made;
}

std::unique_ptr<SoundSource> OpenMidiSource(const std::string& file) {
    MidiSequence sequence = ReadSequence(file);
    // At its start; made without the output's lock, it leaves the synthesizer alone.
    return std::make_unique<MidiSource>(std::move(sequence), Synthesizer::Get());
}

std::unique_ptr<SoundSource> OpenAudioFileSource(const std::string& file, AudioKind kind) {
    SF_INFO info{};
    SNDFILE* sound = sf_open(file.c_str(), SFM_READ, &info);
    if (!sound) throw std::runtime_error(RefusalReason(kind));
    // Rates and channel counts beyond these are no audio file that plays.
    if (info.samplerate < 1000 || info.samplerate > 768000 || info.channels < 1 ||
        info.channels > 256) {
        sf_close(sound);
        throw std::runtime_error("its sample rate or channels are not supported");
    }
    return std::make_unique<AudioFileSource>(sound, info);
}

void RenderSynthesizerTail(float* out, int frames) {
    Synthesizer* loaded = Loaded().load();
    if (!loaded || !loaded->holder) {
        std::fill(out, out + 2 * frames, 0.0f);
        return;
    }
    fluid_synth_write_float(loaded->Synth(), frames, out, 0, 2, out, 1, 2);
}

} // namespace korvel
