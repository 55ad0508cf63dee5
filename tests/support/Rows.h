// Rows of an event table written out by hand, for the tests of every pass.
#pragma once

#include "song/EventRow.h"

namespace korvel::test {

inline EventRow Bar(int32_t start, int32_t number) {
    return {kOtherRow, 0, start, 0, number, kBarRow, 0};
}
inline EventRow MeterAt(int32_t start, int32_t num, int32_t den) {
    return {kOtherRow, 0, start, den, num, kMeterRow, 0};
}
inline EventRow KeyAt(int32_t start, int32_t value) {
    return {kOtherRow, 0, start, 0, value, kKeyRow, 0};
}
inline EventRow TempoAt(int32_t start, int32_t bpm) {
    return {kOtherRow, 0, start, 0, bpm, kTempoRow, 0};
}
inline EventRow Rest(int32_t start, int32_t length, int32_t staff = 1) {
    return {kOtherRow, staff, start, length, 0, kRestRow, 0};
}
// A note of listed track (loaded) or staff (rounded) `track`.
inline EventRow NoteOf(int32_t start, int32_t length, int32_t key, uint8_t legato = 0,
                       int32_t track = 1, int32_t channel = 1, int32_t velocity = 100) {
    return {channel, track, start, length, velocity, key, legato};
}

} // namespace korvel::test
