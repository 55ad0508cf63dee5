// Bounded reads of the rounded table for the staff passes: any row number, any record.
#pragma once

#include "rounding/RoundedTable.h"
#include "song/Song.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace korvel {

// Rows 1..Count(); a row or record outside what the table holds reads as all zero, so a
// look ahead past the end or a stray row number in a record never leaves the arrays.
class StaffRows {
  public:
    StaffRows(const Song& song, const RoundedTable& table)
        : table_(table),
          count_(std::clamp<int64_t>(
              song.EventCount, 0, std::max<int64_t>(0, int64_t(table.RoundedEvents.size()) - 1))),
          ticksPerQuarter_(song.TicksPerQuarter) {}

    int32_t Count() const { return static_cast<int32_t>(count_); }
    int32_t TicksPerQuarter() const { return ticksPerQuarter_; }
    bool InTable(int64_t n) const { return n >= 1 && n <= count_; }

    const EventRow& Row(int64_t n) const { return At(table_.RoundedEvents, n); }
    const AXRE& Axre(int64_t n) const { return At(table_.AXREs, n); }
    const ChordGroup& Group(int64_t n) const { return At(table_.ChordGroups, n); }
    const BeamLink& Beam(int64_t n) const { return At(table_.BeamLinks, n); }
    uint8_t TiePiece(int64_t n) const { return At(table_.TiePiece, n); }

    // The value of a note or rest row in sixty-fourth notes.
    int64_t Value64(int64_t n) const {
        return ticksPerQuarter_ > 0 ? int64_t{Row(n).Duration} * 16 / ticksPerQuarter_ : 0;
    }

  private:
    template <typename T> const T& At(const std::vector<T>& v, int64_t n) const {
        static const T empty{};
        return InTable(n) && n < int64_t(v.size()) ? v[static_cast<size_t>(n)] : empty;
    }

    const RoundedTable& table_;
    int64_t count_;
    int32_t ticksPerQuarter_;
};

} // namespace korvel
