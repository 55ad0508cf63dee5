// The main window's Play, Stop and Continue commands, as the staff window runs them.
#pragma once

#include <cstdint>
#include <optional>

namespace korvel {

struct PlayStates {
    bool Play = false;
    bool Stop = false;
    bool Continue = false;
};

class TPlayCommands {
  public:
    virtual ~TPlayCommands() = default;
    virtual void PlayClick() = 0;
    virtual void StopClick() = 0;
    virtual void ContinueClick() = 0;
    // The enabled states of the main window's Play, Stop and Continue tool buttons.
    virtual PlayStates ButtonStates() const = 0;
    // Plays the song shown from that tick of its file on, as Play plays from the start.
    virtual void PlayFromTick(int64_t tick) = 0;
    // The tick of the song shown that sounds now, while the main player has that song
    // playing or stopped by Stop; nothing otherwise.
    virtual std::optional<int64_t> SoundingTick() const = 0;
};

} // namespace korvel
