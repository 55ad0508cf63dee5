// Reading JPEG pictures (the splash and about pictures, saved pages) with libjpeg.
#pragma once

#include <QByteArray>
#include <QImage>

#include <string>

namespace korvel {

// Pictures larger than this are refused before any pixel memory is taken.
inline constexpr int kMaxJpegSide = 16384;
inline constexpr long long kMaxJpegPixels = 8192LL * 8192LL;
// Files larger than this are refused before they are read.
inline constexpr long long kMaxJpegFileBytes = 64LL * 1024 * 1024;

// The decoded picture as RGB888, or a null image when the file is missing, too large,
// broken or cut short; error, when given, then receives why.
QImage ReadJpeg(const std::string& path, std::string* error = nullptr);
QImage ReadJpegBytes(const QByteArray& bytes, std::string* error = nullptr);

} // namespace korvel
