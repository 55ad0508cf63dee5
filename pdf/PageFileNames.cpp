/*
 * Builds one file name per page and hands the pages to a caller's function in turn, stopping at
 * the first error message and adding which pages come before and from that point.
 */
#include "pdf/PageFileNames.h"

namespace korvel::pdf {

namespace {

// "page 3", "pages 1-3, 5"
std::string PageList(const std::vector<int>& pages) {
    std::string list;
    for (size_t i = 0; i < pages.size();) {
        // A run grows only while the next page is exactly one higher, so the given order counts:
        // 1, 2, 3, 5 becomes "1-3, 5", but 3, 2, 2 stays "3, 2, 2".
        size_t j = i;
        while (j + 1 < pages.size() && pages[j + 1] == pages[j] + 1) ++j;
        if (!list.empty()) list += ", ";
        list += std::to_string(pages[i]);
        if (j > i) list += "-" + std::to_string(pages[j]);
        i = j + 1;
    }
    return (pages.size() == 1 ? "page " : "pages ") + list;
}

} // namespace

std::string PagesWrittenNote(const std::vector<int>& written, const std::vector<int>& notWritten) {
    if (written.empty()) return " (no page was written)";
    return " (written: " + PageList(written) + "; not written: " + PageList(notWritten) + ")";
}

std::string PageFileName(const std::string& name, int page, const std::string& extension) {
    std::string base = name;
    // The length test comes first because the unsigned subtraction would wrap for a name shorter
    // than the extension.
    if (!extension.empty() && base.size() >= extension.size() &&
        base.compare(base.size() - extension.size(), extension.size(), extension) == 0)
        base.erase(base.size() - extension.size());
    return base + std::to_string(page) + extension;
}

std::string WritePageFiles(const std::vector<int>& pages, const std::string& name,
                           const std::string& extension,
                           const std::function<std::string(int, const std::string&)>& write) {
    // The failing page opens the unwritten part: with pages 1, 2, 3, 5 and a failure at i = 2, 1-2
    // are written and 3, 5 are not.
    for (size_t i = 0; i < pages.size(); ++i) {
        const std::string error = write(pages[i], PageFileName(name, pages[i], extension));
        // The pages before stay: say that the set is incomplete.
        if (!error.empty())
            return error + PagesWrittenNote({pages.begin(), pages.begin() + long(i)},
                                            {pages.begin() + long(i), pages.end()});
    }
    return "";
}

} // namespace korvel::pdf
