// Meters, beats and bars in ticks: the arithmetic shared by loading and the passes after it.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

namespace korvel {

// Nearest integer, halves to the even neighbour.
inline int64_t Round(double x) {
    return static_cast<int64_t>(std::nearbyint(x));
}

// Nearest integer of num / den (den > 0), halves to the even neighbour, exactly.
constexpr int64_t RoundRatio(int64_t num, int64_t den) {
    int64_t q = num / den;
    int64_t r = num % den;
    if (r < 0) {
        q -= 1;
        r += den;
    }
    if (2 * r > den || (2 * r == den && q % 2 != 0)) q += 1;
    return q;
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

} // namespace korvel
