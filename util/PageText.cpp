/*
 * Decides once for a whole text whether its bytes are UTF-8 or Windows-1250, then hands out its
 * characters. DecodeUtf8 is both the test and the decoder: one fault anywhere sends the entire
 * text to the one-byte table. Since that fault may come last, callers must not use decoded
 * characters before the pass has succeeded.
 */
#include "util/PageText.h"

#include "util/Windows1250.h"

#include <optional>

namespace korvel {

namespace {

char32_t FromWindows1250(unsigned char b) {
    return b < 0x80 ? char32_t(b) : char32_t(kWindows1250High[b - 0x80]);
}

std::u32string FromWindows1250(std::string_view bytes) {
    std::u32string text;
    text.reserve(bytes.size());
    for (char c : bytes) text += FromWindows1250(static_cast<unsigned char>(c));
    return text;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF, no sequence cut off.
// take(c, end) is given each character and the offset of the byte after it; false at the first
// fault.
template <typename Take> bool DecodeUtf8(std::string_view bytes, Take take) {
    for (size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            take(char32_t(b), ++i);
            continue;
        }
        // The number of bytes that follow the lead byte; 0x80 to 0xBF can only continue a
        // character, so they give -1 here.
        const int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
        if (extra < 0 || b > 0xF4 || i + size_t(extra) >= bytes.size()) return false;
        // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for one, two or three
        // following bytes. C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
        char32_t c = b & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + size_t(k)]);
            if ((next & 0xC0) != 0x80) return false;
            c = c << 6 | (next & 0x3F);
        }
        // The least value that needs each length; C0 80 decodes to 0, below 0x80, and is refused
        // as overlong.
        static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        if (c < kLeast[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        i += size_t(extra) + 1;
        take(c, i);
    }
    return true;
}

std::optional<std::u32string> FromUtf8(std::string_view bytes) {
    std::u32string text;
    text.reserve(bytes.size());
    if (!DecodeUtf8(bytes, [&](char32_t c, size_t) { text += c; })) return std::nullopt;
    return text;
}

} // namespace

// Expects c to be at most 0x10FFFF and does not check it. U+20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

std::u32string PageCharacters(std::string_view bytes) {
    if (auto text = FromUtf8(bytes)) return *text;
    return FromWindows1250(bytes);
}

void ForEachPageCharacter(std::string_view bytes, const std::function<void(char32_t)>& take) {
    // A first pass that only checks, so take never receives characters from a text that later
    // proves not to be UTF-8.
    if (DecodeUtf8(bytes, [](char32_t, size_t) {})) {
        DecodeUtf8(bytes, [&](char32_t c, size_t) { take(c); });
        return;
    }
    for (char c : bytes) take(FromWindows1250(static_cast<unsigned char>(c)));
}

std::string LeadingPageText(std::string_view bytes, size_t most) {
    // Every character takes at least one byte, so a text this short cannot have more than `most`
    // characters.
    if (bytes.size() <= most) return std::string(bytes);
    size_t count = 0, end = bytes.size();
    const bool utf8 = DecodeUtf8(bytes, [&](char32_t, size_t after) {
        // C4 8D 61 6A with most = 2 ends after byte 3, keeping the two-byte character whole. With
        // fewer characters, end stays at the full size.
        if (++count == most) end = after;
    });
    if (utf8) return std::string(bytes.substr(0, end));
    // The first bytes alone might read as UTF-8; written as UTF-8, they read as they did.
    std::string out;
    // For C3 A9 FF and most = 2, the FF makes the whole text Windows-1250, yet C3 A9 alone would
    // read as one UTF-8 character. Re-encoded, they remain two.
    for (char32_t c : FromWindows1250(bytes.substr(0, most))) AppendUtf8(out, c);
    return out;
}

} // namespace korvel
