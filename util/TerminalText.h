// The one rule for a text of outside origin (a file's name, a file's texts) that is printed:
// it must not break the lines of a table, nor, on a terminal, move the cursor, clear the
// screen or set the window's title.
#pragma once

#include <string>
#include <string_view>

namespace korvel {

// The text with tab and newline written as \t and \n. For a terminal the other control bytes
// too, as \xHH, and the C1 controls of UTF-8 (U+0080..U+009F) as \u0080..\u009f; a pipe or a
// file gets those bytes as they are.
std::string Escape(std::string_view text, bool terminal = false);
// The same, appended to out: tables are written a row at a time.
void AppendEscaped(std::string& out, std::string_view text, bool terminal);

} // namespace korvel
