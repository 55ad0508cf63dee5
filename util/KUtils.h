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

// Why no file may be written at path ("it is a folder", "it is a FIFO", ...), without
// opening it, which could block; empty when a plain file, a symbolic link or nothing is there.
std::string NotAPlainFile(const std::string& path);

// The permissions of the file at path, or those a new file gets.
mode_t NewFileMode(const std::string& path);
// The same for a text that write streams into the file; a stream left failed by write counts
// as a failure. Nothing is written over a folder, a FIFO, a device or a socket; a symbolic
// link at path is replaced, never written through.
std::string ReplaceFileWith(const std::string& path,
                            const std::function<void(std::ostream&)>& write);

} // namespace korvel
