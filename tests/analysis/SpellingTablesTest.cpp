// The name tables of note spelling, whole, against names written out from the scales.
#include "analysis/NoteNames.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <string_view>

namespace korvel {
namespace {

// A German note name read from its letter and endings, on its own rather than through the
// program's vocabulary: "H" is B natural and "B" is B flat; "is" raises, "es" lowers, and
// A and E take a bare "s" ("As", "Es", "Eses"). The program writes A double flat "AsAs".
struct Name {
    int Letter = -1; // 0..6 for C D E F G A H; -1: not a name
    int Sound = -1;  // the pitch class 0..11
};

// The pitch classes of the plain letters C D E F G A H.
constexpr int kNatural[7] = {0, 2, 4, 5, 7, 9, 11};

Name Read(std::string_view name) {
    static constexpr std::string_view kLetters = "CDEFGAH";
    if (name == "B") return {6, 10};
    if (name.empty() || kLetters.find(name[0]) == std::string_view::npos) return {};
    const int letter = static_cast<int>(kLetters.find(name[0]));
    int alteration = 0;
    std::string_view rest = name.substr(1);
    if ((name[0] == 'A' || name[0] == 'E') && rest.starts_with("s")) {
        alteration = -1;
        rest.remove_prefix(1);
        if (name[0] == 'A' && rest == "As") alteration = -2, rest = {};
    }
    for (; rest.size() >= 2; rest.remove_prefix(2)) {
        if (rest.starts_with("is"))
            ++alteration;
        else if (rest.starts_with("es"))
            --alteration;
        else
            return {};
    }
    if (!rest.empty() || alteration < -2 || alteration > 2) return {};
    return {letter, ((kNatural[letter] + alteration) % 12 + 12) % 12};
}

TEST(SpellingTablesTest, TheNameReaderOfTheseTests) {
    const std::pair<const char*, Name> cases[] = {
        {"C", {0, 0}},    {"His", {6, 0}},   {"Deses", {1, 0}}, {"Ces", {0, 11}}, {"H", {6, 11}},
        {"B", {6, 10}},   {"Heses", {6, 9}}, {"As", {5, 8}},    {"AsAs", {5, 7}}, {"Es", {2, 3}},
        {"Eses", {2, 2}}, {"Fisis", {3, 7}}, {"Disis", {1, 4}}, {"Eis", {2, 5}},  {"Fes", {3, 4}},
        {"X", {}},        {"Cisisis", {}},   {"Cs", {}},        {"", {}},
    };
    for (const auto& [text, expected] : cases) {
        const Name got = Read(text);
        EXPECT_EQ(got.Letter, expected.Letter) << text;
        EXPECT_EQ(got.Sound, expected.Sound) << text;
    }
}

// Each key as it reads: its major scale from the tonic (the relative minor shares the key),
// then the names it gives the five tones off the scale: the lowered second, lowered third,
// raised fourth, raised fifth and lowered seventh.
struct KeyNames {
    int Key;
    int Sharps; // negative: flats
    std::array<const char*, 7> Scale;
    std::array<const char*, 5> Off;
};

constexpr KeyNames kKeys[15] = {
    {0, 0, {"C", "D", "E", "F", "G", "A", "H"}, {"Des", "Es", "Fis", "Gis", "B"}},
    {1, 1, {"G", "A", "H", "C", "D", "E", "Fis"}, {"As", "B", "Cis", "Dis", "F"}},
    {2, 2, {"D", "E", "Fis", "G", "A", "H", "Cis"}, {"Es", "F", "Gis", "Ais", "C"}},
    {3, 3, {"A", "H", "Cis", "D", "E", "Fis", "Gis"}, {"B", "C", "Dis", "Eis", "G"}},
    {4, 4, {"E", "Fis", "Gis", "A", "H", "Cis", "Dis"}, {"F", "G", "Ais", "His", "D"}},
    {5, 5, {"H", "Cis", "Dis", "E", "Fis", "Gis", "Ais"}, {"C", "D", "Eis", "Fisis", "A"}},
    {6, 6, {"Fis", "Gis", "Ais", "H", "Cis", "Dis", "Eis"}, {"G", "A", "His", "Cisis", "E"}},
    {7, 7, {"Cis", "Dis", "Eis", "Fis", "Gis", "Ais", "His"}, {"D", "E", "Fisis", "Gisis", "H"}},
    {8, -1, {"F", "G", "A", "B", "C", "D", "E"}, {"Ges", "As", "H", "Cis", "Es"}},
    {9, -2, {"B", "C", "D", "Es", "F", "G", "A"}, {"Ces", "Des", "E", "Fis", "As"}},
    {10, -3, {"Es", "F", "G", "As", "B", "C", "D"}, {"Fes", "Ges", "A", "H", "Des"}},
    {11, -4, {"As", "B", "C", "Des", "Es", "F", "G"}, {"Heses", "Ces", "D", "E", "Ges"}},
    {12, -5, {"Des", "Es", "F", "Ges", "As", "B", "C"}, {"Eses", "Fes", "G", "A", "Ces"}},
    {13, -6, {"Ges", "As", "B", "Ces", "Des", "Es", "F"}, {"AsAs", "Heses", "C", "D", "Fes"}},
    {14, -7, {"Ces", "Des", "Es", "Fes", "Ges", "As", "B"}, {"Deses", "Eses", "F", "G", "Heses"}},
};

// The accidental a name carries against its natural letter.
int AlterationOf(const char* name) {
    const Name n = Read(name);
    return ((n.Sound - kNatural[n.Letter] + 18) % 12) - 6;
}

TEST(SpellingTablesTest, ScaleNamesAreTheMajorScaleOfEachKey) {
    for (const KeyNames& k : kKeys) {
        SCOPED_TRACE("key " + std::to_string(k.Key) + " " + k.Scale[0]);
        // Sharp keys climb by fifths from C, flat keys by fourths.
        const int tonic = k.Sharps >= 0 ? 7 * k.Sharps % 12 : 5 * -k.Sharps % 12;
        ASSERT_EQ(Read(k.Scale[0]).Sound, tonic);
        std::array<std::string, 12> expected{};
        for (int degree = 0; degree < 7; ++degree) {
            const Name n = Read(k.Scale[degree]);
            ASSERT_EQ(n.Sound, (tonic + kNatural[degree]) % 12) << k.Scale[degree];
            ASSERT_EQ(n.Letter, (Read(k.Scale[0]).Letter + degree) % 7) << k.Scale[degree];
            expected[static_cast<size_t>(n.Sound)] = k.Scale[degree];
        }

        std::set<char> letters;
        int sharps = 0;
        for (int pc = 0; pc < 12; ++pc) {
            const std::string name(ScaleName(k.Key, pc));
            EXPECT_EQ(name, expected[static_cast<size_t>(pc)]) << "pitch class " << pc;
            if (name.empty()) continue;
            EXPECT_EQ(Read(name).Sound, pc) << name;
            letters.insert(name[0]);
            sharps += AlterationOf(name.c_str());
        }
        EXPECT_EQ(letters.size(), 7u);
        EXPECT_EQ(sharps, k.Sharps);
    }
}

TEST(SpellingTablesTest, DefaultNamesAreTheScaleAndFiveAlteredDegrees) {
    // Degrees 2, 3, 4, 5 and 7 of the scale, and how each is altered off it.
    static constexpr int kDegree[5] = {1, 2, 3, 4, 6};
    static constexpr int kAlteration[5] = {-1, -1, +1, +1, -1};
    for (const KeyNames& k : kKeys) {
        SCOPED_TRACE("key " + std::to_string(k.Key) + " " + k.Scale[0]);
        std::array<std::string, 12> expected{};
        for (const char* name : k.Scale) expected[static_cast<size_t>(Read(name).Sound)] = name;
        for (int i = 0; i < 5; ++i) {
            // The table above is checked too: the altered degree keeps its letter.
            const Name on = Read(k.Scale[kDegree[i]]), off = Read(k.Off[i]);
            ASSERT_EQ(off.Letter, on.Letter) << k.Off[i];
            ASSERT_EQ(off.Sound, (on.Sound + kAlteration[i] + 12) % 12) << k.Off[i];
            ASSERT_TRUE(expected[static_cast<size_t>(off.Sound)].empty()) << k.Off[i];
            expected[static_cast<size_t>(off.Sound)] = k.Off[i];
        }
        for (int pc = 0; pc < 12; ++pc)
            EXPECT_EQ(DefaultName(k.Key, pc), expected[static_cast<size_t>(pc)])
                << "pitch class " << pc;
    }
}

TEST(SpellingTablesTest, OutOfRangeGivesNoName) {
    const std::pair<int, int> cases[] = {{-1, 0}, {15, 0}, {0, -1}, {0, 12}, {255, 3}};
    for (const auto& [key, pc] : cases) {
        EXPECT_EQ(ScaleName(key, pc), "") << key << " " << pc;
        EXPECT_EQ(DefaultName(key, pc), "") << key << " " << pc;
    }
    const std::pair<int, int> variants[] = {{0, 1}, {8, 1}, {1, 0}, {1, 20}};
    for (const auto& [type, row] : variants)
        EXPECT_FALSE(ChordSpelling(type, row).Exists()) << type << " " << row;
}

// The roots of the variant rows, in the order the spelling walks them: when several
// variants fit, the last one wins.
constexpr std::array<const char*, kChordSpellingRows> kRoots = {
    "C",   "Cis", "Des", "D",  "Dis", "Es",  "E", "Eis", "F",  "Fis",
    "Ges", "G",   "Gis", "As", "A",   "Ais", "B", "H",   "Ces"};

// Semitones above the root of the third, fifth and seventh (-1: none) of each chord type.
constexpr int kIntervals[kChordTypes][3] = {
    {4, 7, -1}, // major
    {3, 7, -1}, // minor
    {4, 8, -1}, // augmented
    {3, 6, -1}, // diminished
    {4, 7, 10}, // dominant seventh
    {3, 6, 9},  // diminished seventh
    {3, 6, 10}, // half-diminished seventh
};

TEST(SpellingTablesTest, ChordSpellingsStackInThirdsAndSoundTheirTones) {
    for (int type = 1; type <= kChordTypes; ++type) {
        std::set<int> rootsSpelled;
        for (int row = 1; row <= kChordSpellingRows; ++row) {
            const ChordVariant& v = ChordSpelling(type, row);
            if (!v.Exists()) continue;
            SCOPED_TRACE("type " + std::to_string(type) + " row " + std::to_string(row));
            EXPECT_EQ(v.At(1).Name, kRoots[static_cast<size_t>(row - 1)]);
            const Name root = Read(v.At(1).Name);
            ASSERT_GE(root.Letter, 0) << v.At(1).Name;
            rootsSpelled.insert(root.Sound);
            for (int position = 1; position <= 4; ++position) {
                const SpelledTone tone = v.At(position);
                const int interval =
                    position == 1 ? 0 : kIntervals[type - 1][static_cast<size_t>(position - 2)];
                if (interval < 0) {
                    EXPECT_FALSE(tone.Exists()) << tone.Name;
                    continue;
                }
                ASSERT_TRUE(tone.Exists()) << "position " << position;
                const Name n = Read(tone.Name);
                EXPECT_EQ(tone.PitchClass, n.Sound) << tone.Name;
                EXPECT_EQ(n.Sound, (root.Sound + interval) % 12) << tone.Name;
                EXPECT_EQ(n.Letter, (root.Letter + 2 * (position - 1)) % 7) << tone.Name;
            }
        }
        // Whatever the root, a chord of each type can be spelled.
        EXPECT_EQ(rootsSpelled.size(), 12u) << "type " << type;
    }
}

} // namespace
} // namespace korvel
