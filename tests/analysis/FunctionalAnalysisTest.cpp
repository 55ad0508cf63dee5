#include "analysis/FunctionalAnalysis.h"

#include "support/RecordingProgress.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace korvel {
namespace {

// A table whose rows carry only what the functional analysis reads: chord and key results.
struct Fixture {
    Song song;
    RoundedTable table;

    explicit Fixture(int32_t rows) {
        song.EventCount = rows;
        table.RoundedEvents.assign(static_cast<size_t>(rows) + 2, EventRow{});
        table.AXREs.assign(static_cast<size_t>(rows) + 2, AXRE{});
        for (AXRE& r : table.AXREs) r.Tonic = kNoTonic; // only label rows keep a tonic
    }
    void Bars(std::vector<int32_t> barRows) {
        table.BarRows = {0};
        table.BarRows.insert(table.BarRows.end(), barRows.begin(), barRows.end());
        table.LastBar = static_cast<int32_t>(barRows.size());
    }
    AXRE& At(int32_t row) { return table.AXREs[static_cast<size_t>(row)]; }
    void Chord(int32_t row, uint8_t code, const std::string& tones,
               const std::string& label = "+") {
        At(row).AAOut.ChordLabel = label;
        At(row).AAOut.ChordCode = code;
        At(row).AAOut.ChordTones = tones;
    }
    void Key(int32_t row, uint8_t tonic, uint8_t mode) {
        At(row).Tonic = tonic;
        At(row).Mode = mode;
    }
    std::string Label(int32_t row) { return At(row).FunctionLabel; }
    void Run() {
        NoProgress progress;
        FunctionalAnalysis(song, table, progress);
    }
};

TEST(FunctionSymbol, DegreesOfMajorAndMinor) {
    struct Case {
        int pc, tonic, mode;
        const char* expected;
    };
    const Case cases[] = {
        {0, 0, 1, "T"},
        {2, 0, 1, "sd"},
        {4, 0, 1, "td"},
        {5, 0, 1, "S"},
        {7, 0, 1, "D"},
        {9, 0, 1, "st"},
        {11, 0, 1, "ds"},
        {1, 0, 1, ""},
        {3, 0, 1, ""},
        {6, 0, 1, ""},
        {8, 0, 1, ""},
        {10, 0, 1, ""},
        // A minor: the distance wraps below the tonic, never negative.
        {9, 9, 2, "T"},
        {11, 9, 2, "sd"},
        {0, 9, 2, "td"},
        {2, 9, 2, "S"},
        {4, 9, 2, "D"},
        {5, 9, 2, "st"},
        {7, 9, 2, "ds"},
        {8, 9, 2, ""},
        {1, 9, 2, ""},
        {3, 9, 2, ""},
        {4, 9, 0, ""}, // a mode that is neither major nor minor
    };
    for (const Case& c : cases)
        EXPECT_EQ(FunctionSymbol(c.pc, c.tonic, c.mode), c.expected)
            << "pc " << c.pc << " tonic " << c.tonic << " mode " << c.mode;
}

TEST(FunctionOfChord, ChordKindsInCMajor) {
    struct Case {
        uint8_t code;
        const char* tones;
        const char* next; // tones of the next chord row, nullptr for none
        const char* expected;
    };
    const Case cases[] = {
        {kMajor, "7 11 2 ", nullptr, "D"},       // G major
        {kMinor, "9 0 4 ", nullptr, "st"},       // A minor
        {kDiminished, "11 2 5 ", nullptr, "ds"}, // B diminished
        {kMajor, "1 5 8 ", nullptr, ""},         // C sharp major: no degree
        {kFifthOnly, "", nullptr, "T"},          // "5." without tones is rooted on 0
        {kComplex, "0 4 7 11 ", nullptr, "T"},   // major seventh holds its root triad
        {kDm7, "11 2 5 9 ", nullptr, "sd"},    // half-diminished: D is the first tone with a fifth
        {kDm7NoFifth, "2 0 7 ", nullptr, "D"}, // the search starts at the root: 7 before 0
        {kComplex, "0 1 2 ", nullptr, "FX"},   // no fifth anywhere
        {kDim7, "11 2 5 8 ", "0 4 7 ", "ds"},  // H leads to C, F to E: d = 4
        {kDim7, "8 11 2 5 ", "0 4 7 ", "FX"},  // neither 1 nor 3 in C major
        {kDim7NoThird, "5 8 11 2 ", "0 4 7 ", "ds"},    // F to E, H to C: d = (0 - 4) mod 12 = 8
        {kDim7NoFifth, "11 2 5 8 ", "0 4 7 10 ", "FX"}, // H has both neighbours in the next chord
        {kDim7, "11 2 5 8 ", nullptr, "FX"},            // nothing to resolve into
    };
    for (const Case& c : cases) {
        Fixture f(3);
        f.Chord(1, c.code, c.tones);
        int32_t next = 0;
        if (c.next) {
            f.Chord(2, kMajor, c.next);
            next = 2;
        }
        FunctionOfChord(f.table, 1, 0, 1, next);
        EXPECT_EQ(f.Label(1), c.expected) << "code " << int{c.code} << " tones " << c.tones;
    }
}

// A region labelled "min*" with tonic 9: E major is the dominant, G sharp diminished has none.
TEST(FunctionalAnalysis, MinorRegionWithTonicNine) {
    Fixture f(6);
    f.Bars({1, 6});
    f.Chord(2, kMinor, "9 0 4 ", "-");
    f.At(2).TAOut.KeyModeLabel = "min*";
    f.Key(2, 9, 2);
    f.Chord(3, kMajor, "4 8 11 ");
    f.Chord(4, kDiminished, "8 11 2 ", "--");
    f.Chord(5, kMinor, "9 0 4 ", "-");
    f.Run();
    EXPECT_EQ(f.Label(2), "T");
    EXPECT_EQ(f.Label(3), "D");
    EXPECT_EQ(f.Label(4), "");
    EXPECT_EQ(f.Label(5), "T");
}

TEST(FunctionalAnalysis, KeyStateCarriesAcrossBars) {
    // Bar 1 in C major, bar 2 turns to G major at its first chord; the tonic of a row
    // without one (kNoTonic) keeps the one in force.
    Fixture f(8);
    f.Bars({1, 4, 8});
    f.Chord(2, kMajor, "7 11 2 ");
    f.Key(2, 0, 1);
    f.Chord(3, kMinor, "9 0 4 ", "-");
    f.Chord(5, kMajor, "7 11 2 ");
    f.Key(5, 7, 1);
    f.Chord(6, kMajor, "2 6 9 ");
    f.Chord(7, kMajor, "7 11 2 ");
    f.Run();
    EXPECT_EQ(f.Label(2), "D");
    EXPECT_EQ(f.Label(3), "st");
    EXPECT_EQ(f.Label(5), "T");
    EXPECT_EQ(f.Label(6), "D");
    EXPECT_EQ(f.Label(7), "T");
}

TEST(FunctionalAnalysis, OpenModeMarksEveryChordUntilTheNextMode) {
    Fixture f(7);
    f.Bars({1, 7});
    f.Chord(2, kMajor, "0 4 7 ");
    f.Key(2, 0, 1);
    f.Chord(3, kMajor, "7 11 2 ");
    f.At(3).ModeOpen = 1; // "TX"
    f.Chord(4, kMajor, "0 4 7 ");
    f.Chord(5, kMinor, "9 0 4 ", "-");
    f.Key(5, 9, 2);
    f.Chord(6, kMajor, "4 8 11 ");
    f.Run();
    EXPECT_EQ(f.Label(2), "T");
    EXPECT_EQ(f.Label(3), "FX");
    EXPECT_EQ(f.Label(4), "FX");
    EXPECT_EQ(f.Label(5), "T");
    EXPECT_EQ(f.Label(6), "D");
}

TEST(FunctionalAnalysis, UnplaceableCodesAndForeignNotes) {
    struct Case {
        uint8_t code;
        uint8_t offKey, leading;
        std::vector<uint8_t> offKeyPcs;
        const char* expected;
    };
    // Row 2 is the chord under test (G major unless the code says otherwise); row 3, the
    // next chord row, is C major.
    const Case cases[] = {
        {kThirdOnly, 0, 0, {}, "FX"},    // "T"
        {kUnrecognised, 0, 0, {}, "FX"}, // "X"
        {kMajor, 1, 1, {6}, "D"},        // the leading tone is no foreign note
        {kMajor, 1, 0, {6}, ""},         // F sharp a semitone below G
        {kMajor, 1, 0, {3}, ""},         // E flat a semitone from E
        {kMajor, 1, 0, {9}, "FX"},       // A is no semitone from C, E or G
        {kMajor, 1, 0, {9, 11}, ""},     // any recorded foreign tone may resolve
    };
    for (const Case& c : cases) {
        Fixture f(4);
        f.Bars({1, 4});
        f.Chord(2, c.code, "7 11 2 ");
        f.Key(2, 0, 1);
        f.At(2).OffKeyTone = c.offKey;
        f.At(2).LeadingTone = c.leading;
        f.At(2).OffKeyCount = static_cast<uint8_t>(c.offKeyPcs.size());
        for (size_t k = 0; k < c.offKeyPcs.size(); ++k) f.At(2).OffKeyPcs[k + 1] = c.offKeyPcs[k];
        f.Chord(3, kMajor, "0 4 7 ");
        f.Run();
        EXPECT_EQ(f.Label(2), c.expected)
            << "code " << int{c.code} << " foreign " << (c.offKeyPcs.empty() ? -1 : c.offKeyPcs[0]);
    }
}

TEST(FunctionalAnalysis, NextChordIsTheNextCodedRowUpToTheTrimmedBarRow) {
    // The final bar row was trimmed: BarRows of the last bar is EventCount + 1. The
    // diminished seventh on row 3 resolves into the chord of row 4, beyond later rows with
    // no chord code.
    Fixture f(4);
    f.Bars({1, 5});
    f.Chord(3, kDim7, "11 2 5 8 ", "Dim7");
    f.Key(3, 0, 1);
    f.Chord(4, kMajor, "0 4 7 ");
    f.At(4).AAOut.ChordLabel = ""; // a carried row: coded but not labelled
    f.Run();
    EXPECT_EQ(f.Label(3), "ds");
    EXPECT_EQ(f.Label(4), "");
}

TEST(FunctionalAnalysis, NextChordCrossesBarLinesButNotTheLastBarRow) {
    // The diminished seventh ending bar 1 resolves into the first chord of bar 2; the one in
    // the last analysed bar finds no chord row before BarRows[LastBar] (row 7), so the coded
    // row 8 behind it is never its resolution.
    Fixture f(8);
    f.Bars({1, 4, 7});
    f.Chord(3, kDim7, "11 2 5 8 ", "Dim7");
    f.Key(3, 0, 1);
    f.Chord(5, kMajor, "0 4 7 ");
    f.Chord(6, kDim7, "11 2 5 8 ", "Dim7");
    f.Chord(8, kMajor, "0 4 7 ");
    f.Run();
    EXPECT_EQ(f.Label(3), "ds");
    EXPECT_EQ(f.Label(5), "T");
    EXPECT_EQ(f.Label(6), "FX");
    EXPECT_EQ(f.Label(8), ""); // beyond the analysed bars
}

TEST(FunctionalAnalysis, ShowsItsLabelAndThePercentOfEachBar) {
    test::RecordingProgress progress;
    Fixture f(9);
    f.Bars({1, 2, 3, 4, 5, 6, 7, 8}); // LastBar 8: 12.5 and 37.5 go to the even neighbour
    FunctionalAnalysis(f.song, f.table, progress);
    EXPECT_EQ(progress.labels, std::vector<std::string>{"Generate Functional Analysis ..."});
    EXPECT_EQ(progress.percents, (std::vector<int>{12, 25, 38, 50, 62, 75, 88}));
}

TEST(FunctionalAnalysis, BrokenTablesStayInRange) {
    Fixture f(3);
    f.table.BarRows = {0, 2, -7, 50, 1};
    f.table.LastBar = 9; // more bars than the bar table holds
    f.Chord(1, 200, "x 99 -13 ", "?");
    f.Chord(2, kDim7, "-1 400 ", "Dim7");
    f.At(2).Tonic = 200;
    f.At(2).Mode = 7;
    f.At(2).OffKeyTone = 1;
    f.At(2).OffKeyCount = 255;
    f.Chord(3, kMajor, "0 4 7 ");
    f.Run();
    EXPECT_EQ(f.Label(2), "FX");
}

} // namespace
} // namespace korvel
