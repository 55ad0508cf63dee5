#include "render/TextDecoding.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

struct DecodeCase {
    const char* bytes;
    int charset;
    const char16_t* expected;
};

TEST(TextDecodingTest, DecodesByCharset) {
    const DecodeCase cases[] = {
        {"Takt Line", 1, u"Takt Line"},
        {"\xe8", 238, u"\u010d"}, // č in Windows-1250
        {"\x8a\x9e\xa3", 238, u"\u0160\u017e\u0141"},
        {"\xc4\x8d", 238, u"\u00c4\u0164"}, // UTF-8 bytes, but the charset says 1250
        {"\xc4\x8d", 1, u"\u010d"},         // valid UTF-8
        {"\xe8", 1, u"\u010d"},             // not UTF-8: Windows-1250
        {"a\xc4", 1, u"a\u00c4"},           // cut-off sequence is not UTF-8
        {"\xe2\x82\xac", 1, u"\u20ac"},
        {"\x80\x81", 1, u"\u20ac\u0081"}, // unassigned 0x81 keeps its value
        {"", 238, u""},
        {"\xf0\x9f\x8e\xb5", 1, u"\U0001F3B5"}, // four bytes
        {"\xef\xbb\xbf"
         "A",
         1, u"\ufeffA"},                                      // a byte order mark stays
        {"\xc0\xaf", 1, u"\u0154\u017b"},                     // overlong: not UTF-8
        {"\xed\xa0\x80", 1, u"\u00ed\u00a0\u20ac"},           // a surrogate: not UTF-8
        {"\xf4\x90\x80\x80", 1, u"\u00f4\u0090\u20ac\u20ac"}, // past U+10FFFF
    };
    for (const DecodeCase& c : cases)
        EXPECT_EQ(DecodePageText(c.bytes, c.charset), QString::fromUtf16(c.expected))
            << c.bytes << " charset " << c.charset;
}

} // namespace
} // namespace korvel
