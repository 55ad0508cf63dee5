// The note and rest values a rounded row can have, and what grouping and the staff make of
// each: one table, read by rounding, chord groups, beams and the drawing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace korvel {

struct NoteValue {
    int32_t U;      // length in sixty-fourth notes
    int GroupLevel; // 1 for halves .. 6 for sixty-fourths; 0 (whole) takes no part in grouping
    int Beams;      // beams when beamed: 4 for a sixty-fourth .. 1 for an eighth; 0 unbeamed
    int ChordLine;  // x offset of a stem-up chord line from the column; 0 for none
};

// Plain and dotted values, shortest first.
// clang-format off
inline constexpr std::array<NoteValue, 12> kNoteValues{{
    // U, GroupLevel, Beams, ChordLine
    {1,  6, 4, 8},  // sixty-fourth
    {2,  5, 3, 8},  // thirty-second
    {3,  5, 3, 8},  // dotted thirty-second
    {4,  4, 2, 8},  // sixteenth
    {6,  4, 2, 8},  // dotted sixteenth
    {8,  3, 1, 8},  // eighth
    {12, 3, 1, 8},  // dotted eighth
    {16, 2, 0, 8},  // quarter
    {24, 2, 0, 8},  // dotted quarter
    {32, 1, 0, 7},  // half
    {48, 1, 0, 7},  // dotted half
    {64, 0, 0, 0},  // whole
}};
// clang-format on

// The index in kNoteValues of each length 0..64, kNoteValues.size() for one without a value:
// grouping asks this of every row, so it is one look-up.
inline constexpr std::array<uint8_t, 65> kNoteValueIndexes = [] {
    std::array<uint8_t, 65> indexes{};
    indexes.fill(static_cast<uint8_t>(kNoteValues.size()));
    for (size_t i = 0; i < kNoteValues.size(); ++i)
        indexes[static_cast<size_t>(kNoteValues[i].U)] = static_cast<uint8_t>(i);
    return indexes;
}();

// The index of value u in kNoteValues, or kNoteValues.size() for a length without a value.
constexpr size_t NoteValueIndex(int64_t u) {
    return u >= 0 && u <= 64 ? kNoteValueIndexes[static_cast<size_t>(u)] : kNoteValues.size();
}

// The value of length u in sixty-fourths, or nothing.
constexpr const NoteValue* NoteValueOf(int64_t u) {
    const size_t i = NoteValueIndex(u);
    return i < kNoteValues.size() ? &kNoteValues[i] : nullptr;
}

constexpr bool IsNoteValue(int64_t u) {
    return NoteValueOf(u) != nullptr;
}

// A row's duration in sixty-fourth notes, rounded down; 0 without ticks per quarter.
constexpr int64_t SixtyFourthsOf(int32_t duration, int32_t ticksPerQuarter) {
    return ticksPerQuarter > 0 ? int64_t{duration} * 16 / ticksPerQuarter : 0;
}

} // namespace korvel
