/*
 * Answers which German name a pitch class takes, using constant tables: by key for scale tones and
 * default names, by chord type and row for chord tones. The chord table is written as text; the
 * first valid chord lookup parses it into one flat list of tones with name and pitch class, and
 * later lookups only index that list. Names turn into pitch classes through a vocabulary of steps
 * and alterations. Arguments out of range give empty results rather than errors, so callers test
 * for an empty name or Exists().
 */
#include "analysis/NoteNames.h"

#include "analysis/Harmony.h"

#include <vector>

namespace korvel {
namespace {

// Ties a spelled name to its step and alteration: "Es" is step 2 lowered by one, so it sounds 4 -
// 1 = 3.
struct VocabularyEntry {
    std::string_view Name;
    NameShape Shape;
};

// The names the spelling writes. "Disis" is the fifth of the augmented triad on Gis, which
// no other name can write.
constexpr VocabularyEntry kVocabulary[] = {
    {"C", {0, 0}},      {"Cis", {0, +1}}, {"Cisis", {0, +2}}, {"Ces", {0, -1}},
    {"D", {1, 0}},      {"Dis", {1, +1}}, {"Des", {1, -1}},   {"Deses", {1, -2}},
    {"E", {2, 0}},      {"Es", {2, -1}},  {"Eis", {2, +1}},   {"Eses", {2, -2}},
    {"F", {3, 0}},      {"Fis", {3, +1}}, {"Fes", {3, -1}},   {"Fisis", {3, +2}},
    {"G", {4, 0}},      {"Gis", {4, +1}}, {"Ges", {4, -1}},   {"Gisis", {4, +2}},
    {"A", {5, 0}},      {"Ais", {5, +1}}, {"As", {5, -1}},    {"AsAs", {5, -2}},
    {"H", {6, 0}},      {"His", {6, +1}}, {"B", {6, -1}},     {"Heses", {6, -2}},
    {"Disis", {1, +2}},
};

// Pitch classes of the plain steps C D E F G A H.
constexpr int kStepPitchClass[7] = {0, 2, 4, 5, 7, 9, 11};

using NameRow = std::array<const char*, 12>;

// Per key, the name of each pitch class on the scale; "" off it.
constexpr NameRow kScaleNames[kKeyCount] = {
    /*  0 C/a     */ {"C", "", "D", "", "E", "F", "", "G", "", "A", "", "H"},
    /*  1 G/e     */ {"C", "", "D", "", "E", "", "Fis", "G", "", "A", "", "H"},
    /*  2 D/h     */ {"", "Cis", "D", "", "E", "", "Fis", "G", "", "A", "", "H"},
    /*  3 A/fis   */ {"", "Cis", "D", "", "E", "", "Fis", "", "Gis", "A", "", "H"},
    /*  4 E/cis   */ {"", "Cis", "", "Dis", "E", "", "Fis", "", "Gis", "A", "", "H"},
    /*  5 H/gis   */ {"", "Cis", "", "Dis", "E", "", "Fis", "", "Gis", "", "Ais", "H"},
    /*  6 Fis/dis */ {"", "Cis", "", "Dis", "", "Eis", "Fis", "", "Gis", "", "Ais", "H"},
    /*  7 Cis/ais */ {"His", "Cis", "", "Dis", "", "Eis", "Fis", "", "Gis", "", "Ais", ""},
    /*  8 F/d     */ {"C", "", "D", "", "E", "F", "", "G", "", "A", "B", ""},
    /*  9 B/g     */ {"C", "", "D", "Es", "", "F", "", "G", "", "A", "B", ""},
    /* 10 Es/c    */ {"C", "", "D", "Es", "", "F", "", "G", "As", "", "B", ""},
    /* 11 As/f    */ {"C", "Des", "", "Es", "", "F", "", "G", "As", "", "B", ""},
    /* 12 Des/b   */ {"C", "Des", "", "Es", "", "F", "Ges", "", "As", "", "B", ""},
    /* 13 Ges/es  */ {"", "Des", "", "Es", "", "F", "Ges", "", "As", "", "B", "Ces"},
    /* 14 Ces/as  */ {"", "Des", "", "Es", "Fes", "", "Ges", "", "As", "", "B", "Ces"},
};

// Per key, the name of each pitch class that no chord has spelled yet.
constexpr NameRow kDefaultNames[kKeyCount] = {
    /*  0 */ {"C", "Des", "D", "Es", "E", "F", "Fis", "G", "Gis", "A", "B", "H"},
    /*  1 */ {"C", "Cis", "D", "Dis", "E", "F", "Fis", "G", "As", "A", "B", "H"},
    /*  2 */ {"C", "Cis", "D", "Es", "E", "F", "Fis", "G", "Gis", "A", "Ais", "H"},
    /*  3 */ {"C", "Cis", "D", "Dis", "E", "Eis", "Fis", "G", "Gis", "A", "B", "H"},
    /*  4 */ {"His", "Cis", "D", "Dis", "E", "F", "Fis", "G", "Gis", "A", "Ais", "H"},
    /*  5 */ {"C", "Cis", "D", "Dis", "E", "Eis", "Fis", "Fisis", "Gis", "A", "Ais", "H"},
    /*  6 */ {"His", "Cis", "Cisis", "Dis", "E", "Eis", "Fis", "G", "Gis", "A", "Ais", "H"},
    /*  7 */ {"His", "Cis", "D", "Dis", "E", "Eis", "Fis", "Fisis", "Gis", "Gisis", "Ais", "H"},
    /*  8 */ {"C", "Cis", "D", "Es", "E", "F", "Ges", "G", "As", "A", "B", "H"},
    /*  9 */ {"C", "Des", "D", "Es", "E", "F", "Fis", "G", "As", "A", "B", "Ces"},
    /* 10 */ {"C", "Des", "D", "Es", "Fes", "F", "Ges", "G", "As", "A", "B", "H"},
    /* 11 */ {"C", "Des", "D", "Es", "E", "F", "Ges", "G", "As", "Heses", "B", "Ces"},
    /* 12 */ {"C", "Des", "Eses", "Es", "Fes", "F", "Ges", "G", "As", "A", "B", "Ces"},
    /* 13 */ {"C", "Des", "D", "Es", "Fes", "F", "Ges", "AsAs", "As", "Heses", "B", "Ces"},
    /* 14 */ {"Deses", "Des", "Eses", "Es", "Fes", "F", "Ges", "G", "As", "Heses", "B", "Ces"},
};

// Rows 1..19 of root spellings, columns the chord types 1..7; "" is a variant that does
// not exist. The fifth of the augmented triad on Gis is written "Disis".
constexpr const char* kChordSpellings[kChordSpellingRows][kChordTypes] = {
    /*  1 */ {"C E G", "C Es G", "C E Gis", "C Es Ges", "C E G B", "C Es Ges Heses", "C Es Ges B"},
    /*  2 */
    {"Cis Eis Gis", "Cis E Gis", "Cis Eis Gisis", "Cis E G", "Cis Eis Gis H", "Cis E G B",
     "Cis E G H"},
    /*  3 */
    {"Des F As", "Des Fes As", "Des F A", "Des Fes AsAs", "Des F As Ces", "", "Des Fes AsAs Ces"},
    /*  4 */ {"D Fis A", "D F A", "D Fis Ais", "D F As", "D Fis A C", "D F As Ces", "D F As C"},
    /*  5 */
    {"Dis Fisis Ais", "Dis Fis Ais", "", "Dis Fis A", "Dis Fisis Ais Cis", "Dis Fis A C",
     "Dis Fis A Cis"},
    /*  6 */ {"Es G B", "Es Ges B", "Es G H", "Es Ges Heses", "Es G B Des", "", "Es Ges Heses Des"},
    /*  7 */ {"E Gis H", "E G H", "E Gis His", "E G B", "E Gis H D", "E G B Des", "E G B D"},
    /*  8 */ {"", "Eis Gis His", "", "Eis Gis H", "", "Eis Gis H D", "Eis Gis H Dis"},
    /*  9 */ {"F A C", "F As C", "F A Cis", "F As Ces", "F A C Es", "F As Ces Eses", "F As Ces Es"},
    /* 10 */
    {"Fis Ais Cis", "Fis A Cis", "Fis Ais Cisis", "Fis A C", "Fis Ais Cis E", "Fis A C Es",
     "Fis A C E"},
    /* 11 */ {"Ges B Des", "Ges Heses Des", "Ges B D", "", "Ges B Des Fes", "", ""},
    /* 12 */ {"G H D", "G B D", "G H Dis", "G B Des", "G H D F", "G B Des Fes", "G B Des F"},
    /* 13 */
    {"Gis His Dis", "Gis H Dis", "Gis His Disis", "Gis H D", "Gis His Dis Fis", "Gis H D F",
     "Gis H D Fis"},
    /* 14 */
    {"As C Es", "As Ces Es", "As C E", "As Ces Eses", "As C Es Ges", "", "As Ces Eses Ges"},
    /* 15 */ {"A Cis E", "A C E", "A Cis Eis", "A C Es", "A Cis E G", "A C Es Ges", "A C Es G"},
    /* 16 */
    {"Ais Cisis Eis", "Ais Cis Eis", "", "Ais Cis E", "Ais Cisis Eis Gis", "Ais Cis E G",
     "Ais Cis E Gis"},
    /* 17 */
    {"B D F", "B Des F", "B D Fis", "B Des Fes", "B D F As", "B Des Fes AsAs", "B Des Fes As"},
    /* 18 */ {"H Dis Fis", "H D Fis", "H Dis Fisis", "H D F", "H Dis Fis A", "H D F As", "H D F A"},
    /* 19 */ {"Ces Es Ges", "Ces Eses Ges", "Ces Es G", "", "Ces Es Ges Heses", "", ""},
};

// Splits one table cell at its blanks, the n-th name becoming the tone at position n, so names
// must stand in the order root, third, fifth, seventh. An empty cell leaves all four tones
// missing, which is how a variant that does not exist is recognised; a triad leaves only the
// fourth missing.
ChordVariant VariantOf(std::string_view text) {
    ChordVariant variant;
    size_t position = 0;
    // The second test keeps the write inside the four tones; a fifth name in a cell would be
    // dropped without notice.
    while (!text.empty() && position < variant.Tones.size()) {
        const size_t blank = text.find(' ');
        const std::string_view name = text.substr(0, blank);
        // The stored name is a view into the cell's string literal, not a copy. It stays valid for
        // the whole run because literals do.
        variant.Tones[position++] = {PitchClassOfName(name), name};
        text = blank == std::string_view::npos ? std::string_view{} : text.substr(blank + 1);
    }
    return variant;
}

// [type-1][row-1], built once from the text table.
const std::vector<ChordVariant>& AllVariants() {
    // Filled on the first call and unchanged afterwards, so references into the list stay valid.
    static const std::vector<ChordVariant> variants = [] {
        std::vector<ChordVariant> all;
        // Type is the outer loop although the text table has rows outermost. ChordSpelling
        // computes its index from this order, so the two must change together.
        for (int type = 0; type < kChordTypes; ++type)
            for (int row = 0; row < kChordSpellingRows; ++row)
                all.push_back(VariantOf(kChordSpellings[row][type]));
        return all;
    }();
    return variants;
}

// Shared lookup for both key tables. An off-scale "" and an argument out of range both come back
// as an empty view, so a caller cannot tell them apart.
std::string_view NameIn(const NameRow* table, int key, int pc) {
    if (!IsKeyIndex(key) || pc < 0 || pc >= 12) return {};
    return table[key][static_cast<size_t>(pc)];
}

} // namespace

// In key 0, pitch class 6 has no scale name and gives an empty view, while DefaultName gives "Fis"
// for it.
std::string_view ScaleName(int key, int pc) {
    return NameIn(kScaleNames, key, pc);
}

std::string_view DefaultName(int key, int pc) {
    return NameIn(kDefaultNames, key, pc);
}

// Positions count from 1. Callers may pass 5 or more for chords with further tones and get a tone
// with pitch class -1 and no name.
SpelledTone ChordVariant::At(int position) const {
    if (position < 1 || position > 4) return {};
    return Tones[static_cast<size_t>(position - 1)];
}

const ChordVariant& ChordSpelling(int type, int row) {
    // Static because the function returns a reference. SpellNotes relies on this empty variant
    // when it looks up row 0, its value for no variant found.
    static const ChordVariant none{};
    if (type < 1 || type > kChordTypes || row < 1 || row > kChordSpellingRows) return none;
    // Each type takes 19 consecutive entries: type 5, row 12 is entry 4 * 19 + 11 = 87, "G H D F".
    return AllVariants()[static_cast<size_t>((type - 1) * kChordSpellingRows + (row - 1))];
}

// Compares whole names, case included, so "AsAs" is found but "Asas" would not be.
NameShape ShapeOfName(std::string_view name) {
    for (const auto& entry : kVocabulary)
        if (entry.Name == name) return entry.Shape;
    // An unlisted name cannot be told from "C" and would sound as pitch class 0. A new spelling in
    // the chord table therefore needs its vocabulary entry too.
    return {};
}

int PitchClassOfName(std::string_view name) {
    const NameShape shape = ShapeOfName(name);
    // The sum can leave 0..11 at either end, hence the wrap: "His" is 11 + 1 = 12, giving 0, and
    // "Ces" is 0 - 1 = -1, giving 11.
    return PitchClassOf(kStepPitchClass[shape.Step] + shape.Alteration);
}

} // namespace korvel
