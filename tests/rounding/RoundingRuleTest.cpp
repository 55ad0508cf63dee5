/*
 * Checks the rounding arithmetic and the grid's texts on plain numbers, with no song or table
 * built. The step for a quarter length and resolution index comes first, since rounding starts and
 * lengths rests on it; splitting into note values and formatting follow, independent of each
 * other.
 */
#include "rounding/RoundingRule.h"
#include "notation/NoteValues.h"
#include "rounding/GridTexts.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

TEST(RoundingRuleTest, GridStep) {
    struct Case {
        int32_t q;
        int res;
        int32_t step;
    };
    // Index 2 takes an eighth of the quarter: 480 gives 60, but 7 gives 0 in whole numbers,
    // meaning no step.
    const Case cases[] = {{480, 0, 240}, {480, 1, 120}, {480, 2, 60},  {120, 2, 15},
                          {96, 0, 48},   {7, 2, 0},     {480, 4, 120}, {480, 6, 0}};
    for (const auto& c : cases) EXPECT_EQ(GridStep(c.q, c.res), c.step) << c.q << " " << c.res;
}

TEST(RoundingRuleTest, RoundingGoesToTheNearestStepHalvesToEven) {
    struct Case {
        int32_t q;
        int res;
        int64_t value, rounded;
    };
    // Ties show the rule: 60 is half a step and goes down to 0, 180 is one and a half and goes up
    // to 240.
    const Case cases[] = {
        {480, 1, 60, 0}, {480, 1, 180, 240}, {480, 1, 330, 360}, // step 120
        {96, 0, 24, 0},  {96, 0, 72, 96},                        // step 48
        {240, 1, 30, 0}, {240, 1, 90, 120},                      // step 60
        {7, 2, 5, 5},    {480, 9, 61, 61},                       // no step: unchanged
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RoundStart(c.value, c.q, c.res), c.rounded) << c.value;
        EXPECT_EQ(RoundLength(c.value, c.q, c.res), c.rounded) << c.value;
    }
}

TEST(RoundingRuleTest, SplitDurationIntoNoteValues) {
    struct Case {
        int64_t u;
        std::vector<int32_t> pieces;
    };
    // Largest pieces come first and may repeat: 200 is three 64s and 8. 7 gives 4, 2, 1, although
    // 6 is itself a value.
    const Case cases[] = {{5, {4, 1}}, {7, {4, 2, 1}}, {40, {32, 8}}, {200, {64, 64, 64, 8}},
                          {0, {}},     {64, {64}}};
    for (const auto& c : cases) EXPECT_EQ(SplitDuration(c.u, kRoundingValues), c.pieces) << c.u;
    for (int64_t u : {1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64})
        EXPECT_TRUE(kRoundingValues.IsValue(u)) << u;
    for (int64_t u : {-1, 0, 5, 7, 9, 20, 65, 96}) EXPECT_FALSE(kRoundingValues.IsValue(u)) << u;
}

TEST(GridTextsTest, TimesLengthsAndKeys) {
    const GridPosition fourFour{4, 4, 0, 1};
    EXPECT_EQ(TimeText(960, fourFour, 480), "1:03:000");
    EXPECT_EQ(TimeText(480, fourFour, 480), "1:02:000"); // the third eighth
    EXPECT_EQ(TimeText(720, fourFour, 480), "1:02:240"); // the fourth
    EXPECT_EQ(TimeText(3840, {4, 4, 3840, 3}, 480), "3:01:000");
    // An eighth beat is 240 ticks, so 720 past the bar's start is three beats in, the fourth.
    EXPECT_EQ(TimeText(1440 + 720, {6, 8, 1440, 2}, 480), "2:04:000");
    EXPECT_EQ(LengthText(720, 480), "01:240");
    EXPECT_EQ(LengthText(48000, 480), "100:000");
    EXPECT_EQ(PadZeros(7, 3), "007");
    EXPECT_EQ(PadZeros(1234, 2), "1234");
    struct Key {
        int32_t value;
        const char* text;
    };
    // Flats are negative counts held in a byte: 254 is -2. Beyond seven either way there is no
    // text.
    const Key keys[] = {{0, "0"}, {1, "1#"}, {7, "7#"}, {255, "1b"}, {254, "2b"}, {249, "7b"}};
    for (const auto& k : keys) EXPECT_EQ(KeyText(k.value), k.text) << k.value;
    EXPECT_FALSE(KeyText(8).has_value());
    EXPECT_FALSE(KeyText(248).has_value());
}

} // namespace
} // namespace korvel
