// Tidying the loaded table after the walk.
#include "song/Loading.h"

#include <algorithm>
#include <set>
#include <tuple>

namespace korvel {

namespace {

bool IsChangeRow(const EventRow& r) {
    return r.Is(kTempoRow) || r.Is(kMeterRow) || r.Is(kKeyRow);
}

// Two rows at one tick are doubles when they are equal, or are tempo, meter or key rows of
// the same kind. That splits a tick's rows into classes, and of each the first row stays.
using DoubleClass = std::tuple<bool, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t>;

DoubleClass ClassOf(const EventRow& r) {
    if (IsChangeRow(r)) return {true, r.Type, 0, 0, 0, 0, 0};
    return {false, r.Kind, r.Track, r.Duration, r.Value, r.Type, r.Legato};
}

// The classes met so far at one tick: a short list, as a tick rarely holds many rows.
class SeenClasses {
  public:
    void Clear() {
        few_.clear();
        many_.clear();
    }
    bool Insert(const DoubleClass& c) {
        if (!many_.empty()) return many_.insert(c).second;
        if (std::find(few_.begin(), few_.end(), c) != few_.end()) return false;
        few_.push_back(c);
        if (few_.size() > 32) many_.insert(few_.begin(), few_.end());
        return true;
    }

  private:
    std::vector<DoubleClass> few_;
    std::set<DoubleClass> many_;
};

void RemoveDoubles(std::vector<EventRow>& rows) {
    size_t kept = 1;
    SeenClasses seen;
    for (size_t u = 1; u < rows.size(); ++u) {
        if (u == 1 || rows[u].Start != rows[u - 1].Start) seen.Clear();
        if (seen.Insert(ClassOf(rows[u]))) rows[kept++] = rows[u];
    }
    rows.resize(kept);
}

bool IsEmptyTextRow(const EventRow& r) {
    return r.Kind == kOtherRow && r.Track == 0 && r.Start == 0 && r.Duration == 0 && r.Value == 0 &&
           r.Type == 0;
}

void RemoveEmptyTextRows(std::vector<EventRow>& rows) {
    std::erase_if(rows, [&](const EventRow& r) { return &r != &rows[0] && IsEmptyTextRow(r); });
}

// A key row at the tick of a meter row, within the three rows after it, goes first.
void KeyBeforeMeter(Song& song) {
    for (int32_t u = 1; u < song.EventCount; ++u) {
        for (int32_t w = u + 1; w <= u + 3 && w < song.EventCount; ++w) {
            const EventRow& a = song.LoadedEvents[static_cast<size_t>(u)];
            const EventRow& b = song.LoadedEvents[static_cast<size_t>(w)];
            if (a.Is(kMeterRow) && b.Is(kKeyRow) && a.Start == b.Start) SwapRows(song, u, w);
        }
    }
}

} // namespace

void CleanupRows(Song& song) {
    RemoveDoubles(song.LoadedEvents);
    RemoveEmptyTextRows(song.LoadedEvents);
    song.EventCount = static_cast<int32_t>(song.LoadedEvents.size());
    KeyBeforeMeter(song);
}

} // namespace korvel
