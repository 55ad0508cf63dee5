// The direct PDF writer: which texts it takes, a file whose structure holds together, and
// font subsets that keep what the pages draw.
#include "pdf/PdfDocument.h"
#include "pdf/TrueType.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <regex>

namespace korvel::pdf {
namespace {

// Drawing calls recorded on a PageImage go through PdfOfPages, which returns the PDF as bytes, or
// WritePdfFile, which puts it on disk, and the tests read the result back as raw bytes and
// inflated streams. No value from either one means the pages were refused, while a failed write
// comes back as an error text and a good one as an empty text. The font tests use TrueTypeFont
// without any page, on a whole font, a subset of it and damaged copies. Pages are passed as
// pointers, so each PageImage has to outlive the call.
const std::string kMusicFont = KORVEL_SAMPLES "/../k1.ttf";

PageFonts Fonts() {
    return {kMusicFont, FindTextFont()};
}

PageImage TextPage(const char* font, int charset, const std::string& text) {
    PageImage page;
    page.DrawText(10, 10, font, 20, charset, text);
    return page;
}

TEST(PdfDocumentTest, TakesPlainTextAndLeavesTheRestToAShaper) {
    // Without a text font the direct cases below could fail for the lack of it and not for their
    // text, so the test stops here.
    ASSERT_FALSE(FindTextFont().empty()) << "fonts-liberation is installed by the build";
    struct Case {
        const char* font;
        int charset;
        // Bytes as a caller hands them over: the lone 0xE8 of the charset 238 row is not valid
        // UTF-8 and gets its meaning from the charset.
        std::string text;
        bool direct;
    };
    // clang-format off
    const Case cases[] = {
        {"Arial",     1,   "Cis Es H B T S D", true},
        {"Arial",     1,   "\xc3\x84rger",     true},  // UTF-8 Ä
        {"Arial",     238, "\xe8",             true},  // Windows-1250 č
        {"Arial",     1,   "",                 true},  // nothing to draw
        {"Korvel",    1,   "z,,,,a",           true},
        {"Arial",     1,   "a\tb",             false}, // a control character
        {"Arial",     1,   "\xd7\xa9\xd7\x9c", false}, // Hebrew: right to left
        {"Arial",     1,   "e\xcc\x81",        false}, // a combining mark
        {"Arial",     1,   "\xe4\xb8\xad",     false}, // not in the face
        {"Korvel",    1,   "\xc3\x84",         false}, // not in the music face
        {"Helvetica", 1,   "C",                false}, // not a page face
    };
    // clang-format on
    for (const Case& c : cases) {
        const PageImage page = TextPage(c.font, c.charset, c.text);
        EXPECT_EQ(PdfOfPages({&page}, Fonts()).has_value(), c.direct) << c.font << " " << c.text;
    }
    // This text is accepted with the real music font, so the two refusals below can only come from
    // the font path: one names no file, the other a readable file that holds C++ source.
    const PageImage music = TextPage("Korvel", 1, "z");
    EXPECT_FALSE(PdfOfPages({&music}, {"/nonexistent/k1.ttf", FindTextFont()}).has_value());
    EXPECT_FALSE(PdfOfPages({&music}, {__FILE__, FindTextFont()}).has_value()) << "not a font";
}

// Unpacks one zlib stream into a fixed buffer of 1 MiB. Damaged input, and a stream that needs
// more room, give a marker text instead of a failure, which then shows up where a caller searches
// the content.
std::string Inflate(const std::string& packed) {
    std::string out(1 << 20, '\0');
    // Holds the buffer's capacity on the way in and the unpacked length on the way out, which the
    // resize below relies on.
    uLongf size = uLongf(out.size());
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                   reinterpret_cast<const Bytef*>(packed.data()), uLong(packed.size())) != Z_OK)
        return "(not deflated)";
    out.resize(size);
    return out;
}

TEST(PdfDocumentTest, CrossReferencesAndStreamLengthsHoldTogether) {
    PageImage first = TextPage("Arial", 1, "Cis");
    first.DrawText(10, 60, "Korvel", 20, 1, "z");
    first.DrawLine(10, 100, 700, 100, 0);
    first.DrawBezier(100, 600, 200, 500, 300, 500, 400, 600, 2);
    const PageImage second = TextPage("Arial", 1, "Es");
    // The null pointer in the middle stands for a blank page, which still counts as a page and
    // gets a content stream of its own.
    const auto pdf = PdfOfPages({&first, nullptr, &second}, Fonts());
    ASSERT_TRUE(pdf.has_value());
    // Anything that varies between runs, such as a time stamp or a random identifier, would break
    // this.
    EXPECT_EQ(*pdf, *PdfOfPages({&first, nullptr, &second}, Fonts())) << "the same bytes each time";
    // The marker is 6 bytes long, so its last occurrence at size - 6 means nothing follows it.
    EXPECT_EQ(pdf->rfind("%%EOF\n"), pdf->size() - 6);

    const size_t startxref = pdf->rfind("startxref\n");
    // The number starts 10 bytes on, after the keyword and its line feed, and stoul stops at the
    // line end behind it.
    const size_t xref = std::stoul(pdf->substr(startxref + 10));
    ASSERT_EQ(pdf->compare(xref, 5, "xref\n"), 0);
    std::smatch m;
    // Kept as a named string because the match results in m point into it.
    const std::string table = pdf->substr(xref, startxref - xref);
    ASSERT_TRUE(std::regex_search(table, m, std::regex("xref\n0 (\\d+)\n")));
    // The count includes entry 0, which heads the list of free objects and has no body, so the
    // loop starts at 1.
    const int objects = std::stoi(m[1]);
    for (int n = 1; n < objects; ++n) {
        // Entries are exactly 20 bytes, the first 10 being the offset. For object 3 the read
        // starts 60 bytes after the header line, past entries 0 to 2.
        const size_t at = std::stoul(table.substr(m.length(0) + 20 * size_t(n), 10));
        // The 6 is the length of " 0 obj": for object 12 the comparison covers the 8 characters of
        // "12 0 obj".
        EXPECT_EQ(pdf->compare(at, std::to_string(n).size() + 6, std::to_string(n) + " 0 obj"), 0)
            << "object " << n;
    }
    EXPECT_NE(pdf->find("/Type /Pages /Count 3 "), std::string::npos);

    std::vector<std::string> streams;
    // The dictionary may hold more keys after the filter, as long as none of them contains a
    // closing bracket.
    const std::regex stream("/Length (\\d+) /Filter /FlateDecode[^>]*>>\nstream\n");
    for (auto it = std::sregex_iterator(pdf->begin(), pdf->end(), stream);
         it != std::sregex_iterator(); ++it) {
        const size_t begin = size_t(it->position(0) + it->length(0));
        const size_t length = std::stoul((*it)[1]);
        // The declared length must end right before the line feed in front of endstream; one byte
        // more or less fails here.
        EXPECT_EQ(pdf->compare(begin + length, 10, "\nendstream"), 0);
        streams.push_back(Inflate(pdf->substr(begin, length)));
    }
    // Three pages, then two faces with their outlines and character maps.
    ASSERT_EQ(streams.size(), 3u + 2 * 2);
    EXPECT_NE(streams[0].find("1 w\n10 100 m 700 100 l S\n"), std::string::npos) << streams[0];
    EXPECT_NE(streams[0].find(" c S\n"), std::string::npos);
    // At 96 dots an inch 20 points are 20 * 96 / 72 = 26.67, rounded to 27. The -1 in the text
    // matrix mirrors the glyphs vertically.
    EXPECT_NE(streams[0].find("/F0 27 Tf\n1 0 0 -1 10 "), std::string::npos) << "20 points";
    EXPECT_EQ(streams[1].find("Tj"), std::string::npos) << "the blank page";
}

TEST(TrueTypeTest, SubsetKeepsTheUsedGlyphsAndTheirParts) {
    const auto font = TrueTypeFont::Load(FindTextFont());
    ASSERT_TRUE(font.has_value());
    const uint16_t aAcute = font->GlyphOf(U'\u00C1'), a = font->GlyphOf(U'A'),
                   z = font->GlyphOf(U'Z');
    // Glyph 0 is what a character without a glyph maps to, and a subset of that would prove
    // nothing.
    ASSERT_NE(aAcute, 0);
    std::vector<bool> used(font->GlyphCount(), false);
    // Only the accented letter is marked; the plain A must come along because the composite glyph
    // refers to it by number.
    used[aAcute] = true;
    const auto subset = TrueTypeFont::Parse(font->Subset(used));
    ASSERT_TRUE(subset.has_value());
    EXPECT_EQ(subset->GlyphCount(), font->GlyphCount()) << "glyph numbers stay";
    EXPECT_EQ(subset->GlyphData(aAcute), font->GlyphData(aAcute));
    EXPECT_EQ(subset->GlyphData(a), font->GlyphData(a)) << "a part of the composite glyph";
    // Z has an outline in the full font, so its emptiness in the subset shows that it was dropped.
    // Its advance width stays.
    EXPECT_FALSE(font->GlyphData(z).empty());
    EXPECT_TRUE(subset->GlyphData(z).empty());
    EXPECT_EQ(subset->Advance(z), font->Advance(z));
    EXPECT_EQ(subset->Ascender(), font->Ascender());
}

// Nothing is expected of the values: a damaged font may be refused or may load, and then every
// read has to stay within the bytes. A crash or a sanitizer report is the failure.
TEST(TrueTypeTest, BrokenFontBytesAreRefusedOrReadInBounds) {
    std::ifstream in(kMusicFont, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(bytes.size(), 1000u);
    std::vector<std::string> broken;
    // Cuts the font short at every seventh length, starting with no bytes at all.
    for (size_t size = 0; size < bytes.size(); size += 7) broken.push_back(bytes.substr(0, size));
    for (size_t at = 0; at < bytes.size(); at += 3) {
        std::string flipped = bytes;
        // Inverts all eight bits, so a high byte of 0x00 in an offset or count becomes 0xFF and
        // points far outside the font.
        flipped[at] = char(~flipped[at]);
        broken.push_back(flipped);
    }
    for (const std::string& b : broken) {
        const auto font = TrueTypeFont::Parse(b);
        if (!font) continue;
        std::vector<bool> used(font->GlyphCount(), true);
        // The loop also takes the literal's terminating zero, and the music face has no glyph for
        // the last letter, so unmapped characters are looked up too.
        for (char32_t c : U"z,a\u00C4") {
            (void)font->Advance(font->GlyphOf(c));
            (void)font->Contours(font->GlyphOf(c));
        }
        (void)font->Subset(used);
    }
}

TEST(PdfDocumentTest, FileNameAndAFailedWrite) {
    EXPECT_EQ(PdfFileName("song"), "song.pdf");
    EXPECT_EQ(PdfFileName("song.pdf"), "song.pdf");
    // The ending is compared with its case, so capitals get a second one.
    EXPECT_EQ(PdfFileName("song.PDF"), "song.PDF.pdf");
    const PageImage page = TextPage("Arial", 1, "Cis");
    // The page itself can be drawn, so a value is present to dereference; it holds the error text,
    // of which only the part before the system's reason is compared.
    const std::string error = *WritePdfFile("/nonexistent/folder/song.pdf", {&page}, Fonts());
    EXPECT_EQ(error.rfind("Cannot write file /nonexistent/folder/song.pdf: ", 0), 0u) << error;
    EXPECT_FALSE(std::filesystem::exists("/nonexistent/folder/song.pdf"));
}

std::string FileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(PdfDocumentTest, TheFileWrittenPageByPageHoldsTheSameBytesOrIsLeftAlone) {
    const std::filesystem::path dir = testing::TempDir() + "pdf-streamed";
    // Remains of an earlier run would upset the count of directory entries at the end.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "song.pdf").string();
    PageImage first = TextPage("Arial", 1, "Cis");
    first.DrawBezier(100, 600, 200, 500, 300, 500, 400, 600, 2);
    const PageImage second = TextPage("Korvel", 1, "z,,a");
    ASSERT_EQ(WritePdfFile(path, {&first, &second}, Fonts()), "");
    EXPECT_EQ(FileText(path), *PdfOfPages({&first, &second}, Fonts()));

    // A page that needs a shaper, after one that was written: the old file stays, whole.
    const PageImage hebrew = TextPage("Arial", 1, "\xd7\xa9\xd7\x9c");
    // No value, as opposed to an error text, tells the caller that the pages were refused and the
    // disk was not at fault.
    EXPECT_FALSE(WritePdfFile(path, {&first, &hebrew}, Fonts()).has_value());
    EXPECT_EQ(FileText(path), *PdfOfPages({&first, &second}, Fonts()));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1) << "nothing aside";
}

} // namespace
} // namespace korvel::pdf
