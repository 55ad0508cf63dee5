/*
 * Turns a base name and a list of page numbers into one file per page, and words the messages for
 * when that cannot be done. WritePageFiles drives the export: it drops repeated pages, checks each
 * target name, opens a PageSet, has the caller's writer fill each aside file, then lets the
 * PageSet put them in place. The PageSet is a local there, so an early return after a failed write
 * also cleans up through its destructor.
 */
#include "pdf/PageFileNames.h"

#include "pdf/PageSet.h"
#include "song/SongLimits.h"
#include "util/KUtils.h"

#include <algorithm>
#include <set>

namespace korvel::pdf {

std::vector<int> EachOnce(const std::vector<int>& pages) {
    std::vector<int> once;
    std::set<int> seen;
    for (int page : pages)
        if (seen.insert(page).second) once.push_back(page);
    return once;
}

namespace {

// "page 3", "pages 1-3, 5"
std::string PageList(const std::vector<int>& pages) {
    std::string list;
    for (size_t i = 0; i < pages.size();) {
        // j runs to the last page of a consecutive ascending run: 1, 2, 3, 5 gives "1-3, 5", while
        // 3, 2, 1 stays three separate entries.
        size_t j = i;
        while (j + 1 < pages.size() && pages[j + 1] == pages[j] + 1) ++j;
        if (!list.empty()) list += ", ";
        list += std::to_string(pages[i]);
        if (j > i) list += "-" + std::to_string(pages[j]);
        i = j + 1;
    }
    return (pages.size() == 1 ? "page " : "pages ") + list;
}

// A writer's message names the file it wrote, which is the page's aside.
std::string NamingThePage(std::string message, const std::string& aside, const std::string& file) {
    // The search resumes past the inserted name, so replaced text is never scanned again.
    for (size_t at = 0; (at = message.find(aside, at)) != std::string::npos; at += file.size())
        message.replace(at, aside.size(), file);
    return message;
}

} // namespace

std::string PagesWrittenNote(const std::vector<int>& written, const std::vector<int>& notWritten) {
    if (written.empty()) return " (no page was written)";
    return " (written: " + PageList(written) + "; not written: " + PageList(notWritten) + ")";
}

std::string PageFileBase(const std::string& name, const std::string& extension) {
    std::string base = name;
    // The size test comes first because the subtraction would wrap around for a name shorter than
    // the extension.
    if (!extension.empty() && base.size() >= extension.size() &&
        base.compare(base.size() - extension.size(), extension.size(), extension) == 0)
        base.erase(base.size() - extension.size());
    return base;
}

std::string PageFileName(const std::string& name, int page, const std::string& extension) {
    return PageFileBase(name, extension) + std::to_string(page) + extension;
}

bool EveryPage(const std::vector<int>& pages, int pageCount) {
    const std::set<int> chosen(pages.begin(), pages.end());
    // Distinct whole numbers, as many as pageCount, with lowest 1 and highest pageCount, leave no
    // room for a gap. No pages of a song of 0 counts as every page.
    return int(chosen.size()) == pageCount &&
           (chosen.empty() || (*chosen.begin() == 1 && *chosen.rbegin() == pageCount));
}

std::string PageCountRefusal(const std::vector<int>& pages, int pageCount, int64_t most) {
    // Repeated pages count here, since the list is taken as given.
    const auto count = int64_t(pages.size());
    if (count <= most) return "";
    const std::string has = count == pageCount && EveryPage(pages, pageCount)
                                ? "the song has " + WithThousands(count) + " pages"
                                : WithThousands(count) + " pages are chosen";
    return has + "; at most " + WithThousands(most) + " can be written at once";
}

std::string WritePageFiles(const std::vector<int>& pages, int pageCount, const std::string& name,
                           const std::string& extension,
                           const std::function<std::string(int, const std::string&)>& write) {
    const std::vector<int> set = EachOnce(pages);
    if (set.empty()) return "";
    const std::string none = PagesWrittenNote({}, set);
    // All names are checked before the set is opened, so a refused one leaves the disk as it was.
    for (int page : set) {
        const std::string file = PageFileName(name, page, extension);
        if (std::string why = NotAPlainFile(file); !why.empty())
            return "Cannot write file " + file + ": " + why + none;
    }
    PageSet pageSet(name, extension);
    if (std::string why = pageSet.Open(); !why.empty())
        return "Cannot write file " + pageSet.File(set.front()) + ": " + why + none;
    for (int page : set) {
        const std::string error = write(page, pageSet.Aside(page));
        // What was written aside goes with pageSet; the old set is untouched.
        if (!error.empty())
            return NamingThePage(error, pageSet.Aside(page), pageSet.File(page)) + none;
    }
    // Place needs each page only once, which EachOnce ensured; its second argument decides whether
    // recorded pages outside the set are removed.
    return pageSet.Place(set, EveryPage(set, pageCount));
}

} // namespace korvel::pdf
