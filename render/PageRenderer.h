// Replaying page images onto Qt paint devices: the staff window's picture, images, PDF pages.
#pragma once

#include "staff/PageImage.h"

#include <QFont>
#include <QGlyphRun>
#include <QImage>

#include <map>
#include <memory>
#include <string>
#include <vector>

class QPainter;
class QPaintDevice;

namespace korvel {

// The resolution every pixel figure of a page assumes.
inline constexpr double kPageDpi = 96.0;

// The face named by a text operation, sized so that its em is size * 96 / 72 units of the
// device's coordinate system (26.67 units at 20 points), whatever the device's resolution.
// "Arial" finds Liberation Sans, its metric twin, when Arial itself is not installed.
QFont PageFont(const std::string& face, int size, const QPaintDevice* device);

// The fonts and shaped texts of page replays onto one device. Pages repeat a few styles and
// a few hundred short texts thousands of times, so each style's font is resolved once and
// each text shaped once; later draws replay the glyph run. Keep one for the pages of one
// painter; fonts registered or removed after it was made are not seen.
class PageTexts {
  public:
    // With outlines, texts are filled as the glyphs' paths: a vector file then shows them
    // without the fonts.
    explicit PageTexts(const QPaintDevice* device, bool outlines = false)
        : device_(device), outlines_(outlines) {}
    PageTexts(const PageTexts&) = delete;
    PageTexts& operator=(const PageTexts&) = delete;

    // Looks up the styles of the page about to be drawn.
    void BeginPage(const PageImage& page);
    // Draws the text operation op of the page last begun.
    void Draw(QPainter& painter, const PageImage& page, const TextRef& op);

  private:
    // A text of one style, and once drawn as runs, its glyph runs with the baseline at y = 0.
    // Text that line layout would treat otherwise than a single drawText (control characters,
    // right-to-left scripts) is never drawn as runs.
    struct Shaped {
        QString text;
        bool asRuns = false;
        bool shaped = false;
        std::vector<QGlyphRun> runs;
    };
    struct Style {
        TextStyle key;
        QFont font;
        double ascent = 0;
        std::map<std::string, Shaped, std::less<>> texts;
    };
    Style& StyleOf(const TextStyle& style);
    void Shape(const Style& style, Shaped& text) const;

    const QPaintDevice* device_;
    bool outlines_;
    std::vector<std::unique_ptr<Style>> styles_;
    std::vector<Style*> pageStyles_; // the page's style i is *pageStyles_[i]
};

// Draws every operation of the page in order, black, with the page's (0, 0) at the painter's
// origin. Text goes by its cell's top-left corner: the baseline is at top + the font's ascent.
void DrawPage(QPainter& painter, const PageImage& page);
// The same with the fonts and texts of earlier pages on the painter's device.
void DrawPage(QPainter& painter, const PageImage& page, PageTexts& texts);

// A 750 x 1060 picture, white first, with the page drawn on it.
QImage RenderPage(const PageImage& page);
// The same drawn at a scale, from the page's operations: sharp at any size, and at 1 the
// picture above.
QImage RenderPage(const PageImage& page, double scale);

} // namespace korvel
