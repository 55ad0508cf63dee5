// Chords as Roman numerals, checked by hand: each quality in major and in minor, each
// inversion, roots off the scale spelled as their names are, sevenths of other degrees.
#include "analysis/RomanNumeral.h"
#include "rounding/RoundedTable.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

TEST(RomanNumeralTest, ChordsInTheirKeys) {
    const struct {
        const char* tonic; // German; small for minor
        uint8_t code;
        const char* root;
        std::vector<int> tones; // from the root
        int bass;
        const char *numeral, *inversion;
    } cases[] = {
        // C major: triads and their inversions
        {"C", kMajor, "C", {0, 4, 7}, 0, "I", "root"},
        {"C", kMajor, "C", {0, 4, 7}, 4, "I6", "1st"},
        {"C", kMajor, "C", {0, 4, 7}, 7, "I64", "2nd"},
        {"C", kMinor, "D", {2, 5, 9}, 2, "ii", "root"},
        {"C", kDiminished, "H", {11, 2, 5}, 2, "viio6", "1st"},
        {"C", kAugmented, "E", {4, 8, 0}, 4, "III+", "root"},
        {"C", kMajor, "C", {0, 4, 7}, 2, "I", ""}, // a bass that is no chord tone
        // sevenths of the key and their inversions
        {"C", kD7, "G", {7, 11, 2, 5}, 7, "V7", "root"},
        {"C", kD7, "G", {7, 11, 2, 5}, 11, "V65", "1st"},
        {"C", kD7, "G", {7, 11, 2, 5}, 2, "V43", "2nd"},
        {"C", kD7, "G", {7, 11, 2, 5}, 5, "V42", "3rd"},
        {"C", kD7NoFifth, "G", {7, 11, 5}, 7, "V7", "root"},
        {"C", kDim7, "H", {11, 2, 5, 8}, 11, "viio7", "root"},
        {"C", kDm7, "H", {11, 2, 5, 9}, 9, "viiø42", "3rd"},
        // roots off the scale, named as spelled
        {"C", kMajor, "As", {8, 0, 3}, 8, "bVI", "root"},
        {"C", kMajor, "Ges", {6, 10, 1}, 6, "bV", "root"},
        {"C", kDiminished, "Fis", {6, 9, 0}, 6, "#ivo", "root"},
        {"C", kMajor, "Des", {1, 5, 8}, 5, "bII6", "1st"},
        // sevenths of other degrees, as the key's own chords of the degree they lead to
        {"C", kD7, "C", {0, 4, 7, 10}, 0, "V7/IV", "root"},
        {"C", kD7, "D", {2, 6, 9, 0}, 6, "V65/V", "1st"},
        {"C", kD7, "E", {4, 8, 11, 2}, 4, "V7/vi", "root"},
        {"C", kDim7, "Cis", {1, 4, 7, 10}, 1, "viio7/ii", "root"},
        {"C", kDim7, "Fis", {6, 9, 0, 3}, 0, "viio43/V", "2nd"},
        {"F", kD7, "Es", {3, 7, 10, 1}, 3, "V7/bIII", "root"},
        // C minor: degrees of the natural minor scale, the leading tone raised
        {"c", kMinor, "C", {0, 3, 7}, 0, "i", "root"},
        {"c", kMajor, "G", {7, 11, 2}, 11, "V6", "1st"},
        {"c", kD7, "G", {7, 11, 2, 5}, 7, "V7", "root"},
        {"c", kMajor, "As", {8, 0, 3}, 8, "VI", "root"},
        {"c", kMajor, "B", {10, 2, 5}, 10, "VII", "root"},
        {"c", kMajor, "Es", {3, 7, 10}, 7, "III6", "1st"},
        {"c", kAugmented, "Es", {3, 7, 11}, 3, "III+", "root"},
        {"c", kMinor, "F", {5, 8, 0}, 0, "iv64", "2nd"},
        {"c", kDiminished, "H", {11, 2, 5}, 11, "#viio", "root"},
        {"c", kDim7, "H", {11, 2, 5, 8}, 11, "#viio7", "root"},
        {"c", kDm7, "D", {2, 5, 8, 0}, 2, "iiø7", "root"},
        {"c", kD7, "C", {0, 4, 7, 10}, 0, "V7/iv", "root"},
        {"c", kD7, "D", {2, 6, 9, 0}, 2, "V7/V", "root"},
        {"c", kMajor, "D", {2, 6, 9}, 2, "II", "root"},
        // A minor, a sharp key: the raised sixth and seventh
        {"a", kMajor, "E", {4, 8, 11}, 4, "V", "root"},
        {"a", kMinor, "Fis", {6, 9, 1}, 6, "#vi", "root"},
        {"a", kDim7, "Gis", {8, 11, 2, 5}, 8, "#viio7", "root"},
        {"a", kMajor, "F", {5, 9, 0}, 5, "VI", "root"},
    };
    for (const auto& c : cases) {
        const std::string tonic = c.tonic;
        const bool minor = std::islower(static_cast<unsigned char>(tonic[0]));
        std::string capital = tonic;
        capital[0] = char(std::toupper(static_cast<unsigned char>(capital[0])));
        const int tonicPc = tonic == "a" ? 9 : tonic == "F" ? 5 : 0;
        const RomanNumeral r = RomanNumeralOf({c.code, c.tones.front(), c.root, c.tones, tonicPc,
                                               tonic, minor ? kMinorMode : kMajorMode, c.bass});
        EXPECT_EQ(r.Numeral, c.numeral) << c.tonic << " " << c.root << " " << int(c.code);
        EXPECT_EQ(r.Inversion, c.inversion) << c.tonic << " " << c.root << " " << int(c.code);
    }
}

TEST(RomanNumeralTest, NoNumeralWithoutAQualityOrAMode) {
    EXPECT_EQ(RomanNumeralOf({kComplex, 0, "C", {0, 4}, 0, "C", kMajorMode, 0}).Numeral, "");
    EXPECT_EQ(RomanNumeralOf({kThirdOnly, 0, "C", {0, 4}, 0, "C", kMajorMode, 0}).Numeral, "");
    EXPECT_EQ(RomanNumeralOf({kMajor, 0, "C", {0, 4, 7}, 0, "C", 0, 0}).Numeral, "");
    // A root the names do not spell is placed by its pitch class, flat rather than sharp.
    EXPECT_EQ(RomanNumeralOf({kMajor, 8, "", {8, 0, 3}, 0, "C", kMajorMode, {}}).Numeral, "bVI");
    EXPECT_EQ(RomanNumeralOf({kMajor, 0, "C", {0, 4, 7}, 0, "C", kMajorMode, {}}).Inversion, "");
}

} // namespace
} // namespace korvel
