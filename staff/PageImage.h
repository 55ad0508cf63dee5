// A staff page as a display list: the drawing operations of one 750 x 1060 page, in order.
#pragma once

#include <string>
#include <vector>

namespace korvel {

inline constexpr int kPageWidth = 750;
inline constexpr int kPageHeight = 1060;

// Text is placed by the top-left corner of its cell, as the music font's metrics assume.
struct TextOp {
    int X = 0, Y = 0;
    std::string Font; // "Korvel" or "Arial"
    int Size = 0;     // points
    int Charset = 1;  // 1 default, 238 Central European
    std::string Text; // as drawn; may be empty
};

struct LineOp {
    int X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    int Width = 1;
};

struct BezierOp {
    int X0 = 0, Y0 = 0, X1 = 0, Y1 = 0, X2 = 0, Y2 = 0, X3 = 0, Y3 = 0;
    int Width = 1;
};

struct DrawOp {
    enum class Kind { Text, Line, Bezier } Kind = Kind::Text;
    TextOp Text;
    LineOp Line;
    BezierOp Bezier;
};

class PageImage {
  public:
    void DrawText(int x, int y, const std::string& font, int size, int charset,
                  const std::string& text) {
        DrawOp op;
        op.Kind = DrawOp::Kind::Text;
        op.Text = {x, y, font, size, charset, text};
        ops_.push_back(std::move(op));
    }
    void DrawLine(int x1, int y1, int x2, int y2, int width) {
        DrawOp op;
        op.Kind = DrawOp::Kind::Line;
        op.Line = {x1, y1, x2, y2, width};
        ops_.push_back(std::move(op));
    }
    void DrawBezier(int x0, int y0, int x1, int y1, int x2, int y2, int x3, int y3, int width) {
        DrawOp op;
        op.Kind = DrawOp::Kind::Bezier;
        op.Bezier = {x0, y0, x1, y1, x2, y2, x3, y3, width};
        ops_.push_back(std::move(op));
    }
    const std::vector<DrawOp>& Ops() const { return ops_; }

  private:
    std::vector<DrawOp> ops_;
};

} // namespace korvel
