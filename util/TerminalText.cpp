/*
 * Makes text printable on one line by replacing tabs, newlines and, for a terminal, control
 * characters with visible escapes. Escape builds a new string through AppendEscaped, which walks
 * the bytes once.
 */
#include "util/TerminalText.h"

namespace korvel {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendHex(std::string& s, const char* prefix, unsigned byte) {
    s += prefix;
    s += kHex[byte >> 4];
    s += kHex[byte & 15];
}

} // namespace

void AppendEscaped(std::string& s, std::string_view text, bool terminal) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        // Zero at the end of the text, so a final lone 0xc2 is copied unchanged.
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0u;
        if (c == '\t') {
            s += "\\t";
        } else if (c == '\n') {
            s += "\\n";
        } else if (terminal && (byte < 0x20 || byte == 0x7f)) {
            AppendHex(s, "\\x", byte);
        } else if (terminal && byte == 0xc2 && next >= 0x80 && next <= 0x9f) {
            AppendHex(s, "\\u00", next); // 8-bit CSI and OSC as UTF-8 reach terminals too
            ++i;
        } else {
            s += c;
        }
    }
}

std::string Escape(std::string_view text, bool terminal) {
    std::string s;
    s.reserve(text.size());
    AppendEscaped(s, text, terminal);
    return s;
}

} // namespace korvel
