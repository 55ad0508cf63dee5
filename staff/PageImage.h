// A staff page as a display list: the drawing operations of one 750 x 1060 page, in order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvel {

inline constexpr int kPageWidth = 750;
inline constexpr int kPageHeight = 1060;

// A face, size and charset that text is drawn in. A page holds a handful, so its text
// operations name them by index.
struct TextStyle {
    std::string Font; // "Korvel" or "Arial"
    int Size = 0;     // points
    int Charset = 1;  // 1 default, 238 Central European
    friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// Text is placed by the top-left corner of its cell, as the music font's metrics assume.
// The characters live in the page's text store; Style indexes the page's styles.
struct TextRef {
    int X, Y;
    uint32_t Style;
    uint32_t Offset, Length;
};

struct LineOp {
    int X1, Y1, X2, Y2;
    int Width;
};

struct BezierOp {
    int X0, Y0, X1, Y1, X2, Y2, X3, Y3;
    int Width;
};

// Pages of a large song hold hundreds of thousands of these, so one is 40 bytes.
struct DrawOp {
    enum class Kind : uint8_t { Text, Line, Bezier } Kind = Kind::Text;
    union {
        TextRef Text;
        LineOp Line;
        BezierOp Bezier;
    };
    DrawOp() : Text{} {}
};

// A text operation with its style and characters looked up.
struct TextOp {
    int X = 0, Y = 0;
    std::string_view Font;
    int Size = 0;
    int Charset = 1;
    std::string_view Text; // as drawn; may be empty
};

class PageImage {
  public:
    void DrawText(int x, int y, std::string_view font, int size, int charset,
                  std::string_view text) {
        DrawOp op;
        op.Kind = DrawOp::Kind::Text;
        op.Text = {x, y, StyleIndex(font, size, charset), uint32_t(texts_.size()),
                   uint32_t(text.size())};
        texts_.append(text);
        ops_.push_back(op);
    }
    void DrawLine(int x1, int y1, int x2, int y2, int width) {
        DrawOp op;
        op.Kind = DrawOp::Kind::Line;
        op.Line = {x1, y1, x2, y2, width};
        ops_.push_back(op);
    }
    void DrawBezier(int x0, int y0, int x1, int y1, int x2, int y2, int x3, int y3, int width) {
        DrawOp op;
        op.Kind = DrawOp::Kind::Bezier;
        op.Bezier = {x0, y0, x1, y1, x2, y2, x3, y3, width};
        ops_.push_back(op);
    }
    // Gives back what the growing lists reserved beyond their contents, once a page is done.
    void Finish() {
        ops_.shrink_to_fit();
        texts_.shrink_to_fit();
    }

    const std::vector<DrawOp>& Ops() const { return ops_; }
    const std::vector<TextStyle>& Styles() const { return styles_; }
    std::string_view TextOf(const TextRef& text) const {
        return std::string_view(texts_).substr(text.Offset, text.Length);
    }
    // The text operation op, which must be of Kind::Text, in full.
    TextOp TextAt(const DrawOp& op) const {
        const TextStyle& style = styles_[op.Text.Style];
        return {op.Text.X, op.Text.Y, style.Font, style.Size, style.Charset, TextOf(op.Text)};
    }

  private:
    uint32_t StyleIndex(std::string_view font, int size, int charset) {
        // Text comes in runs of one style: the last one is nearly always the one asked for.
        for (size_t i = styles_.size(); i-- > 0;) {
            const TextStyle& s = styles_[i];
            if (s.Size == size && s.Charset == charset && s.Font == font) return uint32_t(i);
        }
        styles_.push_back({std::string(font), size, charset});
        return uint32_t(styles_.size() - 1);
    }

    std::vector<DrawOp> ops_;
    std::vector<TextStyle> styles_;
    std::string texts_;
};

} // namespace korvel
