#include "render/PageFiles.h"

#include "render/FontRegistry.h"
#include "render/JpegErrors.h"

#include "pdf/SvgPages.h"
#include "render/PageRenderer.h"
#include "staff/PrintStaff.h"
#include "util/KUtils.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <map>
#include <mutex>
#include <png.h>
#include <thread>

namespace korvel {

namespace {

std::string Message(const char* what, const std::string& path, const QString& reason = {}) {
    std::string message = std::string(what) + " " + path;
    if (!reason.isEmpty()) message += ": " + reason.toStdString();
    return message;
}

// Written aside and renamed over the name, as every writer of the program writes: a failed
// write leaves no half file, and a symbolic link at the name is replaced, not written through.
void WriteWhole(const std::string& path, const QByteArray& bytes, FileSync sync = FileSync::Now) {
    const std::string reason = ReplaceFileWith(
        path,
        [&](std::ostream& out) {
            out.write(bytes.constData(), static_cast<std::streamsize>(bytes.size()));
        },
        sync);
    if (!reason.empty())
        throw PageFileError(Message("Cannot write file", path, QString::fromStdString(reason)));
}

// Compresses RGB rows into memory. Plain C data only between setjmp and longjmp, so the jump
// skips no destructor; returns false with errors->message filled on failure.
bool CompressJpeg(const unsigned char* pixels, int width, int height, int stride,
                  unsigned char** output, unsigned long* outputSize, JpegErrorManager* errors) {
    jpeg_compress_struct info;
    info.err = jpeg_std_error(&errors->base);
    errors->base.error_exit = OnJpegError;
    errors->message[0] = '\0';
    if (setjmp(errors->jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, output, outputSize);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        auto* row = const_cast<JSAMPROW>(pixels + std::size_t(info.next_scanline) * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

// Encoded in memory first: Qt's PNG writer leaks when libpng fails on a full disk, and its
// writers report a failed write as "Unknown error".
QByteArray EncodeWithQt(const QImage& image, const std::string& path, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format)) throw PageFileError(Message("Cannot write file", path));
    return bytes;
}

// The picture as 8-bit grey when every pixel is a grey (R = G = B), as drawn pages always
// are; a null image when some pixel has a colour.
QImage GreyOrNull(const QImage& image) {
    if (image.format() != QImage::Format_RGB32) return {};
    QImage grey(image.size(), QImage::Format_Grayscale8);
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        uchar* to = grey.scanLine(y);
        // No early way out, so the loop vectorises; a page is grey anyway.
        uint colour = 0;
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = from[x];
            const uint blue = pixel & 0xff;
            colour |= (((pixel >> 8) & 0xff) ^ blue) | (((pixel >> 16) & 0xff) ^ blue);
            to[x] = uchar(blue);
        }
        if (colour != 0) return {};
    }
    return grey;
}

// PNG bytes gathered in a malloc'ed buffer: plain C, so a longjmp out of libpng leaks nothing
// but what the caller frees.
struct PngBuffer {
    unsigned char* data = nullptr;
    size_t size = 0, capacity = 0;
    char message[200] = {};
};

void OnPngWrite(png_structp png, png_bytep bytes, png_size_t length) {
    auto* out = static_cast<PngBuffer*>(png_get_io_ptr(png));
    if (out->size + length > out->capacity) {
        size_t capacity = std::max(out->capacity * 2, out->size + length + 65536);
        auto* grown = static_cast<unsigned char*>(std::realloc(out->data, capacity));
        if (!grown) png_error(png, "out of memory");
        out->data = grown;
        out->capacity = capacity;
    }
    std::memcpy(out->data + out->size, bytes, length);
    out->size += length;
}

[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
    auto* out = static_cast<PngBuffer*>(png_get_error_ptr(png));
    std::snprintf(out->message, sizeof out->message, "%s", message);
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// An 8-bit grey PNG with the picture's resolution. Pages are long white runs and thin black
// strokes: with no row filter and zlib's fastest level they still pack to less than the
// colour file, and trying filters and harder levels was most of the time of a page.
bool CompressGreyPng(const QImage& grey, PngBuffer* out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, out, OnPngError, OnPngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, OnPngWrite, nullptr);
    png_set_IHDR(png, info, png_uint_32(grey.width()), png_uint_32(grey.height()), 8,
                 PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs(png, info, png_uint_32(grey.dotsPerMeterX()), png_uint_32(grey.dotsPerMeterY()),
                 PNG_RESOLUTION_METER);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    for (int y = 0; y < grey.height(); ++y)
        png_write_row(png, const_cast<png_bytep>(grey.constScanLine(y)));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

QByteArray EncodeGreyPng(const QImage& grey, const std::string& path) {
    PngBuffer out;
    const bool ok = CompressGreyPng(grey, &out);
    QByteArray bytes;
    if (ok) bytes = QByteArray(reinterpret_cast<const char*>(out.data), qsizetype(out.size));
    std::free(out.data);
    if (!ok) throw PageFileError(Message("Cannot write file", path, QString(out.message)));
    return bytes;
}

// The picture's file as bytes; `path` names it in a failure's message.
QByteArray EncodeJpeg(const QImage& image, const std::string& path) {
    if (image.isNull()) throw PageFileError(Message("No picture to write to", path));
    QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    unsigned char* output = nullptr;
    unsigned long outputSize = 0;
    JpegErrorManager errors;
    bool ok = CompressJpeg(rgb.constBits(), rgb.width(), rgb.height(), int(rgb.bytesPerLine()),
                           &output, &outputSize, &errors);
    QByteArray bytes;
    if (ok) bytes = QByteArray(reinterpret_cast<const char*>(output), qsizetype(outputSize));
    std::free(output); // jpeg_mem_dest's buffer is malloc'ed and left to the caller
    if (!ok) throw PageFileError(Message("Cannot write file", path, QString(errors.message)));
    return bytes;
}

QByteArray EncodePng(const QImage& image, const std::string& path) {
    QImage grey = GreyOrNull(image);
    if (grey.isNull()) return EncodeWithQt(image, path, "PNG");
    grey.setDotsPerMeterX(image.dotsPerMeterX());
    grey.setDotsPerMeterY(image.dotsPerMeterY());
    return EncodeGreyPng(grey, path);
}

using Encoder = QByteArray (*)(const QImage&, const std::string&);

QByteArray EncodeBmp(const QImage& image, const std::string& path) {
    return EncodeWithQt(image, path, "BMP");
}

// The picture formats' encoders, by extension; nothing for one that is not a picture.
Encoder EncoderOf(const std::string& extension) {
    if (extension == ".jpg") return EncodeJpeg;
    if (extension == ".bmp") return EncodeBmp;
    if (extension == ".png") return EncodePng;
    return nullptr;
}

} // namespace

void WriteJpeg(const QImage& image, const std::string& path) {
    WriteWhole(path, EncodeJpeg(image, path));
}

void WriteBmp(const QImage& image, const std::string& path) {
    WriteWhole(path, EncodeBmp(image, path));
}

void WritePng(const QImage& image, const std::string& path) {
    WriteWhole(path, EncodePng(image, path));
}

void SavePageJpeg(const PageImage& page, const std::string& path) {
    WriteJpeg(RenderPage(page), path);
}

void SavePageBmp(const PageImage& page, const std::string& path) {
    WriteBmp(RenderPage(page), path);
}

void SavePagePng(const PageImage& page, const std::string& path) {
    WritePng(RenderPage(page), path);
}

std::optional<QByteArray> ShapedPageSvg(const PageImage& page) {
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setTitle("Korvel page");
        svg.setResolution(int(kPageDpi));
        svg.setSize(QSize(kPageWidth, kPageHeight));
        svg.setViewBox(QRect(0, 0, kPageWidth, kPageHeight));
        QPainter painter;
        if (!painter.begin(&svg)) return std::nullopt;
        painter.fillRect(QRect(0, 0, kPageWidth, kPageHeight), Qt::white);
        PageTexts texts(&svg, true);
        DrawPage(painter, page, texts);
        if (!painter.end()) return std::nullopt;
    }
    return bytes;
}

namespace {

pdf::PageFonts PageFonts() {
    return {RegisteredMusicFontFile(), pdf::FindTextFont()};
}

void SavePageSvg(const PageImage& page, const std::string& path, pdf::SvgPages& pages,
                 FileSync sync) {
    // Written directly when no text needs Qt's shaping; the same picture, far sooner.
    if (auto error = pdf::WriteSvgFile(pages, page, path, sync)) {
        if (!error->empty()) throw PageFileError(*error);
        return;
    }
    // Drawn into memory first, as the other writers are, then written as one piece.
    const std::optional<QByteArray> bytes = ShapedPageSvg(page);
    if (!bytes) throw PageFileError(Message("Cannot write file", path));
    WriteWhole(path, *bytes, sync);
}

} // namespace

void SavePageSvg(const PageImage& page, const std::string& path) {
    pdf::SvgPages pages{PageFonts()};
    SavePageSvg(page, path, pages, FileSync::Now);
}

void WritePdf(const pdf::PageSequence& pages, const std::string& path) {
    if (pages.Count == 0) throw PageFileError(Message("No pages to write to", path));
    // Written directly when no text needs Qt's shaping; the same pages, far sooner.
    if (auto error = pdf::WritePdfFile(path, pages, PageFonts())) {
        if (!error->empty()) throw PageFileError(*error);
        return;
    }
    WriteShapedPdf(pages, path);
}

void WriteShapedPdf(const pdf::PageSequence& pages, const std::string& path) {
    if (pages.Count == 0) throw PageFileError(Message("No pages to write to", path));
    QByteArray bytes;
    {
        // In memory: the PDF writer does not look at what its device's writes return.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setCreator("Korvel");
        // At 96 dpi one PDF unit is one page pixel, so the page is drawn as on screen.
        writer.setResolution(int(kPageDpi));
        writer.setPageSize(QPageSize(QSizeF(kPageWidth, kPageHeight) / kPageDpi, QPageSize::Inch,
                                     "Korvel page", QPageSize::ExactMatch));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter;
        if (!painter.begin(&writer)) throw PageFileError(Message("Cannot write file", path));
        PageTexts texts(&writer);
        for (size_t i = 0; i < pages.Count; ++i) {
            if (i > 0) writer.newPage();
            if (const PageImage* page = pages.Page(i)) DrawPage(painter, *page, texts);
            pages.Done(i);
        }
        if (!painter.end()) throw PageFileError(Message("Cannot write file", path));
    }
    WriteWhole(path, bytes);
}

namespace {

// The writer of SVG files is made on the first SVG page: it reads the fonts. The set of pages
// is synced once, before its files are renamed into place.
void SavePageFile(const PageImage& page, const std::string& file, const std::string& extension,
                  std::optional<pdf::SvgPages>& svg) {
    constexpr FileSync kSet = FileSync::ByCaller;
    if (const Encoder encode = EncoderOf(extension))
        return WriteWhole(file, encode(RenderPage(page), file), kSet);
    if (extension == ".svg") {
        if (!svg) svg.emplace(PageFonts());
        return SavePageSvg(page, file, *svg, kSet);
    }
    throw PageFileError("Cannot write file " + file + ": no picture format " + extension);
}

// Pages drawn and encoded on several threads, a few ahead of the writer, which takes them in
// their order: the pages are independent, and each file comes out as one thread makes it.
class PageEncoder {
  public:
    PageEncoder(PageSource& source, const std::vector<int>& pages, const std::string& name,
                const std::string& extension, Encoder encode, int threads)
        : source_(source), pages_(pdf::EachOnce(pages)), name_(name), extension_(extension),
          encode_(encode), window_(size_t(2 * threads)), slots_(pages_.size()) {
        for (size_t i = 0; i < pages_.size(); ++i) index_[pages_[i]] = i;
        for (int t = 0; t < threads; ++t) workers_.emplace_back([this] { Work(); });
    }
    ~PageEncoder() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        room_.notify_all();
        for (std::thread& worker : workers_) worker.join();
    }
    PageEncoder(const PageEncoder&) = delete;
    PageEncoder& operator=(const PageEncoder&) = delete;

    // The bytes of page, once a thread has made them; throws what made them fail.
    QByteArray Take(int page) {
        const size_t i = index_.at(page);
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return slots_[i].Done; });
        Slot slot = std::move(slots_[i]);
        slots_[i] = Slot{true, {}, {}};
        taken_ = std::max(taken_, i + 1);
        lock.unlock();
        room_.notify_all();
        if (!slot.Error.empty()) throw PageFileError(slot.Error);
        return slot.Bytes;
    }

  private:
    struct Slot {
        bool Done = false;
        QByteArray Bytes;
        std::string Error;
    };

    void Work() {
        for (;;) {
            std::unique_lock lock(mutex_);
            room_.wait(lock,
                       [&] { return stop_ || next_ >= pages_.size() || next_ < taken_ + window_; });
            if (stop_ || next_ >= pages_.size()) return;
            const size_t i = next_++;
            Slot made{true, {}, {}};
            const std::string file = PageFileName(name_, pages_[i], extension_);
            // Pages are drawn one at a time, here in turn; rendered and encoded side by side.
            const PageImage* page = nullptr;
            try {
                page = &source_.Acquire(pages_[i]);
            } catch (const std::exception& e) {
                made.Error = "Cannot write file " + file + ": " + e.what();
            }
            lock.unlock();
            try {
                if (page) made.Bytes = encode_(RenderPage(*page), file);
            } catch (const PageFileError& e) {
                made.Error = e.what();
            } catch (const std::exception& e) {
                made.Error = "Cannot write file " + file + ": " + e.what();
            }
            lock.lock();
            if (page) source_.Release(pages_[i]);
            slots_[i] = std::move(made);
            lock.unlock();
            ready_.notify_all();
        }
    }

    PageSource& source_;
    const std::vector<int> pages_;
    const std::string name_, extension_;
    const Encoder encode_;
    const size_t window_; // pages made ahead of the writer, at most
    std::map<int, size_t> index_;
    std::vector<Slot> slots_;
    size_t next_ = 0, taken_ = 0;
    bool stop_ = false;
    std::mutex mutex_;
    std::condition_variable ready_, room_;
    std::vector<std::thread> workers_;
};

} // namespace

void SavePageFiles(PageSource& source, const std::vector<int>& pages, const std::string& name,
                   const std::string& extension,
                   const std::function<void(int, const std::string&)>& beforePage, int threads) {
    // Pictures on several threads; otherwise, and for SVG, a page after the other.
    const Encoder encode = EncoderOf(extension);
    std::optional<PageEncoder> encoder;
    if (threads > 1 && encode) encoder.emplace(source, pages, name, extension, encode, threads);
    std::optional<pdf::SvgPages> svg;
    const std::string error = pdf::WritePageFiles(
        pages, source.PageCount(), name, extension, [&](int page, const std::string& aside) {
            try {
                if (beforePage) beforePage(page, PageFileName(name, page, extension));
                if (encoder) {
                    WriteWhole(aside, encoder->Take(page), FileSync::ByCaller);
                } else {
                    const HeldPage image(source, page);
                    SavePageFile(*image, aside, extension, svg);
                }
            } catch (const PageFileError& e) {
                return std::string(e.what());
            }
            return std::string();
        });
    if (!error.empty()) throw PageFileError(error);
}

void SavePdf(PageSource& source, const std::vector<int>& pages, const std::string& file) {
    WritePdf(pdf::SequenceOf(source, pages), file);
}

} // namespace korvel
