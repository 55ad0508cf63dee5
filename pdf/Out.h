// The text of a page file, built piece by piece with numbers written as every page file
// writes them. Given a file's stream, it goes there in pieces, so no file is held whole.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace korvel::pdf {

class Out {
  public:
    Out() = default;
    explicit Out(std::ostream& sink) : sink_(&sink) {}
    Out(const Out&) = delete;
    Out& operator=(const Out&) = delete;

    Out& operator<<(std::string_view text) {
        text_.append(text);
        return Grown();
    }
    Out& operator<<(char c) {
        text_ += c;
        return Grown();
    }
    Out& operator<<(int64_t n) {
        char buffer[24];
        text_.append(buffer, size_t(std::to_chars(buffer, buffer + sizeof buffer, n).ptr - buffer));
        return Grown();
    }
    Out& operator<<(int n) { return *this << int64_t(n); }
    Out& operator<<(size_t n) { return *this << int64_t(n); }
    Out& operator<<(double v) {
        // Page figures are sixty-fourths of a pixel and widths thousandths: six places do.
        const double rounded = std::round(v * 1e6) / 1e6;
        char buffer[48];
        const auto end =
            std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::fixed);
        text_.append(buffer, size_t(end.ptr - buffer));
        return Grown();
    }

    // Every byte so far, sent or not.
    size_t Size() const { return sent_ + text_.size(); }
    // What is not sent yet: all of it without a stream.
    std::string& Text() { return text_; }
    void Flush() {
        if (!sink_) return;
        sink_->write(text_.data(), std::streamsize(text_.size()));
        sent_ += text_.size();
        text_.clear();
    }

  private:
    static constexpr size_t kPiece = 1 << 16;
    Out& Grown() {
        if (sink_ && text_.size() >= kPiece) Flush();
        return *this;
    }

    std::ostream* sink_ = nullptr;
    std::string text_;
    size_t sent_ = 0;
};

} // namespace korvel::pdf
