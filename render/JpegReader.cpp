#include "render/JpegReader.h"

#include "render/JpegErrors.h"

#include <QFile>

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

namespace korvel {

namespace {

// libjpeg's own working memory (progressive pictures keep every coefficient) stays below
// this, so an allowed size cannot ask for gigabytes through the back door.
constexpr long kMaxJpegWorkBytes = 512L * 1024 * 1024;

// libjpeg only warns about corrupt data and pads a file cut short with grey; such a picture
// is refused rather than shown half drawn. Trace messages are dropped, nothing goes to stderr.
void OnJpegMessage(j_common_ptr info, int level) {
    if (level < 0) OnJpegError(info);
}

bool SizeAllowed(JDIMENSION width, JDIMENSION height) {
    return width <= JDIMENSION(kMaxJpegSide) && height <= JDIMENSION(kMaxJpegSide) &&
           static_cast<long long>(width) * height <= kMaxJpegPixels;
}

// Decodes into *image. Plain C data only between setjmp and longjmp, so the jump skips no
// destructor; returns false with errors->message filled on failure.
bool DecodeJpeg(const unsigned char* data, unsigned long size, QImage* image,
                JpegErrorManager* errors) {
    jpeg_decompress_struct info;
    info.err = jpeg_std_error(&errors->base);
    errors->base.error_exit = OnJpegError;
    errors->base.emit_message = OnJpegMessage;
    errors->message[0] = '\0';
    if (setjmp(errors->jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    info.mem->max_memory_to_use = kMaxJpegWorkBytes;
    jpeg_mem_src(&info, data, size);
    jpeg_read_header(&info, TRUE);
    if (!SizeAllowed(info.image_width, info.image_height)) {
        std::snprintf(errors->message, sizeof errors->message,
                      "picture of %u x %u pixels is too large", info.image_width,
                      info.image_height);
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    *image = QImage(int(info.output_width), int(info.output_height), QImage::Format_RGB888);
    if (image->isNull()) {
        std::snprintf(errors->message, sizeof errors->message, "out of memory");
        jpeg_destroy_decompress(&info);
        return false;
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image->scanLine(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

QImage Fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return {};
}

} // namespace

QImage ReadJpegBytes(const QByteArray& bytes, std::string* error) {
    QImage image;
    JpegErrorManager errors;
    if (!DecodeJpeg(reinterpret_cast<const unsigned char*>(bytes.constData()),
                    static_cast<unsigned long>(bytes.size()), &image, &errors))
        return Fail(error, errors.message);
    return image;
}

QImage ReadJpeg(const std::string& path, std::string* error) {
    const std::string what = "Cannot read picture " + path + ": ";
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return Fail(error, what + file.errorString().toStdString());
    // Special files report no size, so the read itself is bounded as well.
    QByteArray bytes;
    if (file.size() <= kMaxJpegFileBytes) bytes = file.read(kMaxJpegFileBytes + 1);
    if (file.size() > kMaxJpegFileBytes || bytes.size() > kMaxJpegFileBytes)
        return Fail(error, what + "file is too large");
    std::string reason;
    QImage image = ReadJpegBytes(bytes, &reason);
    if (image.isNull()) return Fail(error, what + reason);
    return image;
}

} // namespace korvel
