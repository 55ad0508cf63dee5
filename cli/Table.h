// Tab-separated tables on standard output, as korvel-cli prints them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::cli {

// A text as the program holds it, with tab and newline written as \t and \n.
std::string Escape(std::string_view text);

class Table {
  public:
    Table(std::FILE* out, const std::vector<std::string>& header);
    Table& operator<<(std::string_view text); // escaped
    Table& operator<<(int64_t n);
    void EndRow();

  private:
    void Field(std::string_view raw);
    std::FILE* out_;
    bool first_ = true;
};

} // namespace korvel::cli
