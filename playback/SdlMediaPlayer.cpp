/*
 * Plays one opened sound file through the process's shared audio output. Open reads the file into
 * a sound source; Play makes the player the output's renderer, and the output then pulls blocks
 * from that source on its own thread until the source ends, the player is held or another player
 * takes over. The output's recursive mutex guards the source, the mode and the ticket, while
 * position and lengths are atomics. The ticket moves on when a song starts or is interrupted,
 * which is how an outdated end notice is told from a current one.
 */
#include "playback/SdlMediaPlayer.h"

#include "playback/AudioLength.h"
#include "playback/AudioOutput.h"
#include "playback/SoundSources.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>

namespace korvel {

namespace {

// Rounds to the nearest frame, as Position does on the way back, so a whole millisecond short of
// the end survives the round trip.
int64_t FramesOf(int64_t ms) {
    return std::llround(double(ms) * kOutputRate / 1000.0);
}

class SdlMediaPlayer final : public TMediaPlayer, AudioOutput::Renderer {
  public:
    SdlMediaPlayer() : out_(AudioOutput::Get()) {}
    ~SdlMediaPlayer() override { Close(); }

    void Open() override;
    int64_t Length() const override { return lengthMs_; }
    int64_t Position() const override;
    void Rewind() override { Seek(0); }
    void Seek(int64_t ms) override;
    void Play() override;
    void Pause() override;
    void Stop() override;
    TMPModes Mode() const override {
        std::lock_guard lock(out_.Mutex());
        return mode_;
    }
    std::string OpenedFile() const override { return opened_; }

    void RenderLocked(float* out, int frames) override;
    void DeliverEndLocked(uint64_t ticket) override {
        // A notice posted with ticket 5 is dropped once a new Play has made it 6, even if that
        // song has stopped too.
        if (ticket == ticket_ && mode_ == TMPModes::Stopped && OnNotify) OnNotify();
    }

  private:
    [[noreturn]] void Fail(const std::string& reason) const {
        throw std::runtime_error("Cannot play file " + FileName + ": " + reason);
    }
    void Close();
    // Stops playing in that mode, keeping the position.
    void Hold(TMPModes mode);
    // Another player takes the output: this one stops where it is, without a notice.
    void GiveUpLocked() {
        mode_ = TMPModes::Stopped;
        ++ticket_;
    }

    AudioOutput& out_;
    std::string opened_;
    // Under the output's mutex: the output renders the source on its own thread.
    std::unique_ptr<SoundSource> source_;
    bool midi_ = false;
    TMPModes mode_ = TMPModes::NotReady;
    uint64_t ticket_ = 0; // which play request is running
    // Read without the mutex by Position and Length, which a timer may call at any time.
    std::atomic<int64_t> position_{0}; // frames
    std::atomic<int64_t> lengthFrames_{0};
    std::atomic<int64_t> lengthMs_{0};
};

void SdlMediaPlayer::Close() {
    std::lock_guard lock(out_.Mutex());
    out_.ForgetLocked(this);
    // Destroyed under the mutex: the output may be about to render it, and a MIDI source's
    // destructor also clears the synthesizer's holder.
    source_.reset();
    mode_ = TMPModes::NotReady;
    ++ticket_;
    position_ = 0;
    lengthFrames_ = 0;
    lengthMs_ = 0;
    opened_.clear();
}

void SdlMediaPlayer::Open() {
    // Closing first means that a failed Open leaves the player NotReady instead of still holding
    // the previous song.
    Close();
    struct stat st {};
    if (::stat(FileName.c_str(), &st) != 0) Fail("the file does not exist");
    if (!S_ISREG(st.st_mode)) Fail("it is not a file");
    if (st.st_size == 0) Fail("it is empty");
    const AudioKind kind = DetectAudioKind(FileName);
    std::unique_ptr<SoundSource> source;
    try {
        // Read before the lock: the output goes on playing another player's song meanwhile.
        source = kind == AudioKind::Midi ? OpenMidiSource(FileName)
                                         : OpenAudioFileSource(FileName, kind);
    } catch (const std::runtime_error& e) {
        Fail(e.what());
    }
    std::lock_guard lock(out_.Mutex());
    lengthFrames_ = source->LengthFrames();
    lengthMs_ = source->LengthMs();
    source_ = std::move(source);
    midi_ = kind == AudioKind::Midi;
    mode_ = TMPModes::Stopped;
    position_ = 0;
    opened_ = FileName;
}

int64_t SdlMediaPlayer::Position() const {
    const int64_t frames = position_;
    // The end reports the source's own length, which frames converted back could miss by rounding.
    if (frames >= lengthFrames_) return lengthMs_;
    return std::llround(double(frames) * 1000.0 / kOutputRate);
}

void SdlMediaPlayer::RenderLocked(float* out, int frames) {
    source_->Render(out, frames);
    position_ = source_->Position();
    if (!source_->Ended()) return;
    mode_ = TMPModes::Stopped;
    out_.SetRendererLocked(nullptr);
    if (midi_) out_.FadeSynthesizerLocked();
    // The ticket stays unchanged here so that the notice matches it. Posting keeps OnNotify off
    // the rendering thread.
    out_.PostEndLocked(this, ticket_);
}

void SdlMediaPlayer::Play() {
    {
        std::lock_guard lock(out_.Mutex());
        if (mode_ == TMPModes::NotReady) Fail("it is not open");
        if (mode_ == TMPModes::Playing) return;
        // From the end, a song plays again from its start.
        const int64_t from = position_ >= lengthFrames_ ? 0 : int64_t(position_);
        // Resuming at frame 5000 with the source still there skips the seek, which would make a
        // MIDI source reset the synthesizer and replay its channel state.
        if (from != source_->Position() || source_->Ended()) source_->Seek(from);
        position_ = from;
        // The cast is valid only while every renderer given to the output is an SdlMediaPlayer.
        auto* previous = static_cast<SdlMediaPlayer*>(out_.RendererLocked());
        if (previous && previous != this) previous->GiveUpLocked();
        mode_ = TMPModes::Playing;
        ++ticket_;
        out_.SetRendererLocked(this);
    }
    // Outside the block above because the output's device lock comes before its mutex; calling
    // with the mutex held would reverse that order.
    out_.Start();
}

void SdlMediaPlayer::Hold(TMPModes mode) {
    std::lock_guard lock(out_.Mutex());
    if (mode_ != TMPModes::Playing) return; // it ended meanwhile: its notice is on its way
    mode_ = mode;
    ++ticket_;
    // Clearing the renderer unconditionally could silence another player.
    if (out_.RendererLocked() == this) out_.SetRendererLocked(nullptr);
}

void SdlMediaPlayer::Pause() {
    const TMPModes mode = Mode();
    if (mode == TMPModes::Playing)
        Hold(TMPModes::Paused);
    else if (mode == TMPModes::Paused)
        Play();
}

void SdlMediaPlayer::Stop() {
    // Hold locks again, which the recursive mutex allows. A paused player has already left the
    // output, so only its mode changes.
    std::lock_guard lock(out_.Mutex());
    if (mode_ == TMPModes::Playing)
        Hold(TMPModes::Stopped);
    else if (mode_ == TMPModes::Paused)
        mode_ = TMPModes::Stopped;
}

void SdlMediaPlayer::Seek(int64_t ms) {
    std::lock_guard lock(out_.Mutex());
    if (mode_ == TMPModes::NotReady) return;
    // A seek ends playing and pausing alike; the caller must call Play to go on from the new
    // position.
    Hold(TMPModes::Stopped);
    // Past the end is the end.
    const int64_t frames = ms >= lengthMs_ ? int64_t(lengthFrames_)
                                           : std::clamp<int64_t>(FramesOf(ms), 0, lengthFrames_);
    source_->Seek(frames);
    position_ = frames;
    mode_ = TMPModes::Stopped;
}

} // namespace

std::unique_ptr<TMediaPlayer> CreateMediaPlayer() {
    return std::make_unique<SdlMediaPlayer>();
}

bool AudioOutputOpen() {
    return AudioOutput::Get().DeviceOpens();
}

bool AudioOutputIdle() {
    return AudioOutput::Get().Idle();
}

int64_t AudioOutputRenderedFrames() {
    return AudioOutput::Get().RenderedFrames();
}

int PlaybackVolume() {
    return AudioOutput::Get().Volume();
}

// The volume belongs to the shared output, so it applies to all players.
void SetPlaybackVolume(int percent) {
    AudioOutput::Get().SetVolume(percent);
}

std::optional<std::string> TakeNoSoundMessage() {
    return AudioOutput::Get().TakeMessage();
}

} // namespace korvel
