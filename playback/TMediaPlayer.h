// The media player the Play, Stop and Continue commands drive.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace korvel {

enum class TMPModes { NotReady, Stopped, Playing, Paused, Open };

class TMediaPlayer {
  public:
    virtual ~TMediaPlayer() = default;
    std::string FileName;
    // Called on the window thread when a play request ends (the song played to its end).
    std::function<void()> OnNotify;

    virtual void Open() = 0;              // closes an open device first; throws std::runtime_error
    virtual int64_t Length() const = 0;   // milliseconds
    virtual int64_t Position() const = 0; // milliseconds
    virtual void Rewind() = 0;            // seek to the start
    virtual void Play() = 0;              // from the position, with the end notice
    virtual void Pause() = 0;             // a second pause resumes
    virtual void Stop() = 0;
    virtual TMPModes Mode() const = 0;
};

// The player of this build.
std::unique_ptr<TMediaPlayer> CreateMediaPlayer();

} // namespace korvel
