// Everything one song is made of, from the file read to its staff pages, with the options that
// drew them.
#pragma once

#include "analysis/Harmony.h"
#include "midi/MidiFile.h"
#include "rounding/EventGrid.h"
#include "rounding/RoundedTable.h"
#include "song/Song.h"
#include "song/SongViews.h"
#include "staff/PrintStaff.h"
#include "staff/StaffOptions.h"

namespace korvel {

// The track list dialog's options that a run reads: the tonal analysis, and the staff pages
// and score.
struct ChainOptions {
    AnalysisOptions Analysis;
    StaffOptions View;
};

struct SongSession {
    TMidiFile reader;
    Song song;
    SongViews views;
    RoundedTable table;
    RoundingViews rounded;
    StaffBook book;
    ChainOptions options; // of the last rounding and drawing
};

} // namespace korvel
