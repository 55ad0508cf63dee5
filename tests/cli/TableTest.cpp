// Texts of the file in korvel-cli's tables: bytes as they are for a pipe, and on a terminal
// no control byte that could move the cursor or clear the screen.
#include "cli/Table.h"

#include <gtest/gtest.h>

namespace korvel::cli {
namespace {

TEST(TableTest, ControlBytesAreEscapedOnlyForATerminal) {
    const struct {
        std::string text, piped, terminal;
    } cases[] = {
        {"Tune\tname\n", "Tune\\tname\\n", "Tune\\tname\\n"},
        {"\x1b[2J", "\x1b[2J", "\\x1b[2J"},
        {std::string("a\rb\0c", 5), std::string("a\rb\0c", 5), "a\\x0db\\x00c"},
        {"\x7f\xc3\xa4\x9e", "\x7f\xc3\xa4\x9e", "\\x7f\xc3\xa4\x9e"}, // letters stay letters
        {"\xc2\x9b"
         "2J\xc2\xa0",
         "\xc2\x9b"
         "2J\xc2\xa0",
         "\\u009b2J\xc2\xa0"},                                          // UTF-8 CSI
        {"\x1b]0;owned\x07", "\x1b]0;owned\x07", "\\x1b]0;owned\\x07"}, // window title
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Escape(c.text), c.piped);
        EXPECT_EQ(Escape(c.text, true), c.terminal);
    }
}

} // namespace
} // namespace korvel::cli
