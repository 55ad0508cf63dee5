// The names a batch writes, checked before anything is written.
#include "cli/OutputNames.h"

#include <gtest/gtest.h>

#include <map>

namespace korvel::cli {
namespace {

// Runs a table of batches through FindOutputClash and compares the name it reports, if any, with
// the expected one. The lambda stands in for page counting and fails the test when a count is
// requested that the case does not list, so needless counting is caught as well as wrong answers.
TEST(OutputNamesTest, TwoInputsThatWouldWriteOneFile) {
    struct Case {
        const char* what;
        std::vector<std::string> bases;
        // Page numbers follow the base with no separator: d/song page 11 and d/song1 page 1 both
        // give d/song11.
        bool numbered;
        // Empty means every page, so counts may be needed.
        std::vector<int> chosen;
        std::map<size_t, int> pages; // of each input; an input not listed must not be asked
        std::optional<std::string> clash;
    };
    const Case cases[] = {
        {"one name twice", {"d/a", "d/b", "d/a"}, false, {}, {}, "d/a"},
        {"song's page 11 is song1's page 1",
         {"d/song", "d/song1"},
         true,
         {},
         {{0, 16}, {1, 1}},
         "d/song11"},
        {"song has 10 pages", {"d/song", "d/song1"}, true, {}, {{0, 10}, {1, 5}}, std::nullopt},
        {"the same, listed the other way",
         {"d/song1", "d/song"},
         true,
         {},
         {{0, 2}, {1, 12}},
         "d/song11"},
        {"chosen pages need no count", {"d/song", "d/song1"}, true, {1, 11}, {}, "d/song11"},
        {"chosen pages apart", {"d/song", "d/song1"}, true, {1, 2}, {}, std::nullopt},
        {"no page number starts with 0",
         {"d/song", "d/song0"},
         true,
         {},
         {{0, 99}, {1, 99}},
         std::nullopt},
        {"one score per input", {"d/song", "d/song1"}, false, {}, {}, std::nullopt},
        {"not digits", {"d/song", "d/songs", "d/song.x"}, true, {}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto clash = FindOutputClash(c.bases, c.numbered, c.chosen, [&](size_t i) {
            // EXPECT rather than ASSERT, which cannot return from a lambda that yields an int.
            EXPECT_TRUE(c.pages.count(i)) << "asked for the pages of input " << i;
            return c.pages.count(i) ? c.pages.at(i) : 0;
        });
        // Must stop here on a mismatch, as c.clash is dereferenced below.
        ASSERT_EQ(clash.has_value(), c.clash.has_value());
        if (clash) {
            EXPECT_EQ(clash->Name, *c.clash);
        }
    }
}

} // namespace
} // namespace korvel::cli
