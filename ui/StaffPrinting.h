// The loops of saving and printing staff pages, apart from the staff window's controls.
#pragma once

#include "render/PageRenderer.h"
#include "staff/PrintStaff.h"

#include <QLocale>
#include <QPageSize>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

class QPainter;
class QPrinter;

namespace korvel {

// The page numbers whose flag is set, in order: flags[i - 1] tells page i, i = 1 .. count.
std::vector<int> ChosenPages(const std::vector<unsigned char>& flags, int count);

// The save dialog's filters, in their order: filter index 1 is JPEG.
enum class PictureFormat { Jpeg = 1, Bmp = 2, Png = 3, Pdf = 4 };
const char* PictureExtension(PictureFormat format); // ".jpg", ".bmp", ".png", ".pdf"

// Every failure to print; the message names the printer.
class PrintError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Where a 750 x 1060 page goes in a printable area of the given size: as large as fits with
// its proportions kept, at the top, centred across.
QRectF PageTarget(const QSizeF& printable);

// Draws a page scaled into target (in the painter's coordinates) instead of one to one.
void DrawPageScaled(QPainter& painter, const PageImage& page, const QRectF& target);
// The same with the fonts and texts of the painter's earlier pages.
void DrawPageScaled(QPainter& painter, const PageImage& page, const QRectF& target,
                    PageTexts& texts);

// Prints the chosen pages on printer, one sheet each, in the order given, each scaled to the
// sheet's printable area (PageTarget); beforePage(page) runs before each. Returns the
// rectangles the pages went into, in the printer's device pixels measured from the top-left
// of the printable area. Throws PrintError when the printer cannot begin, turn a sheet or end.
std::vector<QRectF> PrintPages(QPrinter& printer, const StaffBook& book,
                               const std::vector<int>& pages,
                               const std::function<void(int)>& beforePage = {});

// The paper of the locale: Letter where the US measures are the default, A4 elsewhere.
QPageSize LocalePageSize(const QLocale& locale = QLocale());

// Prints the chosen pages into a PDF file on the locale's paper, as PrintPages prints them on
// a printer; the file is written aside and renamed over file once whole. Throws PrintError.
void PrintPagesToPdf(const StaffBook& book, const std::vector<int>& pages, const std::string& file,
                     const QString& title, const std::function<void(int)>& beforePage = {});

} // namespace korvel
