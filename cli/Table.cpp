#include "cli/Table.h"

namespace korvel::cli {

std::string Escape(std::string_view text) {
    std::string s;
    s.reserve(text.size());
    for (char c : text) {
        if (c == '\t')
            s += "\\t";
        else if (c == '\n')
            s += "\\n";
        else
            s += c;
    }
    return s;
}

Table::Table(std::FILE* out, const std::vector<std::string>& header) : out_(out) {
    for (const auto& h : header) Field(h);
    EndRow();
}

void Table::Field(std::string_view raw) {
    if (!first_) std::fputc('\t', out_);
    std::fwrite(raw.data(), 1, raw.size(), out_);
    first_ = false;
}

Table& Table::operator<<(std::string_view text) {
    Field(Escape(text));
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
