// The tables of korvel-cli, one function each.
#pragma once

#include "chain/SongSession.h"
#include "midi/MidiFile.h"
#include "rounding/EventGrid.h"
#include "rounding/RoundedTable.h"
#include "song/Song.h"
#include "song/SongViews.h"

#include <cstdio>
#include <string>

namespace korvel::cli {

using Session = SongSession;

// Each function writes one table of an already built session to out and leaves the session const.
// RunFile in main.cpp picks one by its stage name and first runs the chain as deep as that table
// needs; PrintTracks serves the tracks command instead.
void PrintSong(std::FILE* out, const Session& s);
void PrintLoaded(std::FILE* out, const Session& s);
void PrintTrackGrid(std::FILE* out, const Session& s);
void PrintInfo(std::FILE* out, const Session& s);
void PrintTracks(std::FILE* out, const Session& s);
void PrintRounded(std::FILE* out, const Session& s);
void PrintGrid(std::FILE* out, const Session& s);
void PrintLists(std::FILE* out, const Session& s);
void PrintChanges(std::FILE* out, const Session& s);
void PrintAnalysis(std::FILE* out, const Session& s);
void PrintGroups(std::FILE* out, const Session& s);

} // namespace korvel::cli
