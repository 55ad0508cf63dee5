// Replaying page images onto Qt paint devices: the staff window's picture, images, PDF pages.
#pragma once

#include "staff/PageImage.h"

#include <QFont>
#include <QImage>

class QPainter;
class QPaintDevice;

namespace korvel {

// The resolution every pixel figure of a page assumes.
inline constexpr double kPageDpi = 96.0;

// The face named by a text operation, sized so that its em is size * 96 / 72 units of the
// device's coordinate system (26.67 units at 20 points), whatever the device's resolution.
// "Arial" finds Liberation Sans, its metric twin, when Arial itself is not installed.
QFont PageFont(const std::string& face, int size, const QPaintDevice* device);

// Draws every operation of the page in order, black, with the page's (0, 0) at the painter's
// origin. Text goes by its cell's top-left corner: the baseline is at top + the font's ascent.
void DrawPage(QPainter& painter, const PageImage& page);

// A 750 x 1060 picture, white first, with the page drawn on it.
QImage RenderPage(const PageImage& page);

} // namespace korvel
