/*
 * Writes files in two ways. One copies a source block by block straight into its target, throws on
 * failure and removes a half-written regular target. The other writes a temporary file beside the
 * path and renames it over the old one, reporting failures as text. In that second way, a stream
 * buffer passes the caller's text to the aside file's descriptor and keeps the errno of a failed
 * write, which Commit then turns into the returned reason. Commit must come last, since it closes
 * the descriptor, and the destructor removes whatever was not renamed.
 */
#include "util/KUtils.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <streambuf>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace korvel {

namespace fs = std::filesystem;

namespace {

constexpr size_t kBufferSize = 8192;

// The pattern must hold a "%s": without one, find gives npos and replace throws std::out_of_range.
// Only the first is replaced, so a "%s" inside the name stays as it is.
std::string Format(const char* pattern, const std::string& name) {
    std::string s = pattern;
    return s.replace(s.find("%s"), 2, name);
}

// A relative destination is resolved against the current folder. Copying "/a/song.mid" to an
// existing folder "/b" gives "/b/song.mid"; a destination that is missing or can't be examined is
// taken as a file name.
std::string FullDestination(const std::string& source, const std::string& destination) {
    std::string full = fs::absolute(destination).string();
    std::error_code ec;
    if (!fs::is_directory(full, ec)) return full;
    if (full.empty() || full.back() != '/') full += '/';
    return full + fs::path(source).filename().string();
}

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// Device and inode together identify a file, so hard links and symbolic links to it are recognised
// where comparing names would miss them.
bool SameFile(int a, int b) {
    struct stat sa {
    }, sb{};
    return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// write may take only part of the data, so the loop goes on from where it stopped. With n of 0 it
// succeeds without a write, as happens when the source ends on a block boundary.
bool WriteAll(int fd, const char* data, size_t n) {
    while (n > 0) {
        ssize_t done = ::write(fd, data, n);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        data += done;
        n -= static_cast<size_t>(done);
    }
    return true;
}

ssize_t ReadSome(int fd, char* data, size_t n) {
    ssize_t got;
    do got = ::read(fd, data, n);
    while (got < 0 && errno == EINTR);
    return got;
}

} // namespace

void CopyFileTo(const std::string& source, const std::string& destination) {
    const std::string target = FullDestination(source, destination);
    std::vector<char> buffer(kBufferSize);
    Fd in{::open(source.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0) throw FileCopyError(Format("Cannot open file %s", source));
    ::flock(in.fd, LOCK_SH | LOCK_NB); // others may read it, cooperating writers wait

    // Opened without truncating first: copying a file onto itself must not empty it.
    Fd out{::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666)};
    if (out.fd < 0) throw FileCopyError(Format("Cannot create file %s", target));
    // Must come before the truncation below, which would empty the source too.
    if (SameFile(in.fd, out.fd)) return;
    struct stat made {};
    // Asked while the descriptor is open, because the answer is needed after the close, to decide
    // whether the target may be unlinked.
    const bool regular = ::fstat(out.fd, &made) == 0 && S_ISREG(made.st_mode);
    if (::ftruncate(out.fd, 0) != 0) throw FileCopyError(Format("Cannot create file %s", target));

    std::string failure;
    for (;;) {
        ssize_t got = ReadSome(in.fd, buffer.data(), kBufferSize);
        if (got < 0) {
            failure = Format("Cannot read file %s", source);
            break;
        }
        if (!WriteAll(out.fd, buffer.data(), static_cast<size_t>(got))) {
            failure = Format("Cannot write file %s", target);
            break;
        }
        if (static_cast<size_t>(got) < kBufferSize) break;
    }
    // Closed by hand because close can report a write error that the destructor would swallow; fd
    // is then set to -1 so that it isn't closed twice. An earlier failure keeps its own message.
    int closed = ::close(out.fd);
    out.fd = -1;
    if (failure.empty() && closed != 0) failure = Format("Cannot write file %s", target);
    if (failure.empty()) return;
    if (regular) ::unlink(target.c_str()); // no half copy is left behind
    throw FileCopyError(failure);
}

namespace {

bool WriteAll(int fd, std::string_view text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

// A stream's bytes into a file, keeping the system's reason when a write fails.
class FileBuffer : public std::streambuf {
  public:
    explicit FileBuffer(int fd) : fd_(fd) { setp(buffer_.data(), buffer_.data() + buffer_.size()); }
    int Error() const { return error_ != 0 ? error_ : EIO; }

  protected:
    // Called when the buffer is full: sync empties it, so there is room to store c. Returning eof
    // makes the stream set its badbit, which ReplaceFileWith checks.
    int_type overflow(int_type c) override {
        if (sync() != 0) return traits_type::eof();
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
        return c;
    }
    int sync() override {
        const std::string_view pending(pbase(), static_cast<size_t>(pptr() - pbase()));
        // The buffer is reset before the write, while pending still views the same bytes; they are
        // dropped if the write fails.
        setp(buffer_.data(), buffer_.data() + buffer_.size());
        if (pending.empty() || WriteAll(fd_, pending)) return 0;
        error_ = errno;
        return -1;
    }

  private:
    int fd_;
    int error_ = 0;
    std::array<char, 1 << 16> buffer_{};
};

} // namespace

mode_t NewFileMode(const std::string& path) {
    // Only a regular file's own read, write and run bits carry over: a link may point at a
    // device or a set-user-id program, whose mode a file just written must never take.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 0777;
    // The umask can only be read by setting it, so it is put back at once. A mask of 022 gives a
    // new file 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

namespace {

// Whether path names something in the system's folder of devices, where a name with an
// extension added ("/dev/full.musicxml") would still be a file the user never meant.
bool InDeviceFolder(const std::string& path) {
    std::error_code ec;
    const fs::path folder = fs::weakly_canonical(fs::absolute(path, ec).parent_path(), ec);
    if (ec) return false;
    const std::string text = folder.string();
    // The slash keeps a folder such as "/devices" from matching.
    return text == "/dev" || text.starts_with("/dev/");
}

} // namespace

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

std::string NotAPlainFile(const std::string& path) {
    if (InDeviceFolder(path)) return "it is in /dev, the folder of devices";
    struct stat st {};
    // lstat doesn't follow a link, so a link passes whatever it points at: the rename replaces the
    // link itself.
    if (::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return "";
    if (S_ISDIR(st.st_mode)) return "it is a folder";
    if (S_ISFIFO(st.st_mode)) return "it is a FIFO";
    if (S_ISSOCK(st.st_mode)) return "it is a socket";
    return "it is a device";
}

AsideFile::AsideFile(std::string path) : path_(std::move(path)) {
    error_ = NotAPlainFile(path_);
    if (!error_.empty()) return;
    aside_ = path_ + ".XXXXXX";
    // mkstemp puts the real name in place of the X's in aside_, which the rename and unlink use
    // later. Being in the same folder keeps the rename within one file system.
    fd_ = ::mkstemp(aside_.data());
    if (fd_ < 0) error_ = std::strerror(errno);
    made_ = fd_ >= 0;
}

AsideFile::~AsideFile() {
    if (fd_ >= 0) ::close(fd_);
    if (made_) ::unlink(aside_.c_str());
}

// Each step runs only if no earlier one failed, but the descriptor is closed in either case. The
// mode is set because mkstemp makes the file 0600. After a failure made_ stays true, so the
// destructor removes the aside file.
std::string AsideFile::Commit(int error, FileSync sync) {
    if (fd_ < 0) return error_;
    if (error == 0 && ::fchmod(fd_, NewFileMode(path_)) != 0) error = errno;
    if (error == 0 && sync == FileSync::Now && ::fsync(fd_) != 0) error = errno;
    if (::close(fd_) != 0 && error == 0) error = errno;
    fd_ = -1;
    if (error == 0 && ::rename(aside_.c_str(), path_.c_str()) == 0) {
        made_ = false;
        return "";
    }
    if (error == 0) error = errno;
    error_ = std::strerror(error);
    return error_;
}

std::string ReplaceFileWith(const std::string& path,
                            const std::function<void(std::ostream&)>& write, FileSync sync) {
    AsideFile aside(path);
    if (aside.Fd() < 0) return aside.Error();
    FileBuffer buffer(aside.Fd());
    std::ostream out(&buffer);
    write(out); // a throw leaves the old file, the aside one goes with `aside`
    // Flushed before the stream is tested, since the last buffered bytes may fail only here.
    out.flush();
    return aside.Commit(out ? 0 : buffer.Error(), sync);
}

std::string ReplaceFileText(const std::string& path, const std::string& text) {
    return ReplaceFileWith(path, [&](std::ostream& out) {
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    });
}

} // namespace korvel
