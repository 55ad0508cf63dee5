// How long passes tell the user how far they are.
#pragma once

#include <string>

namespace korvel {

class Progress {
  public:
    virtual ~Progress() = default;
    virtual void Begin(const std::string& label) = 0; // shows the panel with the bar at 0
    virtual void SetPercent(int percent) = 0;         // called only when the shown value changes
};

class NoProgress : public Progress {
  public:
    void Begin(const std::string&) override {}
    void SetPercent(int) override {}
};

// Reports a percent only when it differs from the one shown.
class PercentGate {
  public:
    explicit PercentGate(Progress& progress) : progress_(progress) {}
    void Show(int percent) {
        if (percent == shown_) return;
        shown_ = percent;
        progress_.SetPercent(percent);
    }

  private:
    Progress& progress_;
    int shown_ = 0;
};

} // namespace korvel
