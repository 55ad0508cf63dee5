// The music font's characters and the tables that pick and place them.
#pragma once

#include "notation/NoteValues.h"
#include "rounding/MusicValues.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace korvel {

inline constexpr const char* kMusicFont = "Korvel";
inline constexpr int kMusicCharset = 1;
inline constexpr int kMusicSize = 20;
inline constexpr int kBarNumberSize = 14;
inline constexpr const char* kTextFont = "Arial";
inline constexpr int kTextCharset = 238;

inline constexpr const char* kStaffGlyphs = ",,,,,,,,,,,,,,,,,,,,,,,,,,,"; // 27 segments
inline constexpr const char* kTrebleClef = "a";
inline constexpr const char* kBassClef = "s";
inline constexpr const char* kBarLine = "o";
inline constexpr const char* kSharp = "j";
inline constexpr const char* kFlat = "l";
inline constexpr const char* kNatural = "'";
inline constexpr const char* kDoubleNatural = "''";
inline constexpr const char* kDoubleSharp = "k";
inline constexpr const char* kDoubleFlat = ";";
inline constexpr const char* kLedger = "q";
inline constexpr const char* kFilledHead = "Q";
inline constexpr const char* kNoSymbol = "p";

// Glyph strings of a note or rest value; Head empty where a bare head leaves the choice
// unchanged.
struct ValueGlyphs {
    const char* Up;
    const char* Down;
    const char* Rest;
    const char* Head;
};

// By note type, shortest first, plain and with a dot: a tuplet is drawn as its type.
// clang-format off
inline constexpr std::array<std::array<ValueGlyphs, 2>, kNoteTypeCount> kValueGlyphs{{
    // Up,  Down,  Rest,  Head        Up,    Down,  Rest,  Head
    {{{"m", "u",   "M",   "Q"},      {"m .", "u .", "M .", "Q ."}}}, // sixty-fourth
    {{{"n", "y",   "N",   "Q"},      {"n .", "y .", "N .", "Q ."}}}, // thirty-second
    {{{"b", "t",   "B",   "Q"},      {"b .", "t .", "B .", "Q ."}}}, // sixteenth
    {{{"v", "r",   "V",   "Q"},      {"v .", "r .", "V .", "Q ."}}}, // eighth
    {{{"c", "e",   "C",   "Q"},      {"c .", "e .", "C .", "Q ."}}}, // quarter
    {{{"x", "w",   "X",   "W"},      {"x .", "w .", "X .", "W ."}}}, // half
    {{{"z", "z",   "Z",   ""},       {"z .", "z .", "Z .", ""}}},    // whole
}};
// clang-format on

// The glyphs of a value of length d, or nothing for a length without a symbol.
const ValueGlyphs* GlyphsOfValue(WrittenDuration d);

// Diatonic step (0 = C .. 6 = H, -1 the H below, 7 the C above) of pitch class 0..11 in
// key index 0..14: where a chord's or beam's stem ends.
// clang-format off
inline constexpr int kKeyStepTable[kKeyCount][12] = {
    {0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 6, 6},
    {0, 0, 1, 1, 2, 3, 3, 4, 5, 5, 6, 6},
    {0, 0, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6},
    {0, 0, 1, 1, 2, 2, 3, 4, 4, 5, 6, 6},
    {-1, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6},
    {0, 0, 1, 1, 2, 2, 3, 3, 4, 5, 5, 6},
    {-1, 0, 0, 1, 2, 2, 3, 4, 4, 5, 5, 6},
    {-1, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 6},
    {0, 0, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6},
    {0, 1, 1, 2, 2, 3, 3, 4, 5, 5, 6, 7},
    {0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6, 6},
    {0, 1, 1, 2, 2, 3, 4, 4, 5, 6, 6, 7},
    {0, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 7},
    {0, 1, 1, 2, 3, 3, 4, 5, 5, 6, 6, 7},
    {1, 1, 2, 2, 3, 3, 4, 4, 5, 6, 6, 7},
};
// clang-format on

// y offsets of the signs of a key from the staff's key line, in the order they are written.
using KeySignOffsets = std::array<int, kMaxKeySigns>;
inline constexpr KeySignOffsets kSharpOffsets{-17, -7, -21, -10, 0, -14, -4}; // F C G D A E H
inline constexpr KeySignOffsets kFlatOffsets{-9, -19, -5, -15, -2, -11, 2};   // H E A D G C F
// Naturals that cancel a key on the change to C.
inline constexpr KeySignOffsets kNaturalsAfterSharps{-18, -8, -22, -11, -1, -15, -4};
inline constexpr KeySignOffsets kNaturalsAfterFlats{-4, -14, 0, -11, 3, -7, 7};
inline constexpr int kKeySignStep = 7; // x distance of the signs

// Beams of a beamed value of length d; 0 for any other length.
int BeamCount(WrittenDuration d);
// x offset of a stem-up chord line from the column, or nothing (whole notes, no symbol).
std::optional<int> ChordLineOffset(WrittenDuration d);

} // namespace korvel
