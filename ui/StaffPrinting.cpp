/*
 * Turns chosen staff pages into print jobs or a PDF file. The page flags become a list of page
 * numbers, and one print loop fits each page to the sheet and draws it through a painter scaled to
 * that place. The PDF path sets up a printer of its own, sends it through the same loop and puts
 * the result in place only after the loop has returned. Failures to begin, turn a sheet, end or
 * write the file leave as PrintError.
 */
#include "ui/StaffPrinting.h"

#include "render/PageFiles.h"
#include "render/PageRenderer.h"

#include "util/KUtils.h"

#include <QFile>
#include <QPainter>
#include <QPrinter>

#include <algorithm>

namespace korvel {

std::vector<int> ChosenPages(const std::vector<unsigned char>& flags, int count) {
    std::vector<int> pages;
    // Flags beyond count are ignored, and a count larger than the vector stops at its end; zero or
    // less gives no pages.
    const int known = std::min(count, static_cast<int>(flags.size()));
    for (int i = 1; i <= known; ++i)
        if (flags[static_cast<size_t>(i - 1)] != 0) pages.push_back(i);
    return pages;
}

const char* PictureExtension(PictureFormat format) {
    switch (format) {
    case PictureFormat::Jpeg:
        return ".jpg";
    case PictureFormat::Bmp:
        return ".bmp";
    case PictureFormat::Png:
        return ".png";
    case PictureFormat::Pdf:
        return ".pdf";
    }
    // Reached only by a value outside the enumerators, such as one cast from a filter index of 0.
    return ".jpg";
}

// For a 2000 x 2120 area the scales are 2.67 and 2; the smaller gives a 1500 x 2120 page with 250
// left free on either side. An area without width or height gives an empty rectangle.
QRectF PageTarget(const QSizeF& printable) {
    if (printable.width() <= 0 || printable.height() <= 0) return {};
    const double scale = std::min(printable.width() / kPageWidth, printable.height() / kPageHeight);
    const QSizeF size(kPageWidth * scale, kPageHeight * scale);
    return QRectF(QPointF((printable.width() - size.width()) / 2, 0), size);
}

void DrawPageScaled(QPainter& painter, const PageImage& page, const QRectF& target) {
    PageTexts texts(painter.device());
    DrawPageScaled(painter, page, target, texts);
}

void DrawPageScaled(QPainter& painter, const PageImage& page, const QRectF& target,
                    PageTexts& texts) {
    painter.save();
    // Moved before scaling, so the target's corner is not itself multiplied by the scale.
    painter.translate(target.topLeft());
    painter.scale(target.width() / kPageWidth, target.height() / kPageHeight);
    DrawPage(painter, page, texts);
    painter.restore();
}

std::vector<QRectF> PrintPages(QPrinter& printer, const StaffBook& book,
                               const std::vector<int>& pages,
                               const std::function<void(int)>& beforePage) {
    std::vector<QRectF> targets;
    if (pages.empty()) return targets;
    const std::string printerName = printer.outputFormat() == QPrinter::PdfFormat
                                        ? printer.outputFileName().toStdString()
                                        : printer.printerName().toStdString();
    QPainter painter;
    if (!painter.begin(&printer)) throw PrintError("Cannot start printing on " + printerName);
    // The painter's origin is the printable area's top-left corner, or the paper's when the
    // printer prints the full page.
    const QRectF area = printer.pageRect(QPrinter::DevicePixel);
    const QPointF origin = printer.fullPage() ? area.topLeft() : QPointF(0, 0);
    PageTexts texts(&printer);
    bool first = true;
    for (int page : pages) {
        if (beforePage) beforePage(page);
        // Beginning the painter already opened the first sheet: pages 3 and 5 need one newPage,
        // before 5.
        if (!first && !printer.newPage()) {
            printer.abort();
            painter.end();
            throw PrintError("Cannot start a new sheet on " + printerName);
        }
        first = false;
        const QRectF target = PageTarget(area.size());
        DrawPageScaled(painter, StaffPage(book, page), target.translated(origin), texts);
        // Kept without the origin, which only the drawing needs.
        targets.push_back(target);
    }
    if (!painter.end()) throw PrintError("Cannot finish printing on " + printerName);
    return targets;
}

QPageSize LocalePageSize(const QLocale& locale) {
    return QPageSize(locale.measurementSystem() == QLocale::ImperialUSSystem ? QPageSize::Letter
                                                                             : QPageSize::A4);
}

void PrintPagesToPdf(const StaffBook& book, const std::vector<int>& pages, const std::string& file,
                     const QString& title, const std::function<void(int)>& beforePage) {
    AsideFile aside(file);
    if (aside.Fd() < 0) throw PrintError("Cannot write " + file + ": " + aside.Error());
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QFile::decodeName(QByteArray::fromStdString(aside.Path())));
        // Set before PrintPages, which begins the painter and measures the printable area.
        printer.setPageSize(LocalePageSize());
        printer.setDocName(title);
        PrintPages(printer, book, pages, beforePage);
    } // the printer has closed the file
    // An exception from PrintPages skips this, so a failed job is never committed.
    if (const std::string reason = aside.Commit(); !reason.empty())
        throw PrintError("Cannot write " + file + ": " + reason);
}

} // namespace korvel
