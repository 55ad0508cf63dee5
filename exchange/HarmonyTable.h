// The harmony of a song as data for study across many files: one row per analysed beat (the
// rows the pages print a chord label at) with where it stands and what the analyses found
// there, and a summary per file. Written as CSV (RFC 4180) or JSON Lines, the same columns.
#pragma once

#include "midi/MidiFile.h"
#include "rounding/RoundedTable.h"
#include "song/Meter.h"
#include "song/Song.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvel {

struct HarmonyBeat {
    int32_t Bar = 0;          // as the pages number the bars
    int64_t Beat = 1;         // 1-based, within the bar, as the chord analysis counts it
    int32_t Tick = 0;         // the rounded start of the row
    int64_t Microseconds = 0; // from the start, by the file's tempo map
    Meter BarMeter;
    int KeySignature = 0; // key index of the latest key row
    std::string Chord;    // ChordLabel
    std::optional<int> RootPc;
    std::string RootName; // empty without a root
    uint8_t ChordCode = kNoChord;
    std::vector<int> ChordTones;
    int Key = 0; // key index in force: the signature, or the key the tonal analysis found
    std::string KeyLabel;
    int Mode = 0; // kMajorMode, kMinorMode, or 0 while the mode is open or not yet named
    std::string ModeLabel;
    std::optional<int> TonicPc;
    std::string Function;
    std::vector<std::string> Notes; // spelled with their octave, lowest first
    // Over the beat's span, from its tick to the next beat's (or the song's end):
    std::string Roman;     // in the key in force, with the figure of the bass
    std::string Inversion; // "root", "1st", "2nd", "3rd", or empty
    std::string Bass;      // the lowest note sounding, spelled with its octave; empty for none
    int64_t DurationMillionths = 0;   // the span in beats of the bar's meter, times a million
    int64_t DurationMicroseconds = 0; // and in time
    std::vector<int> MidiNotes;       // every key sounding, lowest first
    std::vector<int> PitchClasses;    // their pitch classes, each once, rising
    int KeySignatureMode = 0;         // the declared mode of the latest key signature, or 0
};

struct HarmonyTable {
    int32_t Bars = 0; // the bars the analyses walked
    std::vector<HarmonyBeat> Beats;
};

// The beats of a rounded and analysed table (after RoundStartXREvent); `reader` holds the
// file's tempo map.
HarmonyTable HarmonyOf(const TMidiFile& reader, const Song& song, const RoundedTable& table);

// The name of a chord code: "major", "dominant seventh without third", ...; empty for none.
std::string_view ChordTypeName(uint8_t code);
// "major", "minor", or empty.
std::string_view ModeName(int mode);
// A tonic as the key names it: "G" major, "e" minor; empty for no tonic.
std::string TonicName(int key, int pc, int mode);

struct HarmonySummary {
    int32_t Bars = 0;
    int64_t Beats = 0;
    std::optional<int> Key; // the key and mode of the most beats
    int Mode = 0;
    std::optional<int> TonicPc;
    int64_t Modulations = 0; // changes of the key in force from beat to beat
    std::vector<std::pair<std::string, int64_t>> Chords; // most used first
    std::vector<std::pair<std::string, int64_t>> Functions;
    std::vector<std::pair<std::string, int64_t>> Romans;
};

HarmonySummary SummaryOf(const HarmonyTable& table);

// ---- writing ----

enum class HarmonyFormat { Csv, JsonLines };

// How the texts of a CSV table are written beyond RFC 4180.
struct CsvOptions {
    // Exactly as they are. Else a field that begins with = + - @ tab, carriage return or ' and
    // is not a number gets a ' in front, so that a spreadsheet shows it instead of running it
    // as a formula ("=HYPERLINK(...)".mid, the chord "+"); taking one leading ' off every field
    // that has one gives the table back.
    bool Plain = false;
    // For a terminal: control bytes shown as \xHH, which could move its cursor.
    bool Terminal = false;
};

// The names of notes and keys: German as the pages write them ("B", "H", "Fis", "D/h"), or
// English ("Bb", "B", "F#", "D/b").
enum class NoteNaming { German, English };

// A German note name, a name with its octave ("B3") or a key ("Fis/dis") in English; a tonic
// keeps its case ("fis" -> "f#").
std::string EnglishName(std::string_view german);

// Rows of one table as text: a header line for CSV, then one line per beat or summary; a file
// that failed is one row with its status and the other fields empty (CSV) or null (JSON).
class HarmonyWriter {
  public:
    HarmonyWriter(HarmonyFormat format, bool summary, CsvOptions csv = {},
                  NoteNaming naming = NoteNaming::German)
        : format_(format), summary_(summary), csv_(csv), naming_(naming) {}

    std::string Header() const; // empty for JSON Lines
    std::string Beats(std::string_view file, const HarmonyTable& table) const;
    std::string Summary(std::string_view file, const HarmonySummary& summary) const;
    std::string Failure(std::string_view file, std::string_view status) const;

  private:
    HarmonyFormat format_;
    bool summary_;
    CsvOptions csv_;
    NoteNaming naming_;
};

inline constexpr std::string_view kHarmonyOk = "ok";

} // namespace korvel
