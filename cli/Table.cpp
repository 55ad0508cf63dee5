/*
 * Collects tab-separated rows in one block, written out when a finished row brings it to 64 KiB
 * and again when the table is destroyed, so the stream must outlive the table.
 */
#include "cli/Table.h"

#include <charconv>
#include <cstdarg>
#include <unistd.h>

namespace korvel::cli {

bool IsTerminal(std::FILE* out) {
    return ::isatty(::fileno(out)) == 1;
}

void Report(const char* format, ...) {
    va_list args, again;
    va_start(args, format);
    // The measuring pass uses up args, so the pass that writes needs its own copy.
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

namespace {

constexpr size_t kBlockBytes = size_t{1} << 16;

} // namespace

Table::Table(std::FILE* out, const std::vector<std::string>& header)
    : out_(out), terminal_(IsTerminal(out)) {
    // Spare room for the row that crosses the limit, as only EndRow checks it.
    block_.reserve(kBlockBytes + 4096);
    for (const auto& h : header) {
        Separate();
        block_ += h;
    }
    EndRow();
}

Table::~Table() {
    Flush();
}

void Table::Separate() {
    if (!first_) block_ += '\t';
    first_ = false;
}

void Table::Flush() {
    // A failed write shows only in the stream's error flag, which main reads after its fflush.
    std::fwrite(block_.data(), 1, block_.size(), out_);
    block_.clear();
}

Table& Table::operator<<(std::string_view text) {
    Separate();
    AppendEscaped(block_, text, terminal_);
    return *this;
}

Table& Table::operator<<(int64_t n) {
    Separate();
    // The lowest int64_t takes 20 characters, so to_chars cannot run out of room.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    block_.append(digits, end);
    return *this;
}

void Table::EndRow() {
    block_ += '\n';
    first_ = true;
    if (block_.size() >= kBlockBytes) Flush();
}

} // namespace korvel::cli
