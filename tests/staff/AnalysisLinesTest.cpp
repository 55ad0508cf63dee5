/*
 * Checks which text lines the analysis of a note puts on a staff page, at which heights and in
 * which order. The first test draws single analyses on a bare canvas, the second takes the base
 * line alone, and the last prints whole songs, where the base line follows from the staves of the
 * group.
 */
#include "staff/AnalysisLines.h"
#include "staff/StaffFixture.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

using test::OpTexts;
using test::StaffSong;
using test::TextsOf;

AXRE Analysed(const std::string& label, uint8_t code, const std::string& tones) {
    AXRE a;
    a.AAOut.ChordLabel = label;
    a.AAOut.ChordCode = code;
    a.AAOut.ChordTones = tones;
    a.TAOut.KeyModeLabel = "M";
    a.TAOut.KeyLabel = "G/e";
    a.FunctionLabel = "D";
    return a;
}

// The lines stand at x 47, 3 left of the note's column at 50.
std::string Line(int y, const std::string& text) {
    return "text 47 " + std::to_string(y) + " Arial 8 238 " + text;
}

// Column x0 = 50 and base line y0 = 205.
TEST(AnalysisLines, LinesInDrawingOrder) {
    struct Case {
        const char* what;
        AXRE analysis;
        StaffOptions options;
        std::vector<std::string> expected;
    };
    const StaffOptions all{true, 0, true, true, true};
    const Case cases[] = {
        {"all",
         Analysed("D7", kD7, "D-Fis-A-C"),
         all,
         {Line(255, "D7"), Line(305, "D"), Line(275, "M"), Line(285, "G/e")}},
        {"CC shows its tones",
         Analysed("CC", kComplex, "C-E-G"),
         all,
         {Line(255, "CC"), Line(265, "C-E-G"), Line(305, "D"), Line(275, "M"), Line(285, "G/e")}},
        {"CC without tones still writes its empty line",
         Analysed("CC", kComplex, ""),
         all,
         {Line(255, "CC"), Line(265, ""), Line(305, "D"), Line(275, "M"), Line(285, "G/e")}},
        {"no label, no tones",
         Analysed("", kComplex, "C-E-G"),
         all,
         {Line(305, "D"), Line(275, "M"), Line(285, "G/e")}},
        {"moved up",
         Analysed("D7", kD7, ""),
         {true, 50, true, true, true},
         {Line(205, "D7"), Line(255, "D"), Line(225, "M"), Line(235, "G/e")}},
        {"moved down",
         Analysed("D7", kD7, ""),
         {true, -50, true, true, true},
         {Line(305, "D7"), Line(355, "D"), Line(325, "M"), Line(335, "G/e")}},
        {"no chords",
         Analysed("CC", kComplex, "C"),
         {true, 0, false, true, true},
         {Line(305, "D"), Line(275, "M"), Line(285, "G/e")}},
        {"no keys",
         Analysed("D7", kD7, ""),
         {true, 0, true, false, true},
         {Line(255, "D7"), Line(305, "D")}},
        {"no functions",
         Analysed("D7", kD7, ""),
         {true, 0, true, true, false},
         {Line(255, "D7"), Line(275, "M"), Line(285, "G/e")}},
        {"all empty", AXRE{}, all, {}},
    };
    for (const Case& c : cases) {
        PageImage page;
        StaffCanvas canvas(page);
        DrawAnalysisLines(canvas, c.analysis, 50, 205, c.options);
        EXPECT_EQ(OpTexts(page), c.expected) << c.what;
    }
}

TEST(AnalysisLines, BaseLineUnderTheLastStaffOfTheGroup) {
    // The base line is 25 below the top of the group's last staff, with staves 100 apart: two
    // staves from 80 give 80 + 100 + 25 = 205. A group without a staff gets 80 - 25 = 55.
    EXPECT_EQ(AnalysisBaseY(80, 1, 2), 205);
    EXPECT_EQ(AnalysisBaseY(80, 1, 1), 105);
    EXPECT_EQ(AnalysisBaseY(80, 11, 10), 55); // the group holds no staff
}

// Staves, one bar, a labelled quarter on staff 1 at x0 = 50.
StaffBook PrintLabelled(int staves, bool analysis) {
    StaffSong s(staves);
    s.options.CheckBoxAnalysis = analysis;
    s.Bar(0, 96);
    const int32_t n = s.Note(0, 96, 67);
    s.Spelled(n).AAOut.ChordLabel = "D7";
    s.Spelled(n).FunctionLabel = "D";
    for (int st = 2; st <= staves; ++st) s.Rest(0, 384, st);
    return s.Print();
}

TEST(AnalysisLines, OnThePagesOfTheLastGroup) {
    struct Case {
        int staves;
        bool analysis;
        int entry;
        std::vector<std::string> expected; // Arial 8 texts other than staff names
    };
    // Ten staves fill the first group, so the labels move to entry 2 with its base line at 55: the
    // chord at 55 + 50 = 105, the function at 55 + 100 = 155.
    const Case cases[] = {
        {2, true, 1, {Line(255, "D7"), Line(305, "D")}},
        {2, false, 1, {}},
        {10, true, 1, {}},
        {10, true, 2, {Line(105, "D7"), Line(155, "D")}},
    };
    for (const Case& c : cases) {
        const StaffBook book = PrintLabelled(c.staves, c.analysis);
        ASSERT_LT(size_t(c.entry), book.StaffPages.size());
        std::vector<std::string> lines;
        // Staff names share the font and size of the analysis lines, so they are dropped before
        // comparing.
        for (const std::string& t : TextsOf(book.StaffPages[size_t(c.entry)], "Arial", 8))
            if (t.find(" Staff ") == std::string::npos) lines.push_back(t);
        EXPECT_EQ(lines, c.expected) << c.staves << " " << c.analysis << " " << c.entry;
    }
}

} // namespace
} // namespace korvel
