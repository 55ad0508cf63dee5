// Meters, beats and bars in ticks, shared by loading and the passes after it.
#pragma once

#include "midi/MidiFile.h"

#include <cmath>
#include <cstdint>
#include <optional>

namespace korvel {

// Nearest integer, halves to the even neighbour.
inline int64_t Round(double x) {
    return static_cast<int64_t>(std::nearbyint(x));
}

// Quarters per beat of a denominator; 1 for any denominator not listed.
inline double BeatFactor(int64_t denominator) {
    switch (denominator) {
    case 1:
        return 4;
    case 2:
        return 2;
    case 4:
        return 1;
    case 8:
        return 0.5;
    case 16:
        return 0.25;
    case 32:
        return 0.125;
    default:
        return 1;
    }
}

struct Meter {
    int32_t Numerator = 4;
    int32_t Denominator = 4;
    friend bool operator==(const Meter&, const Meter&) = default;
};

inline int64_t BeatTicks(int32_t ticksPerQuarter, const Meter& m) {
    return Round(ticksPerQuarter * BeatFactor(m.Denominator));
}

inline int64_t BarTicks(int32_t ticksPerQuarter, const Meter& m) {
    return Round(ticksPerQuarter * BeatFactor(m.Denominator) * m.Numerator);
}

inline bool IsTimeSignature(const TMidiEvent& e) {
    return e.status == 0xFF && e.data1 == 0x58;
}

// The meter of a time-signature event, or nothing when it cannot be one: a numerator of 0,
// a denominator beyond 2^30, or a beat or bar that rounds to no ticks would stop every bar
// line. Missing payload bytes read as 0.
inline std::optional<Meter> MeterOf(const TMidiEvent& e, int32_t ticksPerQuarter) {
    Meter m{PayloadByte(e.str, 0), 0};
    const int32_t power = PayloadByte(e.str, 1);
    if (m.Numerator == 0 || power > 30) return std::nullopt;
    m.Denominator = int32_t{1} << power;
    if (BeatTicks(ticksPerQuarter, m) <= 0 || BarTicks(ticksPerQuarter, m) <= 0)
        return std::nullopt;
    return m;
}

} // namespace korvel
