// Drawing onto a page image with a font in force, as a canvas does.
#pragma once

#include "staff/PageImage.h"
#include "staff/StaffGlyphs.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

namespace korvel {

// Positions are worked out wide; a pathological bar may reach past int32 before it lands.
inline int Px(int64_t v) {
    return static_cast<int>(
        std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

class StaffCanvas {
  public:
    explicit StaffCanvas(PageImage& page) : page_(&page) {}

    void SetFont(const char* face, int size, int charset) {
        face_ = face;
        size_ = size;
        charset_ = charset;
    }
    void MusicFont(int size = kMusicSize) { SetFont(kMusicFont, size, kMusicCharset); }
    void TextFont(int size) { SetFont(kTextFont, size, kTextCharset); }

    void Text(int64_t x, int64_t y, const std::string& text) {
        page_->DrawText(Px(x), Px(y), face_, size_, charset_, text);
    }
    void Line(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int width = 1) {
        page_->DrawLine(Px(x1), Px(y1), Px(x2), Px(y2), width);
    }
    void Bezier(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t x3,
                int64_t y3) {
        page_->DrawBezier(Px(x0), Px(y0), Px(x1), Px(y1), Px(x2), Px(y2), Px(x3), Px(y3), 1);
    }

  private:
    PageImage* page_;
    std::string face_ = kMusicFont;
    int size_ = kMusicSize;
    int charset_ = kMusicCharset;
};

} // namespace korvel
