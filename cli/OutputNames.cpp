#include "cli/OutputNames.h"

#include <algorithm>
#include <filesystem>
#include <map>

namespace korvel::cli {

std::vector<std::string> OutputBases(const std::string& outDir,
                                     const std::vector<std::string>& files) {
    namespace fs = std::filesystem;
    std::vector<std::string> bases;
    for (const std::string& file : files)
        bases.push_back((fs::path(outDir) / fs::path(file).stem()).string());
    return bases;
}

namespace {

// The digits that make `longer` of `shorter`, when that is all that tells them apart.
std::optional<std::string> DigitsAfter(const std::string& shorter, const std::string& longer) {
    if (longer.size() <= shorter.size() || longer.compare(0, shorter.size(), shorter) != 0)
        return std::nullopt;
    const std::string digits = longer.substr(shorter.size());
    if (digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return digits;
}

// The first page q of the longer base whose name is a page DIGITS + q of the shorter one.
std::optional<int> MeetingPage(const std::string& digits, const std::vector<int>& shorterPages,
                               const std::vector<int>& longerPages) {
    if (digits.front() == '0') return std::nullopt; // no page number starts with 0
    for (int q : longerPages) {
        const std::string joined = digits + std::to_string(q);
        if (joined.size() > 9) continue; // more pages than any song has
        if (std::binary_search(shorterPages.begin(), shorterPages.end(), std::stoi(joined)))
            return q;
    }
    return std::nullopt;
}

std::vector<int> PagesOf(size_t input, const std::vector<int>& chosen,
                         const std::function<int(size_t)>& pageCount) {
    std::vector<int> pages = chosen;
    if (pages.empty())
        for (int p = 1, count = pageCount(input); p <= count; ++p) pages.push_back(p);
    std::sort(pages.begin(), pages.end());
    return pages;
}

} // namespace

std::optional<OutputClash> FindOutputClash(const std::vector<std::string>& bases,
                                           bool numberedPages, const std::vector<int>& chosen,
                                           const std::function<int(size_t)>& pageCount) {
    std::map<std::string, size_t> seen;
    for (size_t i = 0; i < bases.size(); ++i) {
        const auto [at, added] = seen.emplace(bases[i], i);
        if (!added) return OutputClash{at->second, i, bases[i]};
    }
    if (!numberedPages) return std::nullopt;
    std::map<size_t, std::vector<int>> pages; // counted once, and only where names could meet
    auto pagesOf = [&](size_t i) -> const std::vector<int>& {
        auto found = pages.find(i);
        if (found == pages.end()) found = pages.emplace(i, PagesOf(i, chosen, pageCount)).first;
        return found->second;
    };
    // The bases a base begins follow it in sorted order; most have none.
    for (auto shorter = seen.begin(); shorter != seen.end(); ++shorter)
        for (auto longer = std::next(shorter);
             longer != seen.end() && longer->first.starts_with(shorter->first); ++longer) {
            const std::optional<std::string> digits = DigitsAfter(shorter->first, longer->first);
            if (!digits) continue;
            const size_t i = shorter->second, j = longer->second;
            if (const std::optional<int> q = MeetingPage(*digits, pagesOf(i), pagesOf(j)))
                return OutputClash{std::min(i, j), std::max(i, j),
                                   longer->first + std::to_string(*q)};
        }
    return std::nullopt;
}

} // namespace korvel::cli
