// Until an audio backend is built in: a player without sound whose songs end at once, so
// that the commands and their states behave as with a real device.
#include "playback/TMediaPlayer.h"

#include <stdexcept>
#include <sys/stat.h>

namespace korvel {

namespace {

class SilentMediaPlayer : public TMediaPlayer {
  public:
    void Open() override {
        struct stat st {};
        if (::stat(FileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            throw std::runtime_error("Cannot open file " + FileName);
        mode_ = TMPModes::Stopped;
    }
    int64_t Length() const override { return 0; }
    int64_t Position() const override { return 0; }
    void Rewind() override {}
    void Play() override {
        mode_ = TMPModes::Stopped; // nothing to play: the request ends at once
        if (OnNotify) OnNotify();
    }
    void Pause() override {
        if (mode_ == TMPModes::Playing) mode_ = TMPModes::Paused;
    }
    void Stop() override { mode_ = TMPModes::Stopped; }
    TMPModes Mode() const override { return mode_; }

  private:
    TMPModes mode_ = TMPModes::NotReady;
};

} // namespace

std::unique_ptr<TMediaPlayer> CreateMediaPlayer() {
    return std::make_unique<SilentMediaPlayer>();
}

} // namespace korvel
