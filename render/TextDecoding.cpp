/*
 * Decodes bytes to code points, which Qt then re-encodes as UTF-16.
 */
#include "render/TextDecoding.h"

namespace korvel {

QString DecodePageText(const std::string& bytes) {
    const std::u32string text = PageCharacters(bytes);
    return QString::fromUcs4(text.data(), qsizetype(text.size()));
}

} // namespace korvel
