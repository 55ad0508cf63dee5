// The main window's Play, Stop and Continue commands, as the staff window runs them.
#pragma once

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
};

} // namespace korvel
