// Tab-separated tables on standard output, as korvel-cli prints them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::cli {

// A text as the program holds it, with tab and newline written as \t and \n. For a terminal
// the other control bytes too, as \xHH: a file's texts must not move the cursor or clear
// the screen; a pipe or a file gets the bytes as they are.
std::string Escape(std::string_view text, bool terminal = false);

// Whether out is a terminal.
bool IsTerminal(std::FILE* out);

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
