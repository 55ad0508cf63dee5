// Bounded reading of a byte buffer: every read checks the bytes left and gives
// nothing when they are not there, so no caller can run past the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace korvel {

class ByteCursor {
  public:
    ByteCursor(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}

    size_t Left() const { return static_cast<size_t>(end_ - p_); }
    const uint8_t* Here() const { return p_; }
    void Skip(size_t n) { p_ += n <= Left() ? n : Left(); }

    std::optional<uint8_t> Peek() const {
        if (p_ == end_) return std::nullopt;
        return *p_;
    }

    std::optional<uint8_t> Byte() {
        if (p_ == end_) return std::nullopt;
        return *p_++;
    }

    // A variable-length quantity of at most four bytes; a longer one is refused.
    std::optional<uint32_t> VarLen() {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            auto b = Byte();
            if (!b) return std::nullopt;
            value = value << 7 | (*b & 0x7Fu);
            if (!(*b & 0x80)) return value;
        }
        return std::nullopt;
    }

    // The next n bytes, in place.
    std::optional<std::span<const uint8_t>> Bytes(size_t n) {
        if (n > Left()) return std::nullopt;
        std::span<const uint8_t> s(p_, n);
        p_ += n;
        return s;
    }

  private:
    const uint8_t* p_;
    const uint8_t* end_;
};

} // namespace korvel
