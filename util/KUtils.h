// File helpers of the main window's "Save as".
#pragma once

#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <sys/types.h>

namespace korvel {

class FileCopyError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Copies source to destination, which may name a file or an existing folder (the copy then
// gets the source's file name). Throws FileCopyError with "Cannot open file %s",
// "Cannot create file %s", "Cannot read file %s" or "Cannot write file %s"; a copy that
// fails half way is removed.
void CopyFileTo(const std::string& source, const std::string& destination);

// Replaces the file at path by one holding text, written aside, synced and renamed over it,
// so a failure leaves the old file whole and no part of the new one; the old file's
// permissions stay. Returns the system's reason for a failure, or an empty string.
std::string ReplaceFileText(const std::string& path, const std::string& text);

// Why no file may be written at path ("it is a folder", "it is a FIFO", "it is in /dev, ..."),
// without opening it, which could block; empty when a plain file, a symbolic link or nothing
// is there, outside /dev.
std::string NotAPlainFile(const std::string& path);

// The permission bits (never set-user-id, set-group-id or sticky) of the regular file at path,
// or those a new file gets when path is anything else: missing, a link, a device.
mode_t NewFileMode(const std::string& path);

// Whether the two names reach one file (after links); false when either is missing.
bool SameFile(const std::string& a, const std::string& b);
// Whether a replaced file is synced to disk before its rename, or by its caller, which writes
// many and syncs them at once (a set of page files).
enum class FileSync { Now, ByCaller };

// A file written beside path and renamed over it once whole: until Commit, the file at path
// (if any) is untouched, and a failure or an early end removes what was written aside.
class AsideFile {
  public:
    explicit AsideFile(std::string path);
    ~AsideFile();
    AsideFile(const AsideFile&) = delete;
    AsideFile& operator=(const AsideFile&) = delete;

    int Fd() const { return fd_; }                      // -1 when it could not be made
    const std::string& Error() const { return error_; } // why not
    const std::string& Path() const { return aside_; }
    // The permissions path should have, the data synced, then the rename; why not, or "".
    // `error` is a write that already failed (an errno), which leaves the old file whole.
    std::string Commit(int error = 0, FileSync sync = FileSync::Now);

  private:
    std::string path_, aside_, error_;
    int fd_ = -1;
    bool made_ = false; // the aside file is there, to remove unless renamed
};

// The same for a text that write streams into the file; a stream left failed by write counts
// as a failure. Nothing is written over a folder, a FIFO, a device or a socket; a symbolic
// link at path is replaced, never written through.
std::string ReplaceFileWith(const std::string& path,
                            const std::function<void(std::ostream&)>& write,
                            FileSync sync = FileSync::Now);

} // namespace korvel
