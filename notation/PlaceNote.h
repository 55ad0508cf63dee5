// Where a spelled note sits on the staff: step, octave, accidental and natural signs, with
// what has already been written in the bar.
#pragma once

#include "analysis/NoteNames.h"
#include "rounding/RoundedTable.h"
#include "song/Song.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace korvel {

// The alteration key signature `key` (0..14) gives step 0..6; 0 for anything out of range.
int KeySignatureAlteration(int key, int step);

// What has been written in the current bar, per staff 1..100, octave 0..10 and step 0..6.
// Emptying is O(1): a cell counts only when it was written in the current bar.
class BarMemory {
  public:
    struct Cell {
        int LastAlteration = 0; // 0: nothing written yet in the bar
        bool NaturalWritten = false;
    };

    static constexpr int kStaves = 100;
    static constexpr int kOctaves = 11;
    static constexpr int kSteps = 7;

    void Empty() { ++bar_; }
    // The cell of a place, or an empty cell when the place lies outside the memory.
    Cell Read(int32_t staff, int octave, int step) const;
    // Places outside the memory are not remembered.
    void Write(int32_t staff, int octave, int step, const Cell& cell);

  private:
    struct Stamped {
        Cell cell;
        uint32_t bar = 0;
    };
    static int IndexOf(int32_t staff, int octave, int step);

    // Grown up to the highest staff written: most songs have a few staves, and each song
    // makes a new memory.
    std::vector<Stamped> cells_;
    uint32_t bar_ = 1;
};

// Writes StaffStep, StaffOctave, Accidental and NaturalCount of note row `row` for the name,
// under key signature `signatureKey`, and remembers what was written. A note that `clashes`
// (another of its staff place at its onset has another alteration: B and B flat together)
// shows its sign even where the bar would not need it.
void PlaceNote(RoundedTable& table, int32_t row, std::string_view name, int signatureKey,
               BarMemory& memory, bool clashes = false);

// Places every spelled note of the table on its staff, under the key signature of the latest
// key row, with a fresh memory at each bar line. Runs after the spelling.
void PlaceNotes(const Song& song, RoundedTable& table);

} // namespace korvel
