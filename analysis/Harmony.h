// Pitch classes, keys and beats as every analysis pass counts them.
#pragma once

#include "rounding/MusicValues.h"
#include "song/Meter.h"

#include <charconv>
#include <cstdint>
#include <string_view>
#include <vector>

namespace korvel {

// (a + b) mod 12 for a pitch class a and a signed distance b: 3 and 4 are thirds, 7 the
// fifth, negative distances go down.
inline int PitchClassAdd(int a, int b) {
    int sum = (a + b) % 12;
    return sum < 0 ? sum + 12 : sum;
}

// The pitch-class mod: 0..11 for any integer, also for a negative difference.
inline int PitchClassOf(int64_t n) {
    int pc = static_cast<int>(n % 12);
    return pc < 0 ? pc + 12 : pc;
}

// A chord's ChordTones text, as the chord analysis writes it: pitch classes, each followed
// by a blank. Every pass reads it here: words split at blanks, each a whole number taken
// mod 12, in the order listed; a word that is no number is passed over.
template <typename Visit> void ForEachChordTone(std::string_view text, Visit&& visit) {
    while (!text.empty()) {
        const size_t blank = text.find(' ');
        const std::string_view word = text.substr(0, blank);
        int64_t n = 0;
        const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), n);
        if (!word.empty() && ec == std::errc{} && end == word.data() + word.size())
            visit(PitchClassOf(n));
        text = blank == std::string_view::npos ? std::string_view{} : text.substr(blank + 1);
    }
}

inline std::vector<int> ChordTonePcs(std::string_view text) {
    std::vector<int> pcs;
    ForEachChordTone(text, [&](int pc) { pcs.push_back(pc); });
    return pcs;
}

inline bool ChordTonesHold(std::string_view text, int pc) {
    bool held = false;
    ForEachChordTone(text, [&](int tone) { held = held || tone == pc; });
    return held;
}

// The 1-based beat of a tick within its bar; a meter with no beat counts every tick as
// beat 1 rather than divide by nothing.
inline int64_t BeatOfTick(int64_t tick, int32_t ticksPerQuarter, int64_t beatsPerBar,
                          int64_t barStart, int64_t denominator) {
    const int64_t beat = Round(ticksPerQuarter * BeatFactor(denominator));
    if (beat <= 0 || beatsPerBar <= 0) return 1;
    return ((tick - barStart) / beat) % beatsPerBar + 1;
}

// "C/a", "G/e", ..., "Ces/as": the major and minor key of a key index.
inline const char* KeyName(int index) {
    static const char* const names[kKeyCount] = {"C/a",   "G/e",     "D/h",     "A/fis",  "E/cis",
                                                 "H/gis", "Fis/dis", "Cis/ais", "F/d",    "B/g",
                                                 "Es/c",  "As/f",    "Des/b",   "Ges/es", "Ces/as"};
    return IsKeyIndex(index) ? names[index] : "";
}

// What the track list's hidden options tell the analyses.
struct AnalysisOptions {
    bool ApplyKeyChangeFromTA = false; // "Apply &Key change from TA", never checked
};

} // namespace korvel
