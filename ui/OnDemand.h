// A window made when it is first asked for, then kept to the end: the windows are single
// instances, each keeping its state from one showing to the next, but one the user never
// opens costs no start-up time.
#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace korvel {

template <class Window> class TOnDemand {
  public:
    using Maker = std::function<std::unique_ptr<Window>()>;

    explicit TOnDemand(Maker make) : make_(std::move(make)) {}

    // The window, made now if it was not yet.
    Window& Get() {
        if (!window_) window_ = make_();
        return *window_;
    }
    Window* operator->() { return &Get(); }
    // The window if it was made, else nullptr: for what only a shown window needs.
    Window* Made() const { return window_.get(); }
    void reset() { window_.reset(); }

  private:
    Maker make_;
    std::unique_ptr<Window> window_;
};

} // namespace korvel
