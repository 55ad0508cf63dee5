// The chord of every beat.
#pragma once

#include "analysis/ChordRecognition.h"
#include "rounding/RoundedTable.h"
#include "song/Song.h"
#include "util/Progress.h"

namespace korvel {

void ChordAnalysis(const Song& song, RoundedTable& table, Progress& progress);

} // namespace korvel
