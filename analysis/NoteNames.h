// The name tables of note spelling: the scale of each key, the names used where no chord
// has spoken, and the spellings of each chord type on every root.
#pragma once

#include <array>
#include <string_view>

namespace korvel {

constexpr int kChordTypes = 7; // 1 major, 2 minor, 3 augmented, 4 diminished,
                               // 5 dominant seventh, 6 diminished seventh,
                               // 7 half-diminished seventh
constexpr int kChordSpellingRows = 19;

// The diatonic name of pitch class pc (0..11) in key 0..14; empty off the scale or out of range.
std::string_view ScaleName(int key, int pc);

// The name of pitch class pc in key 0..14 when no chord has spelled it; empty out of range.
std::string_view DefaultName(int key, int pc);

struct SpelledTone {
    int PitchClass = -1;   // -1: no tone at this position
    std::string_view Name; // empty: no tone
    bool Exists() const { return !Name.empty(); }
};

// Tones at positions 1 root, 2 third, 3 fifth, 4 seventh (index 0..3).
struct ChordVariant {
    std::array<SpelledTone, 4> Tones{};
    bool Exists() const { return Tones[0].Exists(); }
    // The tone at position 1..4; a missing tone for any other position.
    SpelledTone At(int position) const;
};

// Variant `row` (1..19) of chord type `type` (1..7); a variant without tones out of range.
const ChordVariant& ChordSpelling(int type, int row);

// Step 0..6 (C D E F G A H) and alteration -2..+2 of a note name.
struct NameShape {
    int Step = 0;
    int Alteration = 0;
};

// The names the spelling writes; any other text is a C without alteration.
NameShape ShapeOfName(std::string_view name);

// The pitch class a name sounds: "Ces" 11, "His" 0, "Heses" 9, "Disis" 4.
int PitchClassOfName(std::string_view name);

} // namespace korvel
