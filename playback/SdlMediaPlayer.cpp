#include "playback/SdlMediaPlayer.h"

#include "midi/MidiFile.h"
#include "playback/AudioLength.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

namespace korvel {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kFreepatsConfig = "/etc/timidity/freepats.cfg";
// MIDI files are small; the synthesizer reads the whole file and its events into memory.
constexpr int64_t kMaxMidiBytes = 16LL * 1024 * 1024;

class SdlMediaPlayer;

// The process's one audio output. Its mutex guards the players' state; the mixer's end hook
// takes it while the mixer holds its own audio lock, so no one calls into the mixer while
// holding it.
struct AudioOutput {
    AudioOutput();
    ~AudioOutput();
    bool device = false;    // the mixer is open
    std::string midiConfig; // the instrument set Timidity reads
    std::recursive_mutex mutex;
    SdlMediaPlayer* owner = nullptr; // whose song is in the mixer
    // The thread that is itself taking a song out of the mixer: the hook the mixer runs on
    // that thread is no end of a song.
    std::thread::id requestThread;
};

AudioOutput& Output() {
    static AudioOutput output;
    return output;
}

bool OpenMixer() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    Mix_Init(MIX_INIT_MID | MIX_INIT_MP3);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 2048) == 0) return true;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
}

void SDLCALL MusicFinished();

AudioOutput::AudioOutput() {
    // A Qt program keeps its own handling of Ctrl+C and termination.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // FluidSynth in this SDL_mixer neither seeks nor reports length or position; Timidity does.
    SDL_SetHint("SDL_MIXER_DISABLE_FLUIDSYNTH", "1");
    const char* chosen = std::getenv("TIMIDITY_CFG");
    struct stat st {};
    if (chosen && *chosen) {
        midiConfig = chosen;
    } else {
        midiConfig = kFreepatsConfig;
        if (::stat(kFreepatsConfig, &st) == 0) Mix_SetTimidityCfg(kFreepatsConfig);
    }
    device = OpenMixer();
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    if (!device && !(driver && *driver)) {
        // No sound card: the dummy driver still decodes in real time, so lengths, positions
        // and end notices stay those of the song.
        SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
        device = OpenMixer();
    }
    if (device) Mix_HookMusicFinished(MusicFinished);
}

AudioOutput::~AudioOutput() {
    if (!device) return;
    Mix_HookMusicFinished(nullptr);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Calls fire(ticket) once the time set has come, on its own thread; for players without an
// audio output.
class Deadline {
  public:
    explicit Deadline(std::function<void(uint64_t)> fire)
        : fire_(std::move(fire)), thread_([this] { Run(); }) {}
    ~Deadline() {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    void Set(Clock::time_point due, uint64_t ticket) {
        {
            std::lock_guard lock(mutex_);
            due_ = due;
            ticket_ = ticket;
        }
        wake_.notify_all();
    }
    void Cancel() {
        std::lock_guard lock(mutex_);
        due_.reset();
    }

  private:
    void Run() {
        std::unique_lock lock(mutex_);
        while (!quit_) {
            if (!due_) {
                wake_.wait(lock);
            } else if (Clock::now() < *due_) {
                wake_.wait_until(lock, *due_);
            } else {
                const uint64_t ticket = ticket_;
                due_.reset();
                lock.unlock(); // fire takes the players' mutex, which Set and Cancel run under
                fire_(ticket);
                lock.lock();
            }
        }
    }
    std::function<void(uint64_t)> fire_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Clock::time_point> due_;
    uint64_t ticket_ = 0;
    bool quit_ = false;
    std::thread thread_; // last: it runs on the members above
};

class SdlMediaPlayer final : public TMediaPlayer {
  public:
    SdlMediaPlayer() : out_(Output()) {
        if (!out_.device)
            deadline_ = std::make_unique<Deadline>([this](uint64_t ticket) { ClockEnded(ticket); });
    }
    ~SdlMediaPlayer() override { Close(); }

    void Open() override;
    int64_t Length() const override { return length_; }
    int64_t Position() const override;
    void Rewind() override { Seek(0); }
    void Seek(int64_t ms) override;
    void Play() override;
    void Pause() override;
    void Stop() override;
    TMPModes Mode() const override {
        std::lock_guard lock(out_.mutex);
        return mode_;
    }

    // The song played to its end; with the output's mutex held.
    void EndedLocked();
    // Another player takes the mixer: this one stops where it is, without a notice.
    void GiveUpMixer();

  private:
    [[noreturn]] void Fail(const std::string& reason) const {
        throw std::runtime_error("Cannot play file " + FileName + ": " + reason);
    }
    void Close();
    int64_t FileLength(AudioKind kind, const std::string& file) const;
    void LoadMusic(AudioKind kind, const std::string& file);
    int64_t PlayedTo() const;
    void StartAt(int64_t from);
    void Hold(TMPModes mode);
    void ClockEnded(uint64_t ticket) {
        std::lock_guard lock(out_.mutex);
        if (ticket == ticket_) EndedLocked();
    }
    void BeginLocked(int64_t from) {
        mode_ = TMPModes::Playing;
        startedAt_ = Clock::now();
        startedFrom_ = from;
        ++ticket_;
    }

    AudioOutput& out_;
    Mix_Music* music_ = nullptr;
    int64_t length_ = 0;
    // Guarded by out_.mutex: the end hook and the clock change them.
    TMPModes mode_ = TMPModes::NotReady;
    int64_t position_ = 0;   // where the song stands while not playing
    bool resumable_ = false; // the mixer holds this song paused at position_
    uint64_t ticket_ = 0;    // which play request is running
    Clock::time_point startedAt_;
    int64_t startedFrom_ = 0;
    std::unique_ptr<Deadline> deadline_; // last: its thread calls into this player
};

void SDLCALL MusicFinished() {
    AudioOutput& out = Output();
    std::lock_guard lock(out.mutex);
    if (std::this_thread::get_id() == out.requestThread || !out.owner) return;
    SdlMediaPlayer* player = out.owner;
    out.owner = nullptr;
    player->EndedLocked();
}

void SdlMediaPlayer::EndedLocked() {
    if (mode_ != TMPModes::Playing) return;
    mode_ = TMPModes::Stopped;
    position_ = length_;
    resumable_ = false;
    if (deadline_) deadline_->Cancel();
    if (OnNotify) OnNotify();
}

void SdlMediaPlayer::Close() {
    {
        std::lock_guard lock(out_.mutex);
        if (out_.owner == this) out_.owner = nullptr;
        mode_ = TMPModes::NotReady;
        position_ = 0;
        resumable_ = false;
        ++ticket_;
        if (deadline_) deadline_->Cancel();
    }
    // Freeing the song that the mixer plays halts it without the end hook.
    if (music_) Mix_FreeMusic(music_);
    music_ = nullptr;
    length_ = 0;
}

int64_t SdlMediaPlayer::FileLength(AudioKind kind, const std::string& file) const {
    if (kind == AudioKind::Midi) {
        try {
            return MidiLengthMs(file);
        } catch (const MidiReadError& e) {
            Fail(e.Reason());
        }
    }
    const int64_t length = kind == AudioKind::Wav ? WavLengthMs(file) : -1;
    if (length < 0)
        Fail(out_.device ? "its length is not known"
                         : "there is no audio output, and without one its length is not known");
    return length;
}

void SdlMediaPlayer::LoadMusic(AudioKind kind, const std::string& file) {
    if (kind == AudioKind::Midi && !Mix_HasMusicDecoder("TIMIDITY"))
        Fail("the MIDI instrument set " + out_.midiConfig +
             " cannot be read (the freepats package installs it)");
    music_ = Mix_LoadMUS(file.c_str());
    if (!music_) Fail(Mix_GetError());
    const double seconds = Mix_MusicDuration(music_);
    length_ = seconds >= 0 ? std::llround(seconds * 1000) : FileLength(kind, file);
}

void SdlMediaPlayer::Open() {
    Close();
    struct stat st {};
    if (::stat(FileName.c_str(), &st) != 0) Fail("the file does not exist");
    if (!S_ISREG(st.st_mode)) Fail("it is not a file");
    const AudioKind kind = DetectAudioKind(FileName);
    if (kind == AudioKind::Midi && st.st_size > kMaxMidiBytes) Fail("the file is too large");
    if (out_.device)
        LoadMusic(kind, FileName);
    else
        length_ = FileLength(kind, FileName);
    std::lock_guard lock(out_.mutex);
    mode_ = TMPModes::Stopped;
}

int64_t SdlMediaPlayer::PlayedTo() const {
    double at = -1;
    if (out_.device) at = Mix_GetMusicPosition(music_) * 1000;
    std::lock_guard lock(out_.mutex);
    if (at < 0)
        at = double(startedFrom_) +
             std::chrono::duration<double, std::milli>(Clock::now() - startedAt_).count();
    // A decoder seeks to whole samples, a little before the point asked for.
    const int64_t ms = std::max<int64_t>(std::llround(std::max(at, 0.0)), startedFrom_);
    return length_ > 0 ? std::min(ms, length_) : ms;
}

int64_t SdlMediaPlayer::Position() const {
    {
        std::lock_guard lock(out_.mutex);
        if (mode_ != TMPModes::Playing) return position_;
    }
    return PlayedTo();
}

void SdlMediaPlayer::GiveUpMixer() {
    const int64_t at = PlayedTo();
    {
        std::lock_guard lock(out_.mutex);
        out_.requestThread = std::this_thread::get_id();
    }
    Mix_HaltMusic();
    std::lock_guard lock(out_.mutex);
    out_.requestThread = {};
    if (out_.owner == this) out_.owner = nullptr;
    resumable_ = false;
    if (mode_ == TMPModes::Playing) { // not ended meanwhile
        mode_ = TMPModes::Stopped;
        position_ = at;
    }
}

void SdlMediaPlayer::StartAt(int64_t from) {
    SdlMediaPlayer* previous = nullptr;
    {
        std::lock_guard lock(out_.mutex);
        previous = out_.owner;
    }
    if (previous && previous != this) previous->GiveUpMixer();
    {
        // Playing before the mixer starts, so that an end coming at once is not lost.
        std::lock_guard lock(out_.mutex);
        out_.owner = this;
        out_.requestThread = std::this_thread::get_id();
        resumable_ = false;
        BeginLocked(from);
    }
    const int failed = Mix_FadeInMusicPos(music_, 1, 0, double(from) / 1000);
    std::lock_guard lock(out_.mutex);
    out_.requestThread = {};
    if (!failed) return;
    if (out_.owner == this) out_.owner = nullptr;
    mode_ = TMPModes::Stopped;
    Fail(Mix_GetError());
}

void SdlMediaPlayer::Play() {
    int64_t from = 0;
    bool resume = false;
    {
        std::lock_guard lock(out_.mutex);
        if (mode_ == TMPModes::NotReady) Fail("it is not open");
        if (mode_ == TMPModes::Playing) return;
        // From the end, a song plays again from its start.
        from = length_ > 0 && position_ >= length_ ? 0 : position_;
        resume = out_.device && resumable_ && out_.owner == this && from == position_;
        if (!out_.device) {
            BeginLocked(from);
            deadline_->Set(startedAt_ +
                               std::chrono::milliseconds(std::max<int64_t>(length_ - from, 0)),
                           ticket_);
            return;
        }
        if (resume) BeginLocked(from);
    }
    if (resume)
        Mix_ResumeMusic();
    else
        StartAt(from);
}

void SdlMediaPlayer::Hold(TMPModes mode) {
    if (out_.device) {
        bool ours = false;
        {
            std::lock_guard lock(out_.mutex);
            ours = out_.owner == this;
        }
        if (ours) Mix_PauseMusic();
    }
    const int64_t at = PlayedTo();
    std::lock_guard lock(out_.mutex);
    if (mode_ != TMPModes::Playing) return; // it ended meanwhile: its notice is on its way
    mode_ = mode;
    position_ = at;
    resumable_ = out_.owner == this;
    ++ticket_;
    if (deadline_) deadline_->Cancel();
}

void SdlMediaPlayer::Pause() {
    const TMPModes mode = Mode();
    if (mode == TMPModes::Playing)
        Hold(TMPModes::Paused);
    else if (mode == TMPModes::Paused)
        Play();
}

void SdlMediaPlayer::Stop() {
    const TMPModes mode = Mode();
    if (mode == TMPModes::Playing) {
        Hold(TMPModes::Stopped);
    } else if (mode == TMPModes::Paused) {
        std::lock_guard lock(out_.mutex);
        mode_ = TMPModes::Stopped;
    }
}

void SdlMediaPlayer::Seek(int64_t ms) {
    if (Mode() == TMPModes::NotReady) return;
    if (Mode() == TMPModes::Playing) Hold(TMPModes::Stopped);
    std::lock_guard lock(out_.mutex);
    if (mode_ == TMPModes::NotReady) return;
    position_ = std::max<int64_t>(ms, 0);
    if (length_ > 0) position_ = std::min(position_, length_);
    mode_ = TMPModes::Stopped;
    resumable_ = false;
}

} // namespace

bool AudioOutputOpen() {
    return Output().device;
}

std::unique_ptr<TMediaPlayer> CreateMediaPlayer() {
    return std::make_unique<SdlMediaPlayer>();
}

} // namespace korvel
