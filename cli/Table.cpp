/*
 * Writes a table straight to a stream, cell by cell, with a tab between fields and a newline after
 * each row. The constructor writes the header and ends its row; after that a caller streams the
 * cells of a row with << and calls EndRow, which resets first_ so that the next row starts without
 * a tab.
 */
#include "cli/Table.h"

#include <unistd.h>

namespace korvel::cli {

std::string Escape(std::string_view text, bool terminal) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string s;
    s.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\t') {
            s += "\\t";
        } else if (c == '\n') {
            s += "\\n";
        } else if (terminal && (byte < 0x20 || byte == 0x7f)) {
            s += "\\x";
            // The high four bits come first: byte 0x1b becomes \x1b.
            s += kHex[byte >> 4];
            s += kHex[byte & 15];
        } else {
            s += c;
        }
    }
    return s;
}

bool IsTerminal(std::FILE* out) {
    return ::isatty(::fileno(out)) == 1;
}

Table::Table(std::FILE* out, const std::vector<std::string>& header)
    : out_(out), terminal_(IsTerminal(out)) {
    for (const auto& h : header) Field(h);
    EndRow();
}

void Table::Field(std::string_view raw) {
    if (!first_) std::fputc('\t', out_);
    std::fwrite(raw.data(), 1, raw.size(), out_);
    first_ = false;
}

Table& Table::operator<<(std::string_view text) {
    Field(Escape(text, terminal_));
    return *this;
}

Table& Table::operator<<(int64_t n) {
    Field(std::to_string(n));
    return *this;
}

void Table::EndRow() {
    std::fputc('\n', out_);
    first_ = true;
}

} // namespace korvel::cli
