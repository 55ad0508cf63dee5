// The rounded event table of the chosen tracks, with the per-row records beside it.
#pragma once

#include "rounding/MusicValues.h"
#include "rounding/TupletSpans.h"
#include "song/EventRow.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace korvel {

// The chord codes of AAOutRecord::ChordCode, each beside the label the chord analysis gives
// it. A seventh chord "|2" lacks its third, one "|3" its fifth.
// clang-format off
enum ChordCodes : uint8_t {
    kNoChord = 0,
    kMajor = 1,         // "+"
    kMinor = 2,         // "-"
    kAugmented = 3,     // "++"
    kDiminished = 4,    // "--"
    kD7 = 5,            // "D7"
    kDim7 = 6,          // "Dim7"
    kDm7 = 7,           // "Dm7": a diminished triad with a minor seventh
    kD7NoThird = 8,     // "D7|2"
    kD7NoFifth = 9,     // "D7|3"
    kDim7NoThird = 10,  // "Dim7|2"
    kDim7NoFifth = 11,  // "Dim7|3"
    kDm7NoThird = 12,   // "Dm7|2"
    kDm7NoFifth = 13,   // "Dm7|3"
    kThirdOnly = 14,    // "T"
    kFifthOnly = 15,    // "5."
    kComplex = 16,      // "CC": its tones are shown with it
    kUnrecognised = 17, // "X"
};
// clang-format on

// Any of the codes above but none.
constexpr bool IsChordCode(uint8_t code) {
    return code >= kMajor && code <= kUnrecognised;
}
// Triads and seventh chords: the tones stacked in thirds into a chord with a root.
constexpr bool IsStackedCode(uint8_t code) {
    return code >= kMajor && code <= kDm7NoFifth;
}
// A third, a fifth, a complex chord or none recognised.
constexpr bool IsUnstackedCode(uint8_t code) {
    return code >= kThirdOnly && code <= kUnrecognised;
}
// The seventh chords that lack their third, or their fifth.
constexpr bool LacksThird(uint8_t code) {
    return code == kD7NoThird || code == kDim7NoThird || code == kDm7NoThird;
}
constexpr bool LacksFifth(uint8_t code) {
    return code == kD7NoFifth || code == kDim7NoFifth || code == kDm7NoFifth;
}

// The ChordRoot of a chord named without a root ("T", "5.", "CC", "X").
inline constexpr uint8_t kNoRoot = 255;

struct AAOutRecord { // chord analysis
    std::string ChordLabel;
    std::string ChordTones;
    uint8_t ChordRoot = 0;
    uint8_t ChordCode = 0;
    uint8_t OnBarStart = 0;
};

// The KeyMark of a row where the tonal analysis sets the key, the one in KeyIndex.
inline constexpr uint8_t kKeyMarkSet = 254;

struct TAOutRecord { // tonal analysis
    std::string KeyModeLabel;
    std::string KeyLabel;
    uint8_t KeyIndex = 0;
    uint8_t KeyMark = 0; // 0 or kKeyMarkSet
};

// The Tonic of each row but a region's label row, and the tonic of a number that is no key.
inline constexpr uint8_t kNoTonic = 255;

// The Mode the tonal analysis gives a region's label row; 0 on the others.
inline constexpr uint8_t kMajorMode = 1;
inline constexpr uint8_t kMinorMode = 2;

// What the analyses say of one row, and where its spelled note sits on the staff.
struct AXRE {
    std::string NoteName;
    uint8_t StaffStep = 0;
    uint8_t StaffOctave = 0;
    korvel::Accidental Accidental = korvel::Accidental::None;
    uint8_t NaturalCount = 0;
    uint8_t NameFromChord = 0;
    uint8_t IsNote = 0;
    AAOutRecord AAOut;
    TAOutRecord TAOut;
    uint8_t OffKeyTone = 0;
    uint8_t LeadingTone = 0;
    uint8_t OffKeyCount = 0;
    std::array<uint8_t, 101> OffKeyPcs{}; // 1-based
    uint8_t Mode = 0;                     // kMajorMode, kMinorMode or 0
    uint8_t Tonic = 0;                    // 0..11, or kNoTonic
    uint8_t ModeOpen = 0;
    std::string FunctionLabel;
};

struct ChordGroup {
    uint8_t SharedStaff = 0;
    uint8_t IsChord = 0;
    uint8_t IsLeader = 0;
    uint8_t IsLast = 0;
    uint8_t StemUp = 0;
    int32_t HighKey = 0;
    int32_t LowKey = 0;
    int32_t Leader = 0;
    std::vector<int32_t> Members{0}; // 1-based, on the leader's record only
    int32_t MemberCount = 0;
};

struct BeamLink {
    uint8_t MeanKey = 0;
    uint8_t Beamed = 0;
    int32_t HighKey = 0;
    int32_t LowKey = 0;
    uint8_t FromPrev = 0;
    uint8_t ToNext = 0;
    int32_t PrevRow = 0;
    int32_t NextRow = 0;
    uint8_t StemUp = 0;
};

// Row numbers of one kind of change, entries 1..Count-1; an entry never written reads 0.
class ChangeRowList {
  public:
    int32_t Count() const { return static_cast<int32_t>(rows_.size()); } // the next free index
    int32_t operator[](int32_t i) const {
        return i >= 0 && i < Count() ? rows_[static_cast<size_t>(i)] : 0;
    }
    void Append(int32_t row) { rows_.push_back(row); }
    void Clear() { rows_.assign(1, 0); }

  private:
    std::vector<int32_t> rows_{0};
};

struct RoundedTable {
    // Rows 1..EventCount (the song's EventCount); EventCount + 2 elements, element 0 all zero.
    std::vector<EventRow> RoundedEvents;
    std::vector<uint8_t> TiePiece;
    std::vector<AXRE> AXREs;
    std::vector<ChordGroup> ChordGroups;
    std::vector<BeamLink> BeamLinks;
    ChangeRowList KeyRows;
    ChangeRowList MeterRows;
    ChangeRowList TempoRows;
    std::vector<int32_t> BarRows{0}; // bar number -> its bar row
    int32_t LastBar = 0;
    int32_t LastNoteRow = 1;
    int32_t FirstMeterNum = 4;
    int32_t FirstMeterDen = 4;
    std::vector<TupletSpan> TupletSpans; // sorted by staff, then start

    const EventRow& Row(int32_t n) const { return RoundedEvents[static_cast<size_t>(n)]; }
};

// Loading a song empties the change lists; the rest of the table stays until rounding.
inline void EmptyChangeLists(RoundedTable& table) {
    table.KeyRows.Clear();
    table.MeterRows.Clear();
    table.TempoRows.Clear();
}

} // namespace korvel
