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

class Table {
  public:
    Table(std::FILE* out, const std::vector<std::string>& header);
    Table& operator<<(std::string_view text); // escaped
    Table& operator<<(int64_t n);
    void EndRow();

  private:
    void Field(std::string_view raw);
    std::FILE* out_;
    bool terminal_;
    bool first_ = true;
};

} // namespace korvel::cli
