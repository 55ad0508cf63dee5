/*
 * Checks the numbering of the fifteen keys in both directions: from an index to its name and
 * signature, and from a sign count or key row value back to the index. One table drives the valid
 * keys, and a second test feeds numbers just outside the ranges.
 */
#include "analysis/Harmony.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace korvel {
namespace {

TEST(KeyIndexTest, EveryKeyItsSignatureAndItsKeyRowValue) {
    struct Case {
        // 0 is C/a, 1 to 7 count sharps, and flat keys follow at 7 plus their flats, so Es/c with
        // three flats is 10.
        int key;
        const char* name;
        bool sharp, flat;
        // signs is the bare count; fifths carries the direction, negative for flats.
        int signs, fifths;
        int32_t value; // of the key row that sets it
    };
    // clang-format off
    const Case cases[] = {
        {0,  "C/a",     false, false, 0, 0,  0},
        {1,  "G/e",     true,  false, 1, 1,  1},
        {2,  "D/h",     true,  false, 2, 2,  2},
        {3,  "A/fis",   true,  false, 3, 3,  3},
        {4,  "E/cis",   true,  false, 4, 4,  4},
        {5,  "H/gis",   true,  false, 5, 5,  5},
        {6,  "Fis/dis", true,  false, 6, 6,  6},
        {7,  "Cis/ais", true,  false, 7, 7,  7},
        {8,  "F/d",     false, true,  1, -1, 255},
        {9,  "B/g",     false, true,  2, -2, 254},
        {10, "Es/c",    false, true,  3, -3, 253},
        {11, "As/f",    false, true,  4, -4, 252},
        {12, "Des/b",   false, true,  5, -5, 251},
        {13, "Ges/es",  false, true,  6, -6, 250},
        {14, "Ces/as",  false, true,  7, -7, 249},
    };
    // clang-format on
    ASSERT_EQ(std::size(cases), static_cast<size_t>(kKeyCount));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(IsKeyIndex(c.key));
        EXPECT_EQ(KeyName(c.key), std::string(c.name));
        EXPECT_EQ(IsSharpKey(c.key), c.sharp);
        EXPECT_EQ(IsFlatKey(c.key), c.flat);
        EXPECT_EQ(AccidentalsOfKey(c.key), c.signs);
        EXPECT_EQ(FifthsOfKey(c.key), c.fifths);
        EXPECT_EQ(c.flat ? FlatKey(c.signs) : SharpKey(c.signs), c.key);
        // Flats are stored as 256 minus their count: 253 means three flats and must give key 10.
        EXPECT_EQ(KeyIndexOfValue(c.value), c.key);
    }
    EXPECT_EQ(FlatKey(0), 0); // no flats is C/a, as no sharps is
}

TEST(KeyIndexTest, NumbersOutsideTheKeysNameNoKey) {
    for (int key : {-1, 15, 16, 255}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(IsKeyIndex(key));
        EXPECT_FALSE(IsSharpKey(key));
        EXPECT_FALSE(IsFlatKey(key));
        // Zero is also the answer for C/a, so only IsKeyIndex tells the two apart.
        EXPECT_EQ(AccidentalsOfKey(key), 0);
        EXPECT_EQ(FifthsOfKey(key), 0);
        EXPECT_EQ(KeyName(key), std::string());
    }
    // 8 and 248 lie just past seven sharps and seven flats; -1 is not taken as 255, one flat.
    for (int32_t value : {-1, 8, 100, 248, 256, 511})
        EXPECT_EQ(KeyIndexOfValue(value), std::nullopt) << value;
}

} // namespace
} // namespace korvel
