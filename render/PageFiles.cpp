#include "render/PageFiles.h"

#include "render/JpegErrors.h"

#include "render/PageRenderer.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

namespace korvel {

namespace {

std::string Message(const char* what, const std::string& path, const QString& reason = {}) {
    std::string message = std::string(what) + " " + path;
    if (!reason.isEmpty()) message += ": " + reason.toStdString();
    return message;
}

// Writes through a temporary file beside the target, renamed over it only when every byte
// is out, so a failed write never leaves a half file.
class AtomicFile {
  public:
    explicit AtomicFile(const std::string& path)
        : path_(path), file_(QString::fromStdString(path)) {
        if (!file_.open(QIODevice::WriteOnly))
            throw PageFileError(Message("Cannot create file", path_, file_.errorString()));
    }
    QIODevice& Device() { return file_; }
    void Write(const QByteArray& bytes) {
        if (file_.write(bytes) != bytes.size())
            throw PageFileError(Message("Cannot write file", path_, file_.errorString()));
    }
    void Commit() {
        if (!file_.commit())
            throw PageFileError(Message("Cannot write file", path_, file_.errorString()));
    }

  private:
    std::string path_;
    QSaveFile file_; // discards its temporary file when destroyed uncommitted
};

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

void WriteWithQt(const QImage& image, const std::string& path, const char* format) {
    AtomicFile file(path);
    if (!image.save(&file.Device(), format))
        throw PageFileError(Message("Cannot write file", path, file.Device().errorString()));
    file.Commit();
}

} // namespace

std::string PageFileName(const std::string& name, int page, const std::string& extension) {
    std::string base = name;
    if (!extension.empty() && base.size() >= extension.size() &&
        base.compare(base.size() - extension.size(), extension.size(), extension) == 0)
        base.erase(base.size() - extension.size());
    return base + std::to_string(page) + extension;
}

void WriteJpeg(const QImage& image, const std::string& path) {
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
    AtomicFile file(path);
    file.Write(bytes);
    file.Commit();
}

void WriteBmp(const QImage& image, const std::string& path) {
    WriteWithQt(image, path, "BMP");
}

void WritePng(const QImage& image, const std::string& path) {
    WriteWithQt(image, path, "PNG");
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

void WritePdf(const std::vector<const PageImage*>& pages, const std::string& path) {
    if (pages.empty()) throw PageFileError(Message("No pages to write to", path));
    AtomicFile file(path);
    {
        QPdfWriter writer(&file.Device());
        writer.setCreator("Korvel");
        // At 96 dpi one PDF unit is one page pixel, so the page is drawn as on screen.
        writer.setResolution(int(kPageDpi));
        writer.setPageSize(QPageSize(QSizeF(kPageWidth, kPageHeight) / kPageDpi, QPageSize::Inch,
                                     "Korvel page", QPageSize::ExactMatch));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter;
        if (!painter.begin(&writer)) throw PageFileError(Message("Cannot write file", path));
        PageTexts texts(&writer);
        bool first = true;
        for (const PageImage* page : pages) {
            if (!first) writer.newPage();
            first = false;
            if (page) DrawPage(painter, *page, texts);
        }
        if (!painter.end()) throw PageFileError(Message("Cannot write file", path));
    }
    file.Commit();
}

} // namespace korvel
