// Everything one song is made of, from the file read to its staff pages: what the main window
// and korvel-cli each own for a run.
#pragma once

#include "midi/MidiFile.h"
#include "rounding/EventGrid.h"
#include "rounding/RoundedTable.h"
#include "song/Song.h"
#include "song/SongViews.h"
#include "staff/PrintStaff.h"

namespace korvel {

struct SongSession {
    TMidiFile reader;
    Song song;
    SongViews views;
    RoundedTable table;
    RoundingViews rounded;
    StaffBook book;
};

} // namespace korvel
