// The play list: its entries in play order, the entry playing, and the play-list files (.kpl):
// plain text, one full path per line, lines ended by CR LF.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace korvel {

inline constexpr int kMaxPlayFiles = 100;
// No path is that long; a longer line means the file is no play list.
inline constexpr size_t kMaxPlayListLine = 4096;

// Raised when a play-list file cannot be read or written; what() names the file.
class PlayListError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct PlayListText {
    std::vector<std::string> Entries; // at most kMaxPlayFiles
    bool Truncated = false;           // the file goes on past the last entry taken
};

// The lines from the first to the last (an empty line an empty entry), ended by CR LF or LF.
// Reads no further than kMaxPlayFiles lines. Throws PlayListError for a file that cannot be
// read, holds control characters (binary junk) or a line longer than kMaxPlayListLine.
PlayListText ReadPlayListFile(const std::string& path);

// Writes the entries as CR LF lines into a file beside path, then puts it in place, so that
// a failure leaves the old file whole. Throws PlayListError.
void WritePlayListFile(const std::string& path, const std::vector<std::string>& entries);

// The file a chosen name saves to: ".kpl" appended unless the name ends so, in any case
// (".KPL" is a play-list file too).
std::string PlayListFileName(const std::string& chosen);

class TPlayList {
  public:
    // Entries 1..PlayCount at [0..PlayCount-1].
    const std::vector<std::string>& PlayFiles() const { return files_; }
    int PlayCount() const { return static_cast<int>(files_.size()); }
    const std::string& PlayFile(int index) const {
        return files_.at(static_cast<size_t>(index - 1));
    }
    int PlayIndex() const { return index_; }
    void SetPlayIndex(int index);

    // The list becomes these entries, the first kMaxPlayFiles of them; PlayIndex 1. Returns
    // how many were refused.
    int Assign(std::vector<std::string> entries);
    // The entries take places v.. (v within 1..PlayCount), those from v on moving behind them,
    // as many as the list has room for; PlayIndex stays. Returns how many were refused.
    int InsertAt(int v, const std::vector<std::string>& entries);
    // Removes entry v (within 1..PlayCount); PlayIndex moves back when past the end. False,
    // and nothing changes, when fewer than two entries are left.
    bool DeleteAt(int v);

    int NextIndex() const { return index_ >= PlayCount() ? 1 : index_ + 1; }
    int PreviousIndex() const { return index_ <= 1 ? PlayCount() : index_ - 1; }

  private:
    int Clamp(int index) const;
    std::vector<std::string> files_;
    int index_ = 0;
};

} // namespace korvel
