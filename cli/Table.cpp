#include "cli/Table.h"

#include <cstdarg>
#include <unistd.h>

namespace korvel::cli {

bool IsTerminal(std::FILE* out) {
    return ::isatty(::fileno(out)) == 1;
}

void Report(const char* format, ...) {
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    const int size = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string line(size > 0 ? size_t(size) : 0, '\0');
    if (size > 0) std::vsnprintf(line.data(), line.size() + 1, format, again);
    va_end(again);
    while (!line.empty() && line.back() == '\n') line.pop_back();
    const std::string shown = Escape(line, IsTerminal(stderr)) + "\n";
    std::fwrite(shown.data(), 1, shown.size(), stderr);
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
