// One row of an event table, loaded or rounded.
#pragma once

#include <cstdint>

namespace korvel {

// Tables by key number hold the keys 0..128.
constexpr int kKeySlots = 129;

// Kind of a row that is not a note; its Type tells which row it is.
constexpr int32_t kOtherRow = 255;

enum RowType : int32_t {
    kRestRow = 0, // a text row in the loaded table
    kBarRow = 1,
    kTempoRow = 81,
    kMeterRow = 88,
    kKeyRow = 89,
};

struct EventRow {
    int32_t Kind = 0; // channel 1..16 for notes, 255 otherwise
    int32_t Track = 0;
    int32_t Start = 0;
    int32_t Duration = 0;
    int32_t Value = 0;
    int32_t Type = 0;
    uint8_t Legato = 0;

    bool IsNote() const { return Kind >= 1 && Kind <= 16; }
    bool Is(RowType type) const { return Kind == kOtherRow && Type == type; }
    friend bool operator==(const EventRow&, const EventRow&) = default;
};

} // namespace korvel
