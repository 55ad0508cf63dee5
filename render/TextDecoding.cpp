#include "render/TextDecoding.h"

#include "util/Windows1250.h"

#include <QStringDecoder>

namespace korvel {

QString DecodeWindows1250(const std::string& bytes) {
    QString text;
    text.reserve(qsizetype(bytes.size()));
    for (char c : bytes) {
        auto b = static_cast<unsigned char>(c);
        text.append(QChar(b < 0x80 ? char16_t(b) : kWindows1250High[b - 0x80]));
    }
    return text;
}

QString DecodePageText(const std::string& bytes, int charset) {
    if (charset == kCentralEuropeanCharset) return DecodeWindows1250(bytes);
    // Stateless, so a sequence cut off at the end counts as invalid; a leading byte order mark
    // stays a character, since the bytes are text, not a file.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    if (utf8.hasError()) return DecodeWindows1250(bytes);
    return text;
}

} // namespace korvel
