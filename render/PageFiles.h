// Saving staff pages as numbered picture files and as one PDF.
#pragma once

#include "pdf/PageFileNames.h"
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

using pdf::PageFileName;
using pdf::PagesWrittenNote;

// Writers of one picture. An existing file is replaced; a failed write throws PageFileError
// and leaves the old file, or none, but never part of a new one.
void WriteJpeg(const QImage& image, const std::string& path); // libjpeg, its default settings
void WriteBmp(const QImage& image, const std::string& path);
void WritePng(const QImage& image, const std::string& path); // 8-bit grey when all is grey

// The same for a page: rendered on a white 750 x 1060 picture first.
void SavePageJpeg(const PageImage& page, const std::string& path);
void SavePageBmp(const PageImage& page, const std::string& path);
void SavePagePng(const PageImage& page, const std::string& path);

// One SVG file of the page, 750 x 1060 pixels, its texts as outlines. Written directly
// (pdf::SvgPages) unless a text needs Qt's shaping and font fallback.
void SavePageSvg(const PageImage& page, const std::string& path);
// The SVG of the page through Qt's SVG writer, whatever the texts, in memory; nothing when it
// cannot be drawn.
std::optional<QByteArray> ShapedPageSvg(const PageImage& page);

// One vector PDF page of 750 x 1060 pixels at 96 dpi for each page, in the order given.
// Throws PageFileError when there is no page or the file cannot be written.
// Written directly (pdf::WritePdfFile) unless a text needs Qt's shaping and font fallback.
void WritePdf(const pdf::PageSequence& pages, const std::string& path);
inline void WritePdf(const std::vector<const PageImage*>& pages, const std::string& path) {
    WritePdf(pdf::SequenceOf(pages), path);
}
// The same through Qt's PDF writer, whatever the texts.
void WriteShapedPdf(const pdf::PageSequence& pages, const std::string& path);
inline void WriteShapedPdf(const std::vector<const PageImage*>& pages, const std::string& path) {
    WriteShapedPdf(pdf::SequenceOf(pages), path);
}

using pdf::PdfFileName;

// Writes each chosen page of book as PageFileName(name, page, extension), extension ".jpg",
// ".bmp", ".png" or ".svg", in the order given, replacing the set under name as a whole
// (pdf::WritePageFiles); beforePage(page, file) runs before each. A failure throws
// PageFileError naming the file: while writing, the set under name is then as it was; in the
// renames after, the message says which pages are in place. With threads above 1 the pictures
// (not SVG, whose writer keeps what pages share) are drawn and encoded on that many threads, the
// files the same.
void SavePageFiles(PageSource& source, const std::vector<int>& pages, const std::string& name,
                   const std::string& extension,
                   const std::function<void(int, const std::string&)>& beforePage = {},
                   int threads = 1);
inline void SavePageFiles(const StaffBook& book, const std::vector<int>& pages,
                          const std::string& name, const std::string& extension,
                          const std::function<void(int, const std::string&)>& beforePage = {},
                          int threads = 1) {
    BookPages source(book);
    SavePageFiles(source, pages, name, extension, beforePage, threads);
}

// The chosen pages as one PDF, in the order given.
void SavePdf(PageSource& source, const std::vector<int>& pages, const std::string& file);
inline void SaveBookPdf(const StaffBook& book, const std::vector<int>& pages,
                        const std::string& file) {
    BookPages source(book);
    SavePdf(source, pages, file);
}

} // namespace korvel
