/*
 * Reads and writes play lists as text, one path to a line, and keeps a list in memory with a
 * current position. The file functions report a failure by throwing PlayListError, while the
 * list's methods return how many entries did not fit or whether a deletion took place. Positions
 * count from 1, and a current position of 0 means an empty list.
 */
#include "playback/PlayList.h"

#include "util/KUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace korvel {

namespace {

[[noreturn]] void ReadFault(const std::string& path, const std::string& reason) {
    throw PlayListError("Cannot open play list " + path + ": " + reason);
}

[[noreturn]] void WriteFault(const std::string& path, const std::string& reason) {
    throw PlayListError("Cannot save play list " + path + ": " + reason);
}

// NUL and the other control characters do not stand in a path typed or chosen by a user.
bool IsJunk(unsigned char c) {
    // Bytes from 0x80 up pass, so UTF-8 names are accepted.
    return (c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7F;
}

} // namespace

PlayListText ReadPlayListFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) ReadFault(path, std::strerror(errno));
    // Only a plain file: a pipe or a device would block or never end.
    if (!S_ISREG(st.st_mode)) ReadFault(path, "it is not a file");
    std::ifstream in(path, std::ios::binary);
    if (!in) ReadFault(path, std::strerror(errno));
    PlayListText text;
    std::string line;
    bool open = false; // a line has begun and not yet ended
    for (char c; in.get(c);) {
        const auto byte = static_cast<unsigned char>(c);
        // Tested only once another byte has arrived: a file that ends right after its last
        // permitted line is complete, not truncated.
        if (static_cast<int>(text.Entries.size()) == kMaxPlayFiles) {
            text.Truncated = true;
            break;
        }
        if (IsJunk(byte)) ReadFault(path, "it is not a text file");
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            text.Entries.push_back(std::move(line));
            // A moved-from string has no guaranteed content, so the next line needs this clear.
            line.clear();
            open = false;
            continue;
        }
        // The limit leaves room for the CR of a CR LF ending.
        if (line.size() > kMaxPlayListLine || (line.size() == kMaxPlayListLine && c != '\r'))
            ReadFault(path, "line " + std::to_string(text.Entries.size() + 1) + " is longer than " +
                                std::to_string(kMaxPlayListLine) + " characters");
        line.push_back(c);
        open = true;
    }
    // The last line may lack its line feed and still counts as an entry.
    if (open) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        text.Entries.push_back(std::move(line));
    }
    // A relative entry names a file beside the list, as in the play lists of other players.
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // Blank lines stay empty entries instead of turning into the folder's own path. With the list
    // at "a/x.kpl", "b.mid" becomes "a/b.mid".
    for (std::string& entry : text.Entries)
        if (!entry.empty() && entry.front() != '/') entry = (folder / entry).string();
    return text;
}

void WritePlayListFile(const std::string& path, const std::vector<std::string>& entries) {
    std::string text;
    for (size_t i = 0; i < entries.size(); ++i) {
        // The explicit length 3 keeps the NUL in the set. A line feed inside an entry would read
        // back as two entries, and the reader refuses a NUL.
        if (entries[i].find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
            WriteFault(path, "entry " + std::to_string(i + 1) + " holds a line break");
        text += entries[i] + "\r\n";
    }
    const std::string reason = ReplaceFileText(path, text);
    if (!reason.empty()) WriteFault(path, reason);
}

// The ending is compared without regard to case, so "Mix.KPL" stays as it is and "Mix" becomes
// "Mix.kpl".
std::string PlayListFileName(const std::string& chosen) {
    const std::string suffix = ".kpl";
    if (chosen.size() >= suffix.size() &&
        std::equal(suffix.begin(), suffix.end(), chosen.end() - suffix.size(),
                   [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); }))
        return chosen;
    return chosen + suffix;
}

// The upper bound is at least 1 because std::clamp requires it not to lie below the lower one; an
// empty list therefore gives 1.
int TPlayList::Clamp(int index) const {
    return std::clamp(index, 1, std::max(PlayCount(), 1));
}

void TPlayList::SetPlayIndex(int index) {
    index_ = PlayCount() == 0 ? 0 : Clamp(index);
}

int TPlayList::Assign(std::vector<std::string> entries) {
    // The surplus is cut from the end: two entries over the limit lose the last two, and 2 is
    // returned.
    const int refused = std::max(0, static_cast<int>(entries.size()) - kMaxPlayFiles);
    entries.resize(entries.size() - static_cast<size_t>(refused));
    files_ = std::move(entries);
    index_ = files_.empty() ? 0 : 1;
    return refused;
}

// The new entries go in before position v, in their order. With room for 3 of 5, the first three
// are inserted and 2 is returned.
int TPlayList::InsertAt(int v, const std::vector<std::string>& entries) {
    const int room = kMaxPlayFiles - PlayCount();
    const int taken = std::min(room, static_cast<int>(entries.size()));
    const int at = PlayCount() == 0 ? 1 : Clamp(v);
    files_.insert(files_.begin() + (at - 1), entries.begin(), entries.begin() + taken);
    if (index_ == 0 && !files_.empty()) index_ = 1;
    return static_cast<int>(entries.size()) - taken;
}

// The last remaining file is never removed. If the current position was the end, it moves back
// with it: at 3 of 3, a deletion leaves 2 of 2.
bool TPlayList::DeleteAt(int v) {
    if (PlayCount() < 2) return false;
    files_.erase(files_.begin() + (Clamp(v) - 1));
    if (index_ > PlayCount()) index_ = PlayCount();
    return true;
}

} // namespace korvel
