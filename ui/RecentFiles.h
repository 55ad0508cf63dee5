// The five files opened last, newest first, kept in the list file "reopen".
#pragma once

#include <array>
#include <stdexcept>
#include <string>

namespace korvel {

inline constexpr int kRecentCount = 5;

class RecentListError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class TRecentFiles {
  public:
    explicit TRecentFiles(std::string listFile) : listFile_(std::move(listFile)) {}

    // Reads the list file; when it cannot be read an empty list is kept and an empty file
    // created (when that fails too, the list simply stays empty).
    void Read();
    // Moves path to the front (exact comparison) and rewrites the list file; throws
    // RecentListError when the file cannot be written, after the list has changed.
    void AddRecent(const std::string& path);

    // Entries 1..5 at [0..4]; an empty entry means none.
    const std::array<std::string, kRecentCount>& Entries() const { return entries_; }
    const std::string& ListFile() const { return listFile_; }

  private:
    void Write() const;

    std::string listFile_;
    std::array<std::string, kRecentCount> entries_{};
};

} // namespace korvel
