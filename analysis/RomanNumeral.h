// A chord as corpora of harmony write it: a Roman numeral in the key in force, in the notation
// of the RomanText format (I, V7, V65, viio7, viiø7, bVI, #ivo), with the figure of its
// inversion read off the bass.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel {

struct RomanChord {
    uint8_t ChordCode = 0;      // the chord analysis's code
    int RootPc = 0;             // 0..11
    std::string_view RootName;  // German, as the notes spell the root
    std::vector<int> Tones;     // the chord's pitch classes
    int TonicPc = 0;            // the key's tonic
    std::string_view TonicName; // German, in either case ("G", "fis")
    int Mode = 0;               // kMajorMode or kMinorMode
    std::optional<int> BassPc;  // the lowest note sounding during the chord
};

struct RomanNumeral {
    std::string Numeral;   // empty for a chord without a root or quality, or an open mode
    std::string Inversion; // "root", "1st", "2nd", "3rd"; empty when the bass is no chord tone
};

// The degree counts letters from the tonic's to the root's, so a chromatic root is named as
// it is spelled (Fis in C is #IV, Ges bV); in minor the degrees are those of the natural minor
// scale, the raised sixth and seventh written #vi and #vii.
RomanNumeral RomanNumeralOf(const RomanChord& chord);

} // namespace korvel
