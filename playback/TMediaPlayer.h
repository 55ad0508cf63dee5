// The media player the Play, Stop and Continue commands drive.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace korvel {

enum class TMPModes { NotReady, Stopped, Playing, Paused, Open };

class TMediaPlayer {
  public:
    virtual ~TMediaPlayer() = default;
    std::string FileName;
    // Called when a play request ends because the song played to its end (not when the
    // program stops, pauses, seeks or plays another song). It comes from the output's own
    // thread, which it must neither hold up nor call the player from: a window hands it on
    // to its own thread. Every Play arms it anew.
    std::function<void()> OnNotify;

    virtual void Open() = 0;              // closes an open device first; throws std::runtime_error
    virtual int64_t Length() const = 0;   // milliseconds
    virtual int64_t Position() const = 0; // milliseconds, of the frames played; cheap
    virtual void Rewind() = 0;            // seek to the start
    virtual void Seek(int64_t ms) = 0;    // as the device does: a playing song stops there
    virtual void Play() = 0;              // from the position, with the end notice
    virtual void Pause() = 0;             // a second pause resumes
    virtual void Stop() = 0;              // keeps the position; Play goes on from it
    virtual TMPModes Mode() const = 0;
    // The file the player has open (FileName at the last Open that worked), empty when none.
    virtual std::string OpenedFile() const = 0;
};

// The player of this build.
std::unique_ptr<TMediaPlayer> CreateMediaPlayer();

// One volume for the process's output, in percent 0..100; 100, the default, plays as loud as
// the output goes without a sample reaching full scale. Every player plays at it.
int PlaybackVolume();
void SetPlaybackVolume(int percent);

// Why no sound device opened, once in the life of the process: the players then play on
// without sound, keeping time. Nothing when a device opened, or before anything played.
std::optional<std::string> TakeNoSoundMessage();

} // namespace korvel
