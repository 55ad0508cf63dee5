// File helpers of the main window's "Save as".
#pragma once

#include <stdexcept>
#include <string>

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

} // namespace korvel
