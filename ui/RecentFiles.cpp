#include "ui/RecentFiles.h"

#include "util/KUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace korvel {

namespace {

// A path longer than any the system opens is junk, not an entry.
constexpr size_t kMaxPathBytes = 4096;
// Five entries fit many times over; a larger file is read no further.
constexpr std::streamsize kMaxListBytes = 256 * 1024;

// One line of at most kMaxPathBytes, CR LF or LF ended; false at the end of the file. A longer
// line is skipped to its end and read as empty, so junk cannot make the list grow.
bool ReadLine(std::istream& in, std::string& line) {
    line.clear();
    bool tooLong = false;
    bool any = false;
    for (int c; (c = in.get()) != EOF;) {
        any = true;
        if (c == '\n') break;
        if (line.size() < kMaxPathBytes)
            line.push_back(static_cast<char>(c));
        else
            tooLong = true;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (tooLong || line.find('\0') != std::string::npos) line.clear();
    return any;
}

} // namespace

void TRecentFiles::Read() {
    entries_.fill("");
    kept_ = false;
    struct stat st {};
    if (::stat(listFile_.c_str(), &st) != 0 && errno == ENOENT) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(listFile_).parent_path(), ec);
        std::ofstream create(listFile_, std::ios::binary | std::ios::app);
        return;
    }
    // Only a plain file that can be read: a FIFO would block the start, and a list that
    // cannot be read is the user's, left as it is.
    std::ifstream in;
    if (S_ISREG(st.st_mode)) in.open(listFile_, std::ios::binary);
    if (!in.is_open()) {
        kept_ = true;
        return;
    }
    std::string head(static_cast<size_t>(kMaxListBytes), '\0');
    in.read(head.data(), kMaxListBytes);
    head.resize(static_cast<size_t>(in.gcount()));
    std::istringstream lines(head);
    std::string line;
    for (std::string& entry : entries_) {
        if (!ReadLine(lines, line)) break;
        entry = line;
    }
}

void TRecentFiles::AddRecent(const std::string& path) {
    auto found = std::find(entries_.begin(), entries_.end(), path);
    if (found != entries_.begin()) {
        // Entries before the one found (or all but the last) move down one place.
        auto end = found == entries_.end() ? entries_.end() - 1 : found;
        std::move_backward(entries_.begin(), end, end + 1);
        entries_[0] = path;
    }
    if (!kept_) return Write();
    if (warned_) return;
    warned_ = true;
    throw RecentListError("The list of files opened last, " + listFile_ +
                          ", cannot be read; it is left as it is and not written.");
}

// Written aside and renamed over the list, so a failed write keeps the old list whole.
void TRecentFiles::Write() const {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(listFile_).parent_path(), ec);
    std::string text;
    for (const std::string& entry : entries_)
        if (!entry.empty()) text += entry + "\r\n";
    if (const std::string reason = ReplaceFileText(listFile_, text); !reason.empty())
        throw RecentListError("Cannot write file " + listFile_ + ": " + reason);
}

} // namespace korvel
