// Harmonic functions (T, S, D and their relatives) of the chord rows.
#pragma once

#include "rounding/RoundedTable.h"
#include "song/Song.h"
#include "util/Progress.h"

#include <cstdint>
#include <string>

namespace korvel {

// The whole pass: writes FunctionLabel of every chord row of bars 1..LastBar-1.
void FunctionalAnalysis(const Song& song, RoundedTable& table, Progress& progress);

// The symbol of a chord rooted on `pitchClass` against `tonic` in `mode` (kMajorMode or
// kMinorMode); empty for a degree that has none, and for a mode that is neither.
std::string FunctionSymbol(int pitchClass, int tonic, int mode);

// Writes FunctionLabel of chord row `row`; `nextChordRow` is the next chord row after it
// (0 when there is none), whose tones tell where a diminished seventh resolves.
void FunctionOfChord(RoundedTable& table, int32_t row, int tonic, int mode, int32_t nextChordRow);

} // namespace korvel
