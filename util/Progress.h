// How long passes tell the user how far they are; every layer reports through it.
#pragma once

#include <cmath>
#include <cstdint>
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
    // `done` of `total` as the nearest percent, halves to the even neighbour.
    void ShowShare(double done, double total) {
        Show(static_cast<int>(static_cast<int64_t>(std::nearbyint(done * 100.0 / total))));
    }

  private:
    Progress& progress_;
    int shown_ = 0;
};

} // namespace korvel
