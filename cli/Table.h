// Tab-separated tables on standard output, as korvel-cli prints them.
#pragma once

#include "util/TerminalText.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::cli {

using korvel::Escape; // a file's texts in the tables, as in every printed text

// Whether out is a terminal.
bool IsTerminal(std::FILE* out);

// One line on stderr ("korvel-cli: FILE: reason"), its names escaped as the tables' texts are,
// for a terminal when stderr is one.
void Report(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Rows formatted into a buffer and written in large blocks: a locked write for every field
// cost more than making the rows.
class Table {
  public:
    Table(std::FILE* out, const std::vector<std::string>& header);
    ~Table(); // writes the rows still held
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;
    Table& operator<<(std::string_view text); // escaped
    Table& operator<<(int64_t n);
    void EndRow();

  private:
    void Separate();
    void Flush();
    std::FILE* out_;
    bool terminal_;
    bool first_ = true;
    std::string block_;
};

} // namespace korvel::cli
