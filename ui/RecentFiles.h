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

    // Reads the first entries of the list file; when there is none an empty one is created.
    // A list that is there but is no plain file or cannot be read is left as it is: the list
    // starts empty and is not written (AddRecent says so once).
    void Read();
    // Moves path to the front (exact comparison) and rewrites the list file; throws
    // RecentListError when the file cannot be written (or is left as it was, the first time),
    // after the list has changed.
    void AddRecent(const std::string& path);

    // Entries 1..5 at [0..4]; an empty entry means none.
    const std::array<std::string, kRecentCount>& Entries() const { return entries_; }
    const std::string& ListFile() const { return listFile_; }

  private:
    void Write() const;

    std::string listFile_;
    std::array<std::string, kRecentCount> entries_{};
    bool kept_ = false;   // the file is there and is not ours to write
    bool warned_ = false; // and the user was told
};

} // namespace korvel
