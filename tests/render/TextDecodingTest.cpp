#include "render/TextDecoding.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

struct DecodeCase {
    const char* bytes;
    const char16_t* expected;
};

TEST(TextDecodingTest, Utf8WhenValidElseWindows1250) {
    const DecodeCase cases[] = {
        {"Takt Line", u"Takt Line"},
        {"\xe8", u"\u010d"}, // not UTF-8: č in Windows-1250
        {"\x8a\x9e\xa3", u"\u0160\u017e\u0141"},
        {"W\xc3\xa4r Gott", u"W\u00e4r Gott"}, // a title in UTF-8, not "WĂ¤r Gott"
        {"\xc4\x8d", u"\u010d"},
        {"a\xc4", u"a\u00c4"}, // cut-off sequence is not UTF-8
        {"\xe2\x82\xac", u"\u20ac"},
        {"\x80\x81", u"\u20ac\u0081"}, // unassigned 0x81 keeps its value
        {"", u""},
        {"\xf0\x9f\x8e\xb5", u"\U0001F3B5"}, // four bytes
        {"\xef\xbb\xbf"
         "A",
         u"\ufeffA"},                                      // a byte order mark stays
        {"\xc0\xaf", u"\u0154\u017b"},                     // overlong: not UTF-8
        {"\xed\xa0\x80", u"\u00ed\u00a0\u20ac"},           // a surrogate: not UTF-8
        {"\xf4\x90\x80\x80", u"\u00f4\u0090\u20ac\u20ac"}, // past U+10FFFF
    };
    for (const DecodeCase& c : cases)
        EXPECT_EQ(DecodePageText(c.bytes), QString::fromUtf16(c.expected)) << c.bytes;
}

} // namespace
} // namespace korvel
