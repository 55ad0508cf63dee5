#include "pdf/PageSet.h"

#include "pdf/PageFileNames.h"
#include "util/KUtils.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <set>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvel::pdf {

namespace {

constexpr std::string_view kRecordHead = "korvel page set\n";
// More than the record of any set: it is read only so far.
constexpr size_t kMostRecordBytes = 8 << 20;
constexpr int kMostPageNumber = 999'999'999; // nine digits, as page numbers are read

std::optional<RecordedPage> Recorded(const std::string& path, int page) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return RecordedPage{page,
                        uint64_t(st.st_dev),
                        uint64_t(st.st_ino),
                        uint64_t(st.st_size),
                        int64_t(st.st_mtim.tv_sec),
                        int64_t(st.st_mtim.tv_nsec)};
}

bool SameInode(int fd, const std::string& path) {
    struct stat a {
    }, b{};
    return ::fstat(fd, &a) == 0 && ::lstat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t wrote = ::write(fd, text.data(), text.size());
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        text.remove_prefix(size_t(wrote));
    }
    return true;
}

std::string ReadAll(int fd) {
    std::string text;
    char buffer[65536];
    while (text.size() < kMostRecordBytes) {
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, off_t(text.size()));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(buffer, size_t(got));
    }
    return text;
}

// "page 3 2049 1234 5120 1712345678 123456789": kind, page, device, inode, size, time.
std::string RecordLine(const char* kind, const RecordedPage& p) {
    return std::string(kind) + " " + std::to_string(p.Page) + " " + std::to_string(p.Device) + " " +
           std::to_string(p.Inode) + " " + std::to_string(p.Size) + " " +
           std::to_string(p.Seconds) + " " + std::to_string(p.Nanoseconds) + "\n";
}

template <typename T> bool ReadNumber(std::string_view& line, T& value) {
    const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), value);
    if (error != std::errc() || end == line.data()) return false;
    line.remove_prefix(size_t(end - line.data()));
    if (line.empty()) return true;
    if (line.front() != ' ') return false;
    line.remove_prefix(1);
    return true;
}

// A line of the record; nothing for one that is not well formed (the record is a file anyone
// may have changed).
std::optional<RecordedPage> ParseLine(std::string_view line, std::string_view kind) {
    if (!line.starts_with(kind) || line.substr(kind.size(), 1) != " ") return std::nullopt;
    line.remove_prefix(kind.size() + 1);
    RecordedPage p;
    if (!ReadNumber(line, p.Page) || !ReadNumber(line, p.Device) || !ReadNumber(line, p.Inode) ||
        !ReadNumber(line, p.Size) || !ReadNumber(line, p.Seconds) ||
        !ReadNumber(line, p.Nanoseconds) || !line.empty())
        return std::nullopt;
    if (p.Page < 1 || p.Page > kMostPageNumber) return std::nullopt;
    return p;
}

struct Record {
    std::vector<RecordedPage> pages, gone;
};

Record ParseRecord(std::string_view text) {
    Record record;
    if (!text.starts_with(kRecordHead)) return record;
    text.remove_prefix(kRecordHead.size());
    for (size_t end; (end = text.find('\n')) != std::string_view::npos;) {
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (auto page = ParseLine(line, "page")) record.pages.push_back(*page);
        if (auto gone = ParseLine(line, "gone")) record.gone.push_back(*gone);
    }
    return record;
}

bool AreDigits(std::string_view text, size_t most) {
    return !text.empty() && text.size() <= most &&
           text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The six characters mkstemp puts in place of XXXXXX.
bool IsTempSuffix(std::string_view text) {
    if (text.size() != 7 || text.front() != '.') return false;
    for (char c : text.substr(1))
        if (!(c >= '0' && c <= '9') && !(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z'))
            return false;
    return true;
}

// Opens path (a folder when `folder`) and runs sync on it: fsync, or syncfs for the whole
// file system; false when either fails. Some file systems cannot sync a folder: the record is
// then as safe as they make it.
bool SyncAt(const std::string& path, bool folder, int (*sync)(int)) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (fd < 0) return false;
    const bool synced = sync(fd) == 0;
    ::close(fd);
    return synced;
}

} // namespace

PageSet::PageSet(const std::string& name, const std::string& extension)
    : base_(PageFileBase(name, extension)), extension_(extension) {
    const size_t slash = base_.rfind('/');
    dir_ = slash == std::string::npos ? "" : base_.substr(0, slash + 1);
    lead_ = "." + base_.substr(dir_.size()) + extension + ".korvel-";
    record_ = dir_ + lead_ + "set";
}

PageSet::~PageSet() {
    if (lock_ < 0) return;
    if (!placing_) {
        RemoveLeftovers();
        if (made_) ::unlink(record_.c_str());
    }
    ::close(lock_);
}

std::string PageSet::File(int page) const {
    return base_ + std::to_string(page) + extension_;
}

std::string PageSet::Aside(int page) const {
    return dir_ + lead_ + "new." + std::to_string(page);
}

// The record is the lock: a writer locks it, and writes the next record locked before it is
// renamed over the old one. Whoever locked a record that was renamed away meanwhile tries again.
std::string PageSet::TakeLock() {
    if (std::string why = NotAPlainFile(record_); !why.empty()) return record_ + ": " + why;
    for (int attempt = 0; attempt < 100; ++attempt) {
        int fd = ::open(record_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        made_ = false;
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(record_.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        NewFileMode(record_));
            made_ = fd >= 0;
            if (fd < 0 && errno == EEXIST) continue;
        }
        if (fd < 0 && errno == ELOOP) { // a link at the record is replaced, never followed
            ::unlink(record_.c_str());
            continue;
        }
        if (fd < 0) return std::strerror(errno);
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return record_ + ": it is not a plain file";
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK) return "another export is writing these pages now";
            return std::strerror(error);
        }
        if (SameInode(fd, record_)) {
            lock_ = fd;
            return "";
        }
        ::close(fd);
    }
    return "another export is writing these pages now";
}

std::string PageSet::Open() {
    if (std::string why = TakeLock(); !why.empty()) return why;
    FinishSwitch();
    RemoveLeftovers();
    return "";
}

// What the last record says is done: the new pages still aside renamed into place, the old
// ones removed. Only files that are still the very ones recorded are touched.
void PageSet::FinishSwitch() {
    const Record record = ParseRecord(ReadAll(lock_));
    for (const RecordedPage& page : record.pages)
        if (Recorded(Aside(page.Page), page.Page) == page)
            ::rename(Aside(page.Page).c_str(), File(page.Page).c_str());
    for (const RecordedPage& gone : record.gone)
        if (Recorded(File(gone.Page), gone.Page) == gone) ::unlink(File(gone.Page).c_str());
    std::set<int> seen;
    for (const RecordedPage& page : record.pages)
        if (Recorded(File(page.Page), page.Page) == page && seen.insert(page.Page).second)
            old_.push_back(page);
}

// A new page ("new.3", and "new.3.Ab12Cd" while it is written) or a record being written
// ("set.Ab12Cd"), by a writer of this set: any there now were left by one that was killed.
bool PageSet::IsLeftover(const std::string& entry) const {
    if (!entry.starts_with(lead_)) return false;
    std::string_view rest = std::string_view(entry).substr(lead_.size());
    if (rest.starts_with("set")) return IsTempSuffix(rest.substr(3));
    if (!rest.starts_with("new.")) return false;
    rest.remove_prefix(4);
    const std::string_view digits = rest.substr(0, rest.find('.'));
    if (!AreDigits(digits, 9) || digits.front() == '0') return false;
    rest.remove_prefix(digits.size());
    return rest.empty() || IsTempSuffix(rest);
}

void PageSet::RemoveLeftovers() const {
    DIR* folder = ::opendir(Folder().c_str());
    if (!folder) return;
    while (const dirent* entry = ::readdir(folder))
        if (IsLeftover(entry->d_name)) ::unlink((dir_ + entry->d_name).c_str());
    ::closedir(folder);
}

// Written aside, locked, synced and renamed over the old record, whose lock then goes.
std::string PageSet::WriteRecord(const std::vector<RecordedPage>& pages,
                                 const std::vector<RecordedPage>& gone) {
    std::string text(kRecordHead);
    for (const RecordedPage& page : pages) text += RecordLine("page", page);
    for (const RecordedPage& page : gone) text += RecordLine("gone", page);
    std::string aside = record_ + ".XXXXXX";
    const int fd = ::mkostemp(aside.data(), O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    int error = 0;
    if (::flock(fd, LOCK_EX) != 0 || ::fchmod(fd, NewFileMode(record_)) != 0 ||
        !WriteAll(fd, text) || ::fsync(fd) != 0 || ::rename(aside.c_str(), record_.c_str()) != 0)
        error = errno != 0 ? errno : EIO;
    if (error != 0) {
        ::unlink(aside.c_str());
        ::close(fd);
        return std::strerror(error);
    }
    SyncAt(Folder(), true, ::fsync);
    ::close(lock_);
    lock_ = fd;
    return "";
}

std::string PageSet::Place(const std::vector<int>& pages, bool whole) {
    const std::string none = PagesWrittenNote({}, pages);
    std::vector<RecordedPage> set, gone;
    for (int page : pages) {
        const std::optional<RecordedPage> written = Recorded(Aside(page), page);
        if (!written) return "Cannot write file " + File(page) + ": its new file is gone" + none;
        set.push_back(*written);
    }
    // The new pages, written without a sync each, reach the disk at once: one sync of their file
    // system, where a sync of each file would commit its journal as many times.
    if (!SyncAt(Folder(), true, ::syncfs))
        for (int page : pages) SyncAt(Aside(page), false, ::fsync);
    const std::set<int> chosen(pages.begin(), pages.end());
    for (const RecordedPage& old : old_)
        if (!chosen.contains(old.Page)) (whole ? gone : set).push_back(old);
    if (std::string why = WriteRecord(set, gone); !why.empty())
        return "Cannot write file " + record_ + ": " + why + none;
    placing_ = true;
    for (size_t i = 0; i < pages.size(); ++i) {
        if (::rename(Aside(pages[i]).c_str(), File(pages[i]).c_str()) == 0) continue;
        // The rest stay aside; the next writer of the set renames them first.
        const std::string reason = std::strerror(errno);
        return "Cannot write file " + File(pages[i]) + ": " + reason +
               PagesWrittenNote({pages.begin(), pages.begin() + long(i)},
                                {pages.begin() + long(i), pages.end()});
    }
    for (const RecordedPage& old : gone)
        if (Recorded(File(old.Page), old.Page) == old) ::unlink(File(old.Page).c_str());
    return "";
}

} // namespace korvel::pdf
