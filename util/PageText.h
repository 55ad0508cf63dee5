// The characters of a page's text bytes, as every page writer reads them.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace korvel {

// A text is UTF-8 when its bytes are valid UTF-8 as a whole (a byte order mark stays a
// character), else Windows-1250, the code page of the program's fonts. The charset a text is
// drawn with does not change this: a title or a track name in UTF-8 reads as it was written.
std::u32string PageCharacters(std::string_view bytes);
// The same characters one by one, for a text too large to hold four bytes a character.
void ForEachPageCharacter(std::string_view bytes, const std::function<void(char32_t)>& take);

// The first `most` characters of a text, as PageCharacters reads them, in bytes that read back
// to just those: the text itself when it has no more.
std::string LeadingPageText(std::string_view bytes, size_t most);

// Appends the UTF-8 bytes of the character c.
void AppendUtf8(std::string& out, char32_t c);

} // namespace korvel
