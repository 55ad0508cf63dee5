// The note and rest values the staff and the score write, and what each is written as: one
// table, read by rounding (through its view, kRoundingValues), chord groups and beams, the
// staff glyphs and drawing, and the MusicXML writer.
#pragma once

#include "notation/WrittenDuration.h"
#include "rounding/RoundingRule.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace korvel {

// The shape a value is written with, shortest first; a dotted value or a tuplet takes the
// shape of its type.
enum class NoteType : uint8_t {
    SixtyFourth,
    ThirtySecond,
    Sixteenth,
    Eighth,
    Quarter,
    Half,
    Whole
};
inline constexpr size_t kNoteTypeCount = 7;

// The MusicXML <type> of each, in that order.
inline constexpr std::array<const char*, kNoteTypeCount> kNoteTypeNames{
    "64th", "32nd", "16th", "eighth", "quarter", "half", "whole"};

// Actual notes in the time of Normal notes of their type: 3:2 for a triplet.
struct TupletRatio {
    int32_t Actual = 1;
    int32_t Normal = 1;
    friend constexpr bool operator==(TupletRatio, TupletRatio) = default;
};
inline constexpr TupletRatio kNoTuplet{1, 1};
inline constexpr TupletRatio kTriplet{3, 2};

struct NoteValue {
    WrittenDuration Length;
    NoteType Type;
    int Dots;
    TupletRatio Tuplet;
    int GroupLevel; // 1 for halves .. 6 for sixty-fourths; 0 (whole) is never grouped
    int Beams;      // beams when beamed: 4 for a sixty-fourth .. 1 for an eighth; 0 unbeamed
    int ChordLine;  // x offset of a stem-up chord line from the column; 0 for none

    constexpr const char* TypeName() const { return kNoteTypeNames[static_cast<size_t>(Type)]; }
};

// A whole note, halved for each type below it.
constexpr WrittenDuration LengthOfType(NoteType type) {
    const size_t below = kNoteTypeCount - 1 - static_cast<size_t>(type);
    return WrittenDuration::OfUnits(WrittenDuration::kUnitsPerWhole >> below);
}

inline constexpr WrittenDuration kSixtyFourthNote = LengthOfType(NoteType::SixtyFourth);
inline constexpr WrittenDuration kQuarterNote = LengthOfType(NoteType::Quarter);
inline constexpr WrittenDuration kWholeNote = LengthOfType(NoteType::Whole);

// A row of the table, its length made from its type, dots and tuplet; a value that is no whole
// number of units does not compile.
constexpr NoteValue MakeNoteValue(NoteType type, int dots, TupletRatio tuplet, int groupLevel,
                                  int beams, int chordLine) {
    int64_t units = LengthOfType(type).Units();
    for (int64_t dot = units, d = 0; d < dots; ++d) {
        if (dot % 2 != 0) throw "a dot of this value is no whole number of units";
        units += dot /= 2;
    }
    if (units * tuplet.Normal % tuplet.Actual != 0) throw "this tuplet is no whole number of units";
    units = units * tuplet.Normal / tuplet.Actual;
    return {WrittenDuration::OfUnits(units), type, dots, tuplet, groupLevel, beams, chordLine};
}

// The plain and dotted values shortest first, then the triplets by their lengths; the staff and
// the score write a triplet with the plain value it shows (ShownInTriplet) and its ratio.
inline constexpr auto kNoteValues = [] {
    using enum NoteType;
    // clang-format off
    return std::array<NoteValue, 16>{{
        //            Type,       Dots, Tuplet,  GroupLevel, Beams, ChordLine
        MakeNoteValue(SixtyFourth,  0, kNoTuplet, 6, 4, 8),
        MakeNoteValue(ThirtySecond, 0, kNoTuplet, 5, 3, 8),
        MakeNoteValue(ThirtySecond, 1, kNoTuplet, 5, 3, 8),
        MakeNoteValue(Sixteenth,    0, kNoTuplet, 4, 2, 8),
        MakeNoteValue(Sixteenth,    1, kNoTuplet, 4, 2, 8),
        MakeNoteValue(Eighth,       0, kNoTuplet, 3, 1, 8),
        MakeNoteValue(Eighth,       1, kNoTuplet, 3, 1, 8),
        MakeNoteValue(Quarter,      0, kNoTuplet, 2, 0, 8),
        MakeNoteValue(Quarter,      1, kNoTuplet, 2, 0, 8),
        MakeNoteValue(Half,         0, kNoTuplet, 1, 0, 7),
        MakeNoteValue(Half,         1, kNoTuplet, 1, 0, 7),
        MakeNoteValue(Whole,        0, kNoTuplet, 0, 0, 0),
        MakeNoteValue(ThirtySecond, 0, kTriplet,  5, 3, 8),
        MakeNoteValue(Sixteenth,    0, kTriplet,  4, 2, 8),
        MakeNoteValue(Eighth,       0, kTriplet,  3, 1, 8),
        MakeNoteValue(Quarter,      0, kTriplet,  2, 0, 8),
    }};
    // clang-format on
}();

// The index in kNoteValues of each length up to a whole, kNoteValues.size() for one without
// a value: grouping and drawing ask this of every row, so it is one look-up.
inline constexpr auto kNoteValueIndexes = [] {
    std::array<uint8_t, WrittenDuration::kUnitsPerWhole + 1> indexes{};
    indexes.fill(static_cast<uint8_t>(kNoteValues.size()));
    for (size_t i = 0; i < kNoteValues.size(); ++i)
        indexes[static_cast<size_t>(kNoteValues[i].Length.Units())] = static_cast<uint8_t>(i);
    return indexes;
}();

// What a length in a triplet is written as, three of it in the time of two (a triplet eighth,
// 16 units, as an eighth of 24), and the length a value written in a triplet lasts.
constexpr WrittenDuration ShownInTriplet(WrittenDuration d) {
    return WrittenDuration::OfUnits(d.Units() * kTriplet.Actual / kTriplet.Normal);
}
constexpr WrittenDuration PlayedInTriplet(WrittenDuration d) {
    return WrittenDuration::OfUnits(d.Units() * kTriplet.Normal / kTriplet.Actual);
}

// The value of length d, or nothing.
constexpr const NoteValue* NoteValueOf(WrittenDuration d) {
    const int64_t u = d.Units();
    if (u < 0 || u >= int64_t(kNoteValueIndexes.size())) return nullptr;
    const size_t i = kNoteValueIndexes[static_cast<size_t>(u)];
    return i < kNoteValues.size() ? &kNoteValues[i] : nullptr;
}

constexpr bool IsNoteValue(WrittenDuration d) {
    return NoteValueOf(d) != nullptr;
}

// What rounding reads of the table: the lengths of the plain and dotted values, and the plain
// ones that other lengths are cut into.
inline constexpr RoundingValues kRoundingValues = [] {
    RoundingValues view;
    size_t plain = 0;
    for (const NoteValue& value : kNoteValues) {
        if (value.Tuplet != kNoTuplet) continue;
        const int64_t u = value.Length / kSixtyFourthNote;
        view.Shows[static_cast<size_t>(u)] = true;
        if (value.Dots == 0) view.Plain[plain++] = static_cast<int32_t>(u);
    }
    std::sort(view.Plain.begin(), view.Plain.end(), std::greater<>{});
    return view;
}();

// A row's length as it is written: its ticks rounded down to whole sixty-fourths, the finest
// length the binary grids make.
constexpr WrittenDuration WrittenLength(int32_t duration, int32_t ticksPerQuarter) {
    return kSixtyFourthNote * SixtyFourthsOf(duration, ticksPerQuarter);
}

// A length of whole sixty-fourths as the plain values that add up to it, largest first, as
// rounding cuts rows.
inline std::vector<WrittenDuration> SplitIntoNoteValues(WrittenDuration d) {
    std::vector<WrittenDuration> values;
    for (int32_t u : SplitDuration(d / kSixtyFourthNote, kRoundingValues))
        values.push_back(kSixtyFourthNote * u);
    return values;
}

} // namespace korvel
