// The names of a set of page files, one file for each page, what a set that stopped at a
// failure holds, and how many pages may be written at once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace korvel::pdf {

// The file of page i when saving under name with the given extension (".jpg", ".bmp"): the
// extension is taken off name when name ends in it exactly (same case), then i and the
// extension follow. ("song.jpg", 2, ".jpg") -> "song2.jpg"; "song.JPG" -> "song.JPG2.jpg".
std::string PageFileName(const std::string& name, int page, const std::string& extension);
// What the page number follows: name without the extension, as PageFileName takes it off.
std::string PageFileBase(const std::string& name, const std::string& extension);

// What a set of page files that stopped at a failure holds, to follow the failure's message:
// " (no page was written)", " (written: pages 1-2; not written: pages 3, 5)".
std::string PagesWrittenNote(const std::vector<int>& written, const std::vector<int>& notWritten);

// The pages in their order, each once: the order a set is written in.
std::vector<int> EachOnce(const std::vector<int>& pages);

// Whether pages are every page 1 .. pageCount (in any order, some maybe twice).
bool EveryPage(const std::vector<int>& pages, int pageCount);

// Why the chosen pages of a song of pageCount are not written, past `most` (SongLimits::
// MaxPagesWritten): "the song has 13,944 pages; at most 5,000 can be written at once", or
// "6,000 pages are chosen; ..." for a choice of some; empty when they may be.
std::string PageCountRefusal(const std::vector<int>& pages, int pageCount, int64_t most);

// Replaces the set of page files PageFileName(name, page, extension) by the given pages as a
// whole (PageSet): write(page, aside) writes each page's file whole at aside, in the order
// given, returning a failure's message naming the file, or "". Only when every page is
// written are they renamed into place and, when they are every page of the song's pageCount,
// the set's other recorded pages removed; a choice of pages keeps the set's others. A failure
// while writing leaves the old set whole and no new page: it returns the message, with the
// file named as the page's own, and " (no page was written)". One in the renames after says
// which pages are in place (PagesWrittenNote); the next writer of the set places the rest.
// Returns "" when the set is placed.
std::string WritePageFiles(const std::vector<int>& pages, int pageCount, const std::string& name,
                           const std::string& extension,
                           const std::function<std::string(int, const std::string&)>& write);

} // namespace korvel::pdf
