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
    // Called when a play request ends because the song played to its end (not when the
    // program stops, pauses, seeks or plays another song). It may come from the device's
    // own thread: a window hands it on to its own thread. Every Play arms it anew.
    std::function<void()> OnNotify;

    virtual void Open() = 0;              // closes an open device first; throws std::runtime_error
    virtual int64_t Length() const = 0;   // milliseconds
    virtual int64_t Position() const = 0; // milliseconds
    virtual void Rewind() = 0;            // seek to the start
    virtual void Seek(int64_t ms) = 0;    // as the device does: a playing song stops there
    virtual void Play() = 0;              // from the position, with the end notice
    virtual void Pause() = 0;             // a second pause resumes
    virtual void Stop() = 0;              // keeps the position; Play goes on from it
    virtual TMPModes Mode() const = 0;
};

// The player of this build.
std::unique_ptr<TMediaPlayer> CreateMediaPlayer();

} // namespace korvel
