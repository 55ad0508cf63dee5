// The rounded, spelled and analysed score as MusicXML 4.0 (score-partwise), for notation
// programs: the same staves, bars, notes and analysis texts as the staff pages.
#pragma once

#include "rounding/RoundedTable.h"
#include "song/Song.h"
#include "song/SongViews.h"
#include "staff/StaffOptions.h"

#include <ostream>
#include <string>

namespace korvel {

inline constexpr const char* kMusicXmlExtension = ".musicxml";

// The score's title: the first title text of the song, else the first track's name, as the
// page header shows it.
std::string ScoreTitle(const SongViews& views, const std::string& firstTrackName);

// Text bytes from a MIDI file as XML character data: UTF-8 kept when valid, else read as
// Windows-1250 like the pages; characters XML 1.0 cannot hold are left out.
std::string XmlText(const std::string& bytes);

// Throws SongTooLarge when the score would hold far more than its song could mean: more rests
// than song.Limits lets beside its notes (a few bytes can ask for 50,000 bars of silence).
void CheckScoreSize(const Song& song, const RoundedTable& table);

// Writes the score of the chosen tracks of a rounded table (after RoundStartXREvent) measure
// by measure, so that what it holds at a time does not grow with the score; first checks its
// size (CheckScoreSize), before anything is written.
void WriteMusicXml(const Song& song, const RoundedTable& table, const StaffOptions& options,
                   const std::string& title, std::ostream& out);

// NAME.musicxml, or NAME itself when it ends so (same case).
std::string MusicXmlFileName(const std::string& name);

// Writes MusicXmlFileName(name) aside and renames it over the old file, which a failure
// leaves whole; returns "Cannot write file NAME: the system's reason", or an empty string.
std::string SaveMusicXml(const Song& song, const RoundedTable& table, const StaffOptions& options,
                         const std::string& title, const std::string& name);

} // namespace korvel
