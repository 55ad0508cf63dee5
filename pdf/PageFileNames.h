// The names of a set of page files, one file for each page, and what a set that stopped at a
// failure holds.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace korvel::pdf {

// The file of page i when saving under name with the given extension (".jpg", ".bmp"): the
// extension is taken off name when name ends in it exactly (same case), then i and the
// extension follow. ("song.jpg", 2, ".jpg") -> "song2.jpg"; "song.JPG" -> "song.JPG2.jpg".
std::string PageFileName(const std::string& name, int page, const std::string& extension);

// What a set of page files that stopped at a failure holds, to follow the failure's message:
// " (no page was written)", " (written: pages 1-2; not written: pages 3, 5)".
std::string PagesWrittenNote(const std::vector<int>& written, const std::vector<int>& notWritten);

// Runs write(page, PageFileName(name, page, extension)) for each page in the order given, up to
// the first that returns a failure's message (naming the file); returns that message with
// PagesWrittenNote, or an empty string when every page was written.
std::string WritePageFiles(const std::vector<int>& pages, const std::string& name,
                           const std::string& extension,
                           const std::function<std::string(int, const std::string&)>& write);

} // namespace korvel::pdf
