// The staves as written notes, a bar at a time: the bars of the pages as measures, and each
// staff's measure as at most four voices of notes, rests and chords in note values, with
// their ties and beams. The MusicXML writer only prints it.
#pragma once

#include "notation/NoteValues.h"
#include "notation/WrittenDuration.h"
#include "rounding/TableRows.h"
#include "song/Meter.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace korvel {

// Notation programs keep four voices on a staff: MuseScore drops a fifth.
inline constexpr int kVoices = 4;

// A bar as the pages count it, from its bar row to the next. Only this index is kept for the
// whole score; the notes are gathered again bar by bar for each staff.
struct Measure {
    int64_t Tick = 0;       // of its bar row
    WrittenDuration Start;  // from the song's start
    WrittenDuration Length; // to the next bar; the meter's for the last
    Meter InForce;
    bool NewMeter = false;
    int Key = 0;               // key index 0..14 in force from the bar's start
    std::optional<int> NewKey; // key index 0..14
    int Mode = 0;              // kMinorMode: the tonal analysis calls the new key minor
    int32_t FirstRow = 1;      // its rows: FirstRow up to EndRow
    int32_t EndRow = 1;
};

struct MeasureIndex {
    std::vector<Measure> Measures;
    // The coarsest length that holds every length and onset, a whole number of them in a
    // quarter.
    WrittenDuration Division;
};

// The bars as the pages count them, the rows before the first bar line with the first bar;
// every row to the bar its tick falls in, so a row that the table places before the bar row at
// the bar's own tick belongs to the bar that starts there. Then the bars that notes running
// on past the last bar line need.
MeasureIndex IndexMeasures(const TableRows& rows);

// Every position and end is placed from ticks alone (WrittenTime), so that pieces meeting in
// ticks meet in the score.
// Where row t starts in measure m; 0 for a row before it.
WrittenDuration PosInMeasure(const TableRows& rows, int32_t t, const Measure& m);
// A bar of the meter, rounded down to whole sixty-fourths, at least one.
WrittenDuration MeterLength(const Meter& meter);

// The note a row is written as: the step and alteration of its German name, or, for a name
// that does not sound its key, of the key's sharp spelling, so the pitch is always the one
// played; the octave of the written step ("His" sits an octave below the C it sounds).
struct WrittenPitch {
    int Step = 0; // 0..6, C..B
    int Alteration = 0;
    int Octave = 0; // 0..9
};
WrittenPitch PitchOfRow(const TableRows& rows, int32_t t);

// A note's or rest's stretch in one voice: its whole row, or a piece where the row had to be
// cut (at a bar line, to share a chord, into note values), tied to the next piece.
struct WrittenPiece {
    int32_t Row = 0;
    bool Note = false;
    bool First = true;         // starts where its row starts
    bool Last = true;          // ends where its row ends
    bool ContinuesRow = false; // the row is tied from the row before it
    bool TiesOn = false;       // the row is tied to the next
    bool Signed = false;       // shows an accidental, for the alteration of its pitch
    int32_t SpelledAs = 0;     // the row whose name it is written with, when not its own

    int32_t Spelling() const { return SpelledAs > 0 ? SpelledAs : Row; }

    bool TieStop() const { return Note && (!First || ContinuesRow); }
    bool TieStart() const { return Note && (!Last || TiesOn); }
    bool Whole() const { return First && Last; }
    std::pair<WrittenPiece, WrittenPiece> Cut() const {
        WrittenPiece before = *this, after = *this;
        before.Last = false;
        after.First = false;
        return {before, after};
    }
};

// What a beam does at a note, level by level: MusicXML's <beam> values.
enum class BeamMark : uint8_t { Begin, Continue, End, ForwardHook, BackwardHook };

// A stretch of a staff's measure written as triplets: 3 in the time of 2.
struct TripletStretch {
    WrittenDuration From; // in the measure
    WrittenDuration To;
};

// What a note does to the bracket of its triplet, in the voice it stands in.
enum TupletMark : uint8_t { kTupletStart = 1, kTupletStop = 2, kTupletBracket = 4 };

// A rest, a note or a chord of one voice: one note value, or a length longer than any bar,
// which only a broken table holds.
struct WrittenNote {
    WrittenDuration Pos;
    WrittenDuration Length;
    bool Rest = false;
    bool Cut = false; // made by cutting: it keeps no beam
    std::vector<WrittenPiece> Pieces;
    std::vector<BeamMark> Beams; // from level 1 on; none when unbeamed
    int Triplet = -1;            // the measure's triplet stretch it stands in
    uint8_t TupletMarks = 0;     // TupletMark bits
    WrittenDuration End() const { return Pos + Length; }
    // The value it is written as: in a triplet, the one half as long again.
    WrittenDuration Shown() const { return Triplet < 0 ? Length : ShownInTriplet(Length); }
};

struct StaffMeasure {
    std::array<std::vector<WrittenNote>, kVoices> Voices; // each in the order of time
    std::vector<TripletStretch> Triplets;
    // The rest that fills a measure no row reaches (one added after the last bar line).
    std::vector<WrittenNote> Filling;
};

// A piece waiting for its voice.
struct PendingPiece {
    WrittenDuration Pos;
    WrittenDuration Length;
    WrittenPiece P;
    int Voice = -1; // the voice it must go to: that of the piece it is tied from
    int Rank = 1;   // at one position: pieces tied from before first, then notes, then rests
    int64_t Seq = 0;
};

// What a staff carries from one measure to the next.
struct StaffCarry {
    int32_t Staff = 0;
    std::vector<PendingPiece> Carried; // pieces that run over the bar line, and rows after it
    // (key of a channel, end tick) -> for each row tied on to a row starting there that has not
    // come yet, the row its tie began with
    std::map<std::pair<int64_t, int64_t>, std::deque<int32_t>> Claims;
    // (key of a channel, end tick) -> the voices their last pieces went to
    std::map<std::pair<int64_t, int64_t>, std::deque<int>> TiedVoices;
    int64_t Seq = 0;
};

// The voices of staff carry.Staff in measure b of the index, which the staff's measures before
// it have been made for with the same carry. The first voice is a note or a rest throughout;
// rests are split by the beat, and a rest covering one of restStarts (places in the measure
// where a text wants to stand under a rest of its own) is cut there.
StaffMeasure VoicesOfMeasure(const TableRows& rows, const MeasureIndex& index, size_t b,
                             StaffCarry& carry,
                             const std::vector<WrittenDuration>& restStarts = {});

} // namespace korvel
