// Recognising the chord of one beat from its sounding notes, and naming it.
#pragma once

#include "analysis/Harmony.h"
#include "rounding/RoundedTable.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace korvel {

inline constexpr int kNoKey = 127;  // the lowest key of a beat without notes
inline constexpr int kTopKey = 128; // highest key the sounding flags hold

// Positions 0..39 of a chord stacked around its root candidate at pitch class + 12.
using ChordGrid = std::array<bool, 40>;
// Sounding flags by key number 0..128.
using SoundingNotes = std::array<bool, 129>;
// Flags by pitch class 0..11.
using PitchClassSet = std::array<bool, 12>;

struct ChordRecognition {
    int Type = 0; // 0..6
    bool Recognised = false;
};

// Stacks the beat's pitch classes in thirds (or fifths) around the lowest key and marks the
// chord tones in `grid`.
ChordRecognition RecogniseChord(SoundingNotes notes, PitchClassSet beatSet, int lowestKey,
                                ChordGrid& grid);

// The marked positions' pitch classes, each followed by a blank, lowest position first.
std::string ChordToneList(const ChordGrid& grid);

struct ChordName {
    std::string Label;
    uint8_t Root = kNoRoot;
    std::optional<uint8_t> Code; // nothing: the row keeps its code
};

// Label, root position and code of a chord type (0..6, or 8 for a beat without notes).
ChordName NameChord(int type, const ChordGrid& grid);

inline bool Holds(const PitchClassSet& set, int pc) {
    return set[static_cast<size_t>(PitchClassOf(pc))];
}

inline int CountOf(const PitchClassSet& set) {
    return static_cast<int>(std::count(set.begin(), set.end(), true));
}

} // namespace korvel
