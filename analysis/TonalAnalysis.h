// Keys, modes and modulations.
#pragma once

#include "analysis/Harmony.h"
#include "rounding/RoundedTable.h"
#include "song/Song.h"
#include "util/Progress.h"

#include <cstdint>

namespace korvel {

// Follows the key through the song: key marks, mode labels and foreign-note records.
void TonalAnalysis(const Song& song, RoundedTable& table, const AnalysisOptions& options,
                   Progress& progress);

// How a key number stands to a key: foreign to it, the raised seventh or the raised sixth of
// its relative minor (both of which are foreign too). All false for a key outside 0..14.
struct KeyTones {
    bool OffScale = false;
    bool RaisedSeventh = false;
    bool RaisedSixth = false;
    friend bool operator==(const KeyTones&, const KeyTones&) = default;
};
KeyTones KeyToneFlags(int64_t keyNumber, int key);

// Major and minor weights of the tonic chords of a key over rows first..last.
struct ModeWeights {
    int64_t Major = 0;
    int64_t Minor = 0;
    friend bool operator==(const ModeWeights&, const ModeWeights&) = default;
};
ModeWeights ChordWeights(const Song& song, const RoundedTable& table, int key, int32_t first,
                         int32_t last);

// The key's major tonic for kMajorMode, its minor tonic for any other; kNoTonic for no key.
int TonicOf(int mode, int key);

// The key number is the key's dominant and its pitch class sounds in the bar after `bar`.
bool DominantFollows(const Song& song, const RoundedTable& table, int64_t keyNumber, int32_t bar,
                     int key);

struct TonalMeter {
    int64_t BeatsPerBar = 4;
    int64_t Denominator = 4;
};

// What the change check looks at: the latest chord row and its code, the bar and key in
// force, the meter, and the foreign note row with its raised-sixth flag and beat.
struct KeyChangeQuery {
    int32_t ChordRow = 0;
    int ChordCode = 0;
    int32_t Bar = 0;
    int Key = 0;
    TonalMeter Meter;
    int32_t NoteRow = 0;
    bool RaisedSixth = false;
    int64_t NoteBeat = 1;
};

// A foreign note that belongs to the chord, recurs in the next bar without a semitone
// neighbour there, and does not climb from the raised sixth to the raised seventh.
bool KeyChangeCheck(const Song& song, const RoundedTable& table, const KeyChangeQuery& query);

} // namespace korvel
