#include "staff/StaffFixture.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

using test::CountText;
using test::OpTexts;
using test::StaffSong;
using test::TextsOf;

const std::string kStaff = ",,,,,,,,,,,,,,,,,,,,,,,,,,,";

// Two 4-column bars of 4/4 at 96 ticks a quarter: the whole page, operation by operation.
TEST(StaffDraw, OnePageOfNotesAndRests) {
    StaffSong s;
    s.Bar(0, 96);
    s.Note(0, 96, 60);    // quarter C, one ledger line
    s.Note(96, 96, 64);   // quarter E
    s.Rest(192, 192);     // half rest
    s.Bar(384, 96);       //
    s.Note(384, 384, 67); // whole G
    const StaffBook book = s.Print();
    ASSERT_EQ(book.StaffPages.size(), 2u);
    const std::vector<std::string> expected = {
        "text 10 10 Arial 25 238 Song",
        "text 15 50 Arial 8 238 Staff 1",
        "text 10 80 Korvel 20 1 " + kStaff,
        "text 15 80 Korvel 20 1 a",
        "line 10 90 10 118 1",
        "text 32 50 Korvel 14 1 1",
        "text 50 90 Korvel 20 1 c",
        "text 48 90 Korvel 20 1 q",
        "text 68 83 Korvel 20 1 c",
        "text 86 75 Korvel 20 1 X",
        "text 134 80 Korvel 20 1 o", // 18 x 4 + 21 after the bar's content start
        "text 128 50 Korvel 14 1 2",
        "text 146 77 Korvel 20 1 z",
        "text 227 80 Korvel 20 1 o", // the last bar closes 18 x 4 + 18 after its start
    };
    EXPECT_EQ(OpTexts(book.StaffPages[1]), expected);
}

// A title or a staff name of megabytes: each page carries what its width can show, the first
// 750 characters, and no more.
TEST(StaffDraw, LongNamesAreCutToThePageWidth) {
    const std::string title = "Title " + std::string(3'000'000, 'x');
    const std::string name = "\xC3\xA9" + std::string(2'000'000, 'n'); // UTF-8, é first
    StaffSong s;
    s.song.TrackNames[1] = name;
    s.Bars(400, 384, 96); // more than one page
    const StaffBook book = s.Print(title);
    ASSERT_GT(book.PageCount, 1);
    for (int32_t p = 1; p <= book.PageCount; ++p) {
        const PageImage& page = book.StaffPages[size_t(p)];
        size_t bytes = 0;
        for (const DrawOp& op : page.Ops())
            if (op.Kind == DrawOp::Kind::Text) bytes += page.TextAt(op).Text.size();
        EXPECT_LT(bytes, 20'000u) << p;
        EXPECT_EQ(TextsOf(page, "Arial", 25),
                  std::vector<std::string>{"text 10 10 Arial 25 238 " + title.substr(0, 750)});
        EXPECT_EQ(TextsOf(page, "Arial", 8).front(),
                  "text 15 50 Arial 8 238 " + name.substr(0, 751));
    }
}

// A key change after the first bar line, and a second system with the key in force.
TEST(StaffDraw, KeyChangeAndNewSystem) {
    StaffSong s;
    s.Bar(0, 48);
    s.Key(0, 2);
    for (int b = 0; b < 4; ++b) {
        if (b > 0) s.Bar(384 * b, 48);
        s.Rest(384 * b, 384);
    }
    const StaffBook book = s.Print("");
    const std::vector<std::string> expected = {
        "text 10 10 Arial 25 238 ", // an empty name is still drawn
        "text 15 50 Arial 8 238 Staff 1",  "text 10 80 Korvel 20 1 " + kStaff,
        "text 15 80 Korvel 20 1 a",        "line 10 90 10 118 1",
        "text 32 50 Korvel 14 1 1",        "text 41 63 Korvel 20 1 j",
        "text 48 73 Korvel 20 1 j",        "text 67 75 Korvel 20 1 Z",
        "text 223 80 Korvel 20 1 o",       "text 217 50 Korvel 14 1 2",
        "text 235 75 Korvel 20 1 Z",       "text 391 80 Korvel 20 1 o",
        "text 385 50 Korvel 14 1 3",       "text 403 75 Korvel 20 1 Z",
        "text 556 80 Korvel 20 1 o", // the line's last bar closes 18 x 8 + 18 after its start
        "text 15 150 Arial 8 238 Staff 1", "text 10 180 Korvel 20 1 " + kStaff,
        "text 15 180 Korvel 20 1 a",       "line 10 190 10 218 1",
        "text 40 163 Korvel 20 1 j",       "text 47 173 Korvel 20 1 j",
        "text 51 150 Korvel 14 1 4",       "text 69 175 Korvel 20 1 Z",
        "text 222 180 Korvel 20 1 o",
    };
    EXPECT_EQ(OpTexts(book.StaffPages[1]), expected);
    EXPECT_EQ(book.BarPlacement[4], (BarPlace{2, 1}));
}

// Meter numbers stand 3 pixels after the bar's start and push its notes 18 pixels right.
TEST(StaffDraw, MeterSignOnEveryStaff) {
    StaffSong s(2);
    s.Bar(0, 96);
    s.Meter(0, 3, 4);
    s.Rest(0, 288, 1);
    s.Note(0, 288, 72, 2);
    const std::vector<std::string> texts = OpTexts(s.Print().StaffPages[1]);
    ASSERT_GE(texts.size(), 8u);
    const std::vector<std::string> tail(texts.end() - 8, texts.end());
    const std::vector<std::string> expected = {
        "text 44 65 Korvel 20 1 3",  "text 44 80 Korvel 20 1 4",   "text 44 165 Korvel 20 1 3",
        "text 44 180 Korvel 20 1 4", "text 68 75 Korvel 20 1 X .", "text 68 166 Korvel 20 1 w .",
        "text 131 80 Korvel 20 1 o", "text 131 180 Korvel 20 1 o",
    };
    EXPECT_EQ(tail, expected);
    EXPECT_EQ(texts[7], "line 10 90 10 218 1"); // the left line joins both staves
}

using OpKind = decltype(DrawOp::Kind);

int CountKind(const PageImage& page, OpKind kind) {
    int n = 0;
    for (const DrawOp& op : page.Ops()) n += op.Kind == kind;
    return n;
}

// Ten staves and the analysis row: the second group holds only the analysis row.
TEST(StaffDraw, GroupsOfTenRowsInterleaveTheirPages) {
    StaffSong s(10);
    s.options.CheckBoxAnalysis = true;
    s.Bars(10, 384, 48);
    const StaffBook book = s.Print();
    EXPECT_EQ(book.Groups, 2);
    EXPECT_EQ(book.Pages, 3);
    EXPECT_EQ(book.PageCount, 6);
    ASSERT_EQ(book.StaffPages.size(), 7u);
    struct Case {
        int entry, staves, barLines, lines;
        std::vector<std::string> barNumbers;
    };
    const Case cases[] = {
        {1, 10, 40, 1, {"1", "2", "3", "4"}},
        {2, 0, 0, 0, {"1", "2", "3", "4"}},
        {4, 0, 0, 0, {"5", "6", "7", "8"}},
        {6, 0, 0, 0, {"9", "10"}},
    };
    for (const Case& c : cases) {
        const PageImage& page = book.StaffPages[size_t(c.entry)];
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(CountText(page, kStaff), c.staves);
        EXPECT_EQ(CountText(page, "o"), c.barLines);
        EXPECT_EQ(CountKind(page, DrawOp::Kind::Line), c.lines);
        std::vector<std::string> numbers;
        for (const DrawOp& op : page.Ops())
            if (op.Kind == DrawOp::Kind::Text && page.TextAt(op).Size == 14) {
                numbers.push_back(std::string(page.TextAt(op).Text));
                EXPECT_EQ(op.Text.Y, 50);
            }
        EXPECT_EQ(numbers, c.barNumbers);
        EXPECT_EQ(OpTexts(page).front(), "text 10 10 Arial 25 238 Song");
    }
}

// A later page begins with the key in force; after a change to C it begins with none.
TEST(StaffDraw, PagesBeginWithTheKeyInForce) {
    for (const bool cancel : {false, true}) {
        StaffSong s(6);
        s.Bar(0, 48);
        s.Key(0, 3);
        s.Rest(0, 384);
        s.Bar(384, 48);
        if (cancel) s.Key(384, 0);
        s.Rest(384, 384);
        for (int b = 2; b < 8; ++b) {
            s.Bar(384 * b, 48);
            s.Rest(384 * b, 384);
        }
        const StaffBook book = s.Print();
        ASSERT_GE(book.Pages, 2);
        const PageImage& first = book.StaffPages[1];
        const PageImage& second = book.StaffPages[2];
        SCOPED_TRACE(cancel);
        EXPECT_EQ(CountText(first, "j"), 18);
        EXPECT_EQ(CountText(first, "'"), cancel ? 18 : 0);
        EXPECT_EQ(CountText(second, "j"), cancel ? 0 : 18);
        EXPECT_EQ(CountText(second, "'"), 0);
    }
}

// A page whose first bar line is followed by a key row leaves the signature to that row.
TEST(StaffDraw, KeyRowAtThePageStartDrawsInsteadOfTheSignature) {
    struct Case {
        int keyAtPage2;
        int sharps, naturals;
    };
    const Case cases[] = {{-1, 18, 0}, {0, 0, 18}};
    for (const Case& c : cases) {
        StaffSong s(6);
        for (int b = 0; b < 6; ++b) {
            s.Bar(384 * b, 48);
            if (b == 0) s.Key(0, 3);
            if (b == 3 && c.keyAtPage2 >= 0) s.Key(384 * b, c.keyAtPage2);
            s.Rest(384 * b, 384);
        }
        const StaffBook book = s.Print();
        ASSERT_EQ(book.BarPlacement[4], (BarPlace{1, 2})); // 563 + 168 > 725
        const PageImage& second = book.StaffPages[2];
        EXPECT_EQ(CountText(second, "j"), c.sharps) << c.keyAtPage2;
        EXPECT_EQ(CountText(second, "'"), c.naturals) << c.keyAtPage2;
    }
}

// Bars without notes have no columns: closing lines 21 after the content start inside a
// line, 18 at the end of the page.
TEST(StaffDraw, EmptyBarsHaveNoColumns) {
    StaffSong s;
    s.Bar(0, 5000000);
    s.Bar(384, 5000000);
    const std::vector<std::string> texts = TextsOf(s.Print().StaffPages[1], "Korvel", 20);
    const std::vector<std::string> barLines(texts.end() - 2, texts.end());
    EXPECT_EQ(barLines,
              (std::vector<std::string>{"text 62 80 Korvel 20 1 o", "text 83 80 Korvel 20 1 o"}));
}

int LineCount(const PageImage& page) {
    int lines = 0;
    for (const DrawOp& op : page.Ops()) lines += op.Kind == DrawOp::Kind::Line;
    return lines;
}

// Two beats of triplet eighths: the first beamed as one shows its 3 alone, the second, with a
// rest in it, a bracket as well; each triplet eighth has the glyph of an eighth.
TEST(StaffDraw, TripletsShowTheirThreeAndABracketWhereUnbeamed) {
    auto song = [](std::vector<TupletSpan> spans) {
        StaffSong s;
        s.Bar(0, 32);
        for (int32_t start : {0, 32, 64}) {
            const int32_t n = s.Note(start, 32, 72 + start / 16);
            s.Beam(n).Beamed = 1;
        }
        s.Note(96, 32, 72);
        s.Rest(128, 32);
        s.Note(160, 32, 74);
        s.Rest(192, 192);
        s.table.TupletSpans = std::move(spans);
        return s;
    };
    StaffSong triplets = song({{1, 0, 96}, {1, 96, 192}}), plain = song({});
    const StaffBook book = triplets.Print(), plainBook = plain.Print();
    EXPECT_EQ(CountText(book.StaffPages[1], "3"), 2);
    EXPECT_EQ(LineCount(book.StaffPages[1]) - LineCount(plainBook.StaffPages[1]),
              4); // the hooks and the bracket on both sides of its 3

    StaffSong eighth;
    eighth.Bar(0, 48);
    const int32_t n = eighth.Note(0, 48, 72);
    eighth.Rest(48, 336);
    EXPECT_EQ(NoteGlyph(triplets.Rows(), 5, false), NoteGlyph(eighth.Rows(), n, false));
}

} // namespace
} // namespace korvel
