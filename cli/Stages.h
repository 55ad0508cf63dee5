// The tables of korvel-cli, one function each.
#pragma once

#include "midi/MidiFile.h"
#include "song/Song.h"
#include "song/SongViews.h"

#include <cstdio>
#include <string>

namespace korvel::cli {

// Everything a run of the pipeline holds, as the main window owns it.
struct Session {
    TMidiFile reader;
    Song song;
    SongViews views;
};

void PrintSong(std::FILE* out, const Session& s);
void PrintLoaded(std::FILE* out, const Session& s);
void PrintTrackGrid(std::FILE* out, const Session& s);
void PrintInfo(std::FILE* out, const Session& s);
void PrintTracks(std::FILE* out, const Session& s);

} // namespace korvel::cli
