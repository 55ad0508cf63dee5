// Opening a MIDI file: reading it and rebuilding the song model from it.
#pragma once

#include "midi/MidiFile.h"
#include "song/Song.h"
#include "song/SongViews.h"
#include "util/Progress.h"

#include <cstdint>
#include <span>
#include <string>

namespace korvel {

inline constexpr const char* kEmptySongMessage = "This is empty MIDI file.";

// Reads path into a fresh reader, which replaces `reader` only when the read succeeds;
// a failed read throws MidiReadError and leaves reader, song and views as they were.
// Afterwards song.EmptySong tells whether the file held any note.
void OpenMIDIFile(TMidiFile& reader, Song& song, SongViews& views, const std::string& path,
                  Progress& progress);
// The same for a file's bytes already in memory, shown under the name `path`.
void OpenMIDIFile(TMidiFile& reader, Song& song, SongViews& views, const std::string& path,
                  std::span<const uint8_t> bytes, Progress& progress);

} // namespace korvel
