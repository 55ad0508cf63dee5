// The length of a written note, rest or stretch of a bar: exact for plain, dotted and tuplet
// values alike, so that sums and comparisons never drift.
#pragma once

#include <compare>
#include <cstdint>
#include <numeric>

namespace korvel {

// A length in units of 1/192 of a whole note, the finest unit in which both the binary values
// and the triplets are whole numbers: a 64th is 3, a quarter 48, a triplet sixteenth 8 and a
// triplet eighth 16.
class WrittenDuration {
  public:
    static constexpr int64_t kUnitsPerWhole = 192;

    constexpr WrittenDuration() = default;
    static constexpr WrittenDuration OfUnits(int64_t units) { return WrittenDuration(units); }

    constexpr int64_t Units() const { return units_; }
    constexpr bool IsZero() const { return units_ == 0; }

    constexpr WrittenDuration& operator+=(WrittenDuration d) {
        units_ += d.units_;
        return *this;
    }
    constexpr WrittenDuration& operator-=(WrittenDuration d) {
        units_ -= d.units_;
        return *this;
    }
    friend constexpr WrittenDuration operator+(WrittenDuration a, WrittenDuration b) {
        return a += b;
    }
    friend constexpr WrittenDuration operator-(WrittenDuration a, WrittenDuration b) {
        return a -= b;
    }
    friend constexpr WrittenDuration operator*(WrittenDuration d, int64_t n) {
        return WrittenDuration(d.units_ * n);
    }
    friend constexpr WrittenDuration operator*(int64_t n, WrittenDuration d) { return d * n; }
    // How many whole lengths d fit in a, rounded toward zero; d must not be zero.
    friend constexpr int64_t operator/(WrittenDuration a, WrittenDuration d) {
        return a.units_ / d.units_;
    }
    // What is left of a after the whole lengths d; d must not be zero.
    friend constexpr WrittenDuration operator%(WrittenDuration a, WrittenDuration d) {
        return WrittenDuration(a.units_ % d.units_);
    }
    friend constexpr auto operator<=>(WrittenDuration, WrittenDuration) = default;

    // The longest length that both are whole multiples of (zero for two zeros).
    friend constexpr WrittenDuration Gcd(WrittenDuration a, WrittenDuration b) {
        return WrittenDuration(std::gcd(a.units_, b.units_));
    }
    friend constexpr WrittenDuration Abs(WrittenDuration d) {
        return WrittenDuration(d.units_ < 0 ? -d.units_ : d.units_);
    }

  private:
    explicit constexpr WrittenDuration(int64_t units) : units_(units) {}
    int64_t units_ = 0;
};

} // namespace korvel
