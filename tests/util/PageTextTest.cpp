#include "util/PageText.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

struct LeadingCase {
    const char* what;
    std::string text;
    size_t most;
    std::string kept; // the bytes given back
};

// The leading characters read as they do in the whole text, whichever way it reads.
TEST(PageTextTest, LeadingTextReadsAsTheStartOfTheWhole) {
    const std::string e = "\xC3\xA9"; // é in UTF-8
    const LeadingCase cases[] = {
        {"short text as it is", "Tit\xE8le", 6, "Tit\xE8le"},
        {"as many characters as asked", "abc", 3, "abc"},
        {"ASCII cut", "abcdef", 4, "abcd"},
        {"UTF-8 cut between characters", e + e + e + "\xF0\x9F\x8E\xB5" + e, 4,
         e + e + e + "\xF0\x9F\x8E\xB5"},
        {"UTF-8 of fewer characters than bytes", e + e + e, 4, e + e + e},
        // As a whole Windows-1250 (the last byte is no UTF-8), though its start is UTF-8.
        {"Windows-1250 written as UTF-8", e + e + "\xFF", 2, "\xC4\x82\xC2\xA9"},
        {"Windows-1250 cut",
         "\xE8"
         "abc",
         2,
         "\xC4\x8D"
         "a"},
    };
    for (const LeadingCase& c : cases) {
        const std::string kept = LeadingPageText(c.text, c.most);
        EXPECT_EQ(kept, c.kept) << c.what;
        const std::u32string whole = PageCharacters(c.text);
        EXPECT_EQ(PageCharacters(kept), whole.substr(0, c.most)) << c.what;
    }
}

} // namespace
} // namespace korvel
