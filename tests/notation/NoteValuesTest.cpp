#include "notation/NoteValues.h"

#include <gtest/gtest.h>

#include <array>
#include <iterator>
#include <string>
#include <vector>

namespace korvel {
namespace {

WrittenDuration Units(int64_t units) {
    return WrittenDuration::OfUnits(units);
}

const WrittenDuration kEighth = LengthOfType(NoteType::Eighth);
const WrittenDuration kSixteenth = LengthOfType(NoteType::Sixteenth);
const WrittenDuration kTripletEighth = Units(16);
const WrittenDuration kTripletSixteenth = Units(8);

TEST(WrittenDuration, TripletsAddUpExactly) {
    EXPECT_EQ(kTripletEighth * 3, kQuarterNote);
    EXPECT_EQ(kTripletSixteenth * 3, kEighth);
    EXPECT_EQ(kTripletSixteenth * 6 + kTripletEighth * 3, kQuarterNote * 2);
    // A quarter of triplet sixteenths, then a sixteenth: each onset lands on the unit.
    WrittenDuration at;
    for (int k = 0; k < 6; ++k) at += kTripletSixteenth;
    EXPECT_EQ(at + kSixteenth, kQuarterNote + kSixteenth);
    EXPECT_EQ(kQuarterNote / kTripletEighth, 3);
    EXPECT_EQ(kQuarterNote % kTripletEighth, WrittenDuration{});
    EXPECT_EQ(kQuarterNote % Units(36), Units(12)); // a dotted eighth leaves a sixteenth
    // The division that holds a sixteenth and a triplet sixteenth is a 48th of a whole.
    EXPECT_EQ(Gcd(kSixteenth, kTripletSixteenth), Units(4));
    EXPECT_EQ(Gcd(kQuarterNote, kSixtyFourthNote), kSixtyFourthNote);
    EXPECT_LT(kSixteenth, kTripletEighth);
    EXPECT_LT(kTripletEighth, kEighth);
    EXPECT_EQ(Abs(kSixteenth - kTripletEighth), Units(4));
}

TEST(NoteValues, EachValueItsTypeDotsTupletAndBeams) {
    struct Case {
        int64_t units;
        std::string type;
        int dots;
        TupletRatio tuplet;
        int beams, groupLevel, chordLine;
    };
    const Case cases[] = {
        {3, "64th", 0, kNoTuplet, 4, 6, 8},     {6, "32nd", 0, kNoTuplet, 3, 5, 8},
        {9, "32nd", 1, kNoTuplet, 3, 5, 8},     {12, "16th", 0, kNoTuplet, 2, 4, 8},
        {18, "16th", 1, kNoTuplet, 2, 4, 8},    {24, "eighth", 0, kNoTuplet, 1, 3, 8},
        {36, "eighth", 1, kNoTuplet, 1, 3, 8},  {48, "quarter", 0, kNoTuplet, 0, 2, 8},
        {72, "quarter", 1, kNoTuplet, 0, 2, 8}, {96, "half", 0, kNoTuplet, 0, 1, 7},
        {144, "half", 1, kNoTuplet, 0, 1, 7},   {192, "whole", 0, kNoTuplet, 0, 0, 0},
        {4, "32nd", 0, kTriplet, 3, 5, 8},      {8, "16th", 0, kTriplet, 2, 4, 8},
        {16, "eighth", 0, kTriplet, 1, 3, 8},   {32, "quarter", 0, kTriplet, 0, 2, 8},
    };
    ASSERT_EQ(std::size(cases), kNoteValues.size());
    for (const Case& c : cases) {
        const NoteValue* value = NoteValueOf(Units(c.units));
        ASSERT_NE(value, nullptr) << c.units;
        EXPECT_EQ(value->Length, Units(c.units));
        EXPECT_EQ(value->TypeName(), c.type) << c.units;
        EXPECT_EQ(value->Dots, c.dots) << c.units;
        EXPECT_EQ(value->Tuplet, c.tuplet) << c.units;
        EXPECT_EQ(value->Beams, c.beams) << c.units;
        EXPECT_EQ(value->GroupLevel, c.groupLevel) << c.units;
        EXPECT_EQ(value->ChordLine, c.chordLine) << c.units;
    }
    for (int64_t units : {-3, 0, 1, 2, 5, 15, 21, 60, 191, 193, 288, 384})
        EXPECT_EQ(NoteValueOf(Units(units)), nullptr) << units;
}

// Rounding reads the binary values through its view: the same lengths in sixty-fourths.
TEST(NoteValues, RoundingCutsIntoThePlainValues) {
    EXPECT_EQ(kRoundingValues.Plain, (std::array<int32_t, 7>{64, 32, 16, 8, 4, 2, 1}));
    for (int64_t u = 0; u <= 64; ++u) {
        const NoteValue* value = NoteValueOf(kSixtyFourthNote * u);
        EXPECT_EQ(kRoundingValues.IsValue(u), value != nullptr) << u;
    }
    const std::vector<WrittenDuration> pieces = SplitIntoNoteValues(kSixtyFourthNote * 71);
    EXPECT_EQ(pieces, (std::vector<WrittenDuration>{kWholeNote, kSixteenth, kSixtyFourthNote * 2,
                                                    kSixtyFourthNote}));
}

// A row's ticks rounded down to sixty-fourths, as the staff and the score have always read it.
TEST(NoteValues, WrittenLengthOfTicks) {
    struct Case {
        int32_t ticks, ticksPerQuarter;
        int64_t units;
    };
    // At 100 ticks a quarter the 1/32 step is 12 ticks, written as a 64th.
    const Case cases[] = {
        {120, 480, 12}, {720, 480, 72}, {30, 480, 3}, {29, 480, 0},     {160, 480, 15},
        {25, 100, 12},  {12, 100, 3},   {96, 0, 0},   {-120, 480, -12},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WrittenLength(c.ticks, c.ticksPerQuarter), Units(c.units))
            << c.ticks << " of " << c.ticksPerQuarter;
}

} // namespace
} // namespace korvel
