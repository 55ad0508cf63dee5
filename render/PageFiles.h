// Saving staff pages as numbered picture files and as one PDF.
#pragma once

#include "pdf/PdfDocument.h"
#include "staff/PageImage.h"

#include <QByteArray>
#include <QImage>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvel {

struct StaffBook;

// Every failure to write a page file; the message names the file.
class PageFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The file of page i when saving under name with the given extension (".jpg", ".bmp"): the
// extension is taken off name when name ends in it exactly (same case), then i and the
// extension follow. ("song.jpg", 2, ".jpg") -> "song2.jpg"; "song.JPG" -> "song.JPG2.jpg".
std::string PageFileName(const std::string& name, int page, const std::string& extension);

// What a set of page files that stopped at a failure holds, to follow the failure's message:
// " (no page was written)", " (written: pages 1-2; not written: pages 3, 5)".
std::string PagesWrittenNote(const std::vector<int>& written, const std::vector<int>& notWritten);

// Writers of one picture. An existing file is replaced; a failed write throws PageFileError
// and leaves the old file, or none, but never part of a new one.
void WriteJpeg(const QImage& image, const std::string& path); // libjpeg, its default settings
void WriteBmp(const QImage& image, const std::string& path);
void WritePng(const QImage& image, const std::string& path); // 8-bit grey when all is grey

// The same for a page: rendered on a white 750 x 1060 picture first.
void SavePageJpeg(const PageImage& page, const std::string& path);
void SavePageBmp(const PageImage& page, const std::string& path);
void SavePagePng(const PageImage& page, const std::string& path);

// One SVG file of the page, 750 x 1060 pixels, its texts as outlines.
void SavePageSvg(const PageImage& page, const std::string& path);
// The same SVG in memory; nothing when it cannot be drawn.
std::optional<QByteArray> PageSvg(const PageImage& page);

// One vector PDF page of 750 x 1060 pixels at 96 dpi for each page, in the order given.
// Throws PageFileError when there is no page or the file cannot be written.
// Written directly (pdf::PdfOfPages) unless a text needs Qt's shaping and font fallback.
void WritePdf(const std::vector<const PageImage*>& pages, const std::string& path);
// The same through Qt's PDF writer, whatever the texts.
void WriteShapedPdf(const std::vector<const PageImage*>& pages, const std::string& path);

using pdf::PdfFileName;

// Writes each chosen page of book as PageFileName(name, page, extension), extension ".jpg",
// ".bmp", ".png" or ".svg", in the order given; beforePage(page, file) runs before each. The
// first failure throws PageFileError naming the file and which pages were written; the later
// pages are not.
void SavePageFiles(const StaffBook& book, const std::vector<int>& pages, const std::string& name,
                   const std::string& extension,
                   const std::function<void(int, const std::string&)>& beforePage = {});

// The chosen pages of book as one PDF, in the order given.
void SaveBookPdf(const StaffBook& book, const std::vector<int>& pages, const std::string& file);

} // namespace korvel
