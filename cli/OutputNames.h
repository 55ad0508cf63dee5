// The files a batch writes into its folder, known before anything is written, so that two
// inputs never write the same file.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvel::cli {

// Each input's outputs are named after it: DIR/STEM.
std::vector<std::string> OutputBases(const std::string& outDir,
                                     const std::vector<std::string>& files);

struct OutputClash {
    size_t First = 0; // the inputs, by index
    size_t Second = 0;
    std::string Name; // a name both would write, as BASE + page number, or the base itself
};

// The first two inputs whose outputs share a name. With numbered pages (NAME1.png, ...) a
// base that is another followed by digits can meet it: page 11 of "song" and page 1 of
// "song1" are both "song11". The pages are `chosen`, or all of an input's when it is empty;
// pageCount(i) tells input i's pages and is asked only where two names could meet.
std::optional<OutputClash> FindOutputClash(const std::vector<std::string>& bases,
                                           bool numberedPages, const std::vector<int>& chosen,
                                           const std::function<int(size_t)>& pageCount);

} // namespace korvel::cli
