// The score as programs nobody here wrote take it: the real samples and a table of crafted
// cases, exported at each grid, checked against the MusicXML 4.0 schema (xmllint), read back
// as a notation program reads them, and played by MuseScore 3 into MIDI, which must hold the
// notes of the rounded table.
#include "exchange/MusicXml.h"

#include "exchange/ScoreReading.h"
#include "rounding/RoundRows.h"
#include "staff/StaffFixture.h"
#include "support/Chain.h"
#include "support/MuseScore.h"
#include "support/SharedMidi.h"
#include "support/SmfBuilder.h"
#include "support/XmlLint.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <sys/wait.h>

#ifndef KORVEL_SHARED_MIDI
#define KORVEL_SHARED_MIDI "/work/shared/midi"
#endif

namespace korvel {
namespace {

namespace fs = std::filesystem;
using test::HeardNote;
using test::Smf;
using test::Track;

// The binary grids, and 1/16 with triplets.
constexpr uint8_t kGridIndexes[] = {0, 1, 2, 4};
constexpr const char* kGrids[] = {"1/8", "1/16", "1/32", "", "1/16t"};

struct TempDir {
    fs::path Path;
    TempDir() {
        std::string name = (fs::temp_directory_path() / "korvel-score-XXXXXX").string();
        Path = ::mkdtemp(name.data());
    }
    ~TempDir() { fs::remove_all(Path); }
};

using Staves = std::vector<std::vector<HeardNote>>;

// The first notes that one side has and the other lacks, staff by staff; empty when equal.
std::string Differences(const Staves& table, const Staves& score) {
    if (table.size() != score.size())
        return std::to_string(table.size()) + " staves, " + std::to_string(score.size()) + " parts";
    std::ostringstream out;
    for (size_t s = 0; s < table.size(); ++s) {
        std::vector<HeardNote> missing, extra;
        std::set_difference(table[s].begin(), table[s].end(), score[s].begin(), score[s].end(),
                            std::back_inserter(missing));
        std::set_difference(score[s].begin(), score[s].end(), table[s].begin(), table[s].end(),
                            std::back_inserter(extra));
        for (size_t i = 0; i < missing.size() && i < 5; ++i)
            out << "staff " << s + 1 << " lacks " << missing[i] << "; ";
        for (size_t i = 0; i < extra.size() && i < 5; ++i)
            out << "staff " << s + 1 << " has more: " << extra[i] << "; ";
    }
    return out.str();
}

// One exported score with the notes of the table it comes from.
struct Exported {
    std::string Name; // "FILE at 1/8"
    Staves Table;
    std::vector<test::TempoChange> Tempi;
    fs::path Score;
    pugi::xml_document Doc;
    test::ScoreRead Read;
};

std::unique_ptr<Exported> Export(const SongSession& c, const std::string& name,
                                 const fs::path& score) {
    auto e = std::make_unique<Exported>();
    e->Name = name;
    e->Table = test::HeardTable(c.song, c.table);
    e->Tempi = test::TableTempi(c.song, c.table);
    e->Score = score;
    {
        std::ofstream file(score, std::ios::binary);
        WriteMusicXml(c.song, c.table, c.options.View, ScoreTitle(c.views, ""), file);
    }
    const auto parsed = e->Doc.load_file(score.c_str());
    EXPECT_TRUE(parsed) << name << ": " << parsed.description();
    e->Read = test::ReadScore(e->Doc);
    return e;
}

// Valid against the schema, nothing a reader would have to repair, and every note of the
// table at its time and length, ties joined.
void ExpectTakenAsItIs(const Exported& e) {
    if (const auto errors = test::MusicXmlSchemaErrors(e.Score)) {
        EXPECT_EQ(*errors, "") << e.Name;
    }
    EXPECT_EQ(e.Read.Faults, std::vector<std::string>{}) << e.Name;
    EXPECT_LE(e.Read.Voices, 4) << e.Name;
    EXPECT_EQ(Differences(e.Table, e.Read.Parts), "") << e.Name;
}

// MuseScore reads each score without giving up a beam or a voice, plays the table's notes at
// the table's tempo and shows only the tempo marks the score shows.
void ExpectMuseScorePlaysThem(const std::vector<std::unique_ptr<Exported>>& exports,
                              const fs::path& folder) {
    std::vector<fs::path> scores;
    for (const auto& e : exports) scores.push_back(e->Score);
    const auto runs = test::ConvertWithMuseScore(scores, folder);
    if (!runs) GTEST_SKIP() << "mscore3 is not installed (scripts/install-deps.sh installs it)";
    for (size_t i = 0; i < exports.size(); ++i) {
        const test::MuseScoreRun& run = (*runs)[i];
        EXPECT_EQ(test::MuseScoreComplaints(run.Log), std::vector<std::string>{})
            << exports[i]->Name;
        ASSERT_FALSE(run.Midi.empty()) << exports[i]->Name << ": no MIDI\n" << run.Log;
        EXPECT_EQ(Differences(exports[i]->Table, test::HeardMidi(run.Midi)), "")
            << exports[i]->Name;
        EXPECT_EQ(test::MidiTempi(run.Midi), exports[i]->Tempi) << exports[i]->Name;
        // It shows the marks the score means and no mark for the tempo changes that only play.
        EXPECT_EQ(test::VisibleTempoTexts(run.Mscx), exports[i]->Read.Marks) << exports[i]->Name;
        // Every triplet of the score is one of its own.
        EXPECT_EQ(test::TupletsIn(run.Mscx),
                  int(exports[i]->Doc.select_nodes("//tuplet[@type='start']").size()))
            << exports[i]->Name;
    }
}

// ---- the real samples ----

std::vector<std::unique_ptr<Exported>> ExportRealSamples(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(KORVEL_SHARED_MIDI))
        if (entry.path().extension() == ".mid") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<std::unique_ptr<Exported>> exports;
    for (const fs::path& file : files)
        for (uint8_t grid : kGridIndexes) {
            WorkChain chain;
            const SongSession& c = test::RunChain(chain, file.string(), test::RoundedAt(grid));
            const std::string leaf = file.stem().string() + "." + std::to_string(grid);
            exports.push_back(Export(c, file.filename().string() + " at " + kGrids[grid],
                                     folder / (leaf + ".musicxml")));
        }
    return exports;
}

TEST(ScoreReaders, RealSamplesAtEveryGrid) {
    SHARED_MIDI_OR_SKIP(KORVEL_SHARED_MIDI);
    TempDir dir;
    const auto exports = ExportRealSamples(dir.Path);
    ASSERT_FALSE(exports.empty());
    for (const auto& e : exports) ExpectTakenAsItIs(*e);
}

TEST(ScoreReaders, MuseScorePlaysTheRealSamples) {
    SHARED_MIDI_OR_SKIP(KORVEL_SHARED_MIDI);
    TempDir dir;
    ExpectMuseScorePlaysThem(ExportRealSamples(dir.Path), dir.Path / "musescore");
}

// ---- crafted cases ----

// The tie marks of one key in the first part: "m1 start", "m2 stop".
std::vector<std::string> TiesOfKey(const pugi::xml_document& doc, int key) {
    std::vector<std::string> ties;
    for (auto measure : doc.child("score-partwise").child("part").children("measure"))
        for (auto note : measure.children("note"))
            if (note.child("pitch") && test::SoundingKey(note.child("pitch")) == key)
                for (auto tie : note.children("tie"))
                    ties.push_back(std::string("m") + measure.attribute("number").value() + " " +
                                   tie.attribute("type").value());
    return ties;
}

// Voice and first beam of each note of one key in the first part: "v1 begin".
std::vector<std::string> BeamsOfKey(const pugi::xml_document& doc, int key) {
    std::vector<std::string> beams;
    for (auto note : doc.select_nodes("//part[1]//note[pitch]"))
        if (test::SoundingKey(note.node().child("pitch")) == key)
            beams.push_back(
                std::string("v") + note.node().child_value("voice") + " " +
                note.node().find_child_by_attribute("beam", "number", "1").child_value());
    return beams;
}

// A note row of the table that runs on past the next bar row.
bool SomeNoteCrossesABarRow(const TableRows& rows) {
    std::vector<int64_t> bars;
    for (int32_t t = 1; t <= rows.Count(); ++t)
        if (rows.Row(t).Is(kBarRow)) bars.push_back(rows.Row(t).Start);
    for (int32_t t = 1; t <= rows.Count(); ++t) {
        const EventRow& r = rows.Row(t);
        auto next = std::upper_bound(bars.begin(), bars.end(), int64_t{r.Start});
        if (r.IsNote() && next != bars.end() && int64_t{r.Start} + r.Duration > *next) return true;
    }
    return false;
}

// A note row that the table places before the bar row of its own tick.
bool SomeNoteStandsBeforeItsBarRow(const TableRows& rows) {
    for (int32_t t = 1; t <= rows.Count(); ++t)
        for (int32_t u = t + 1; u <= rows.Count() && rows.Row(u).Start == rows.Row(t).Start; ++u)
            if (rows.Row(t).IsNote() && rows.Row(u).Is(kBarRow)) return true;
    return false;
}

// Each note of one key in the first part: "m2 v1 sharp", "m2 v2 -" (no accidental).
std::vector<std::string> AccidentalsOfKey(const pugi::xml_document& doc, int key) {
    std::vector<std::string> marks;
    for (auto measure : doc.child("score-partwise").child("part").children("measure"))
        for (auto note : measure.children("note"))
            if (note.child("pitch") && test::SoundingKey(note.child("pitch")) == key)
                marks.push_back(std::string("m") + measure.attribute("number").value() + " v" +
                                note.child_value("voice") + " " +
                                (note.child("accidental") ? note.child_value("accidental") : "-"));
    return marks;
}

// The rests of a part's (the first's) first measure as "onset:duration" in divisions.
std::vector<std::string> RestsOfFirstMeasure(const pugi::xml_document& doc,
                                             pugi::xml_node part = {}) {
    if (!part) part = doc.child("score-partwise").child("part");
    std::vector<std::string> rests;
    int64_t cursor = 0;
    for (auto e : part.child("measure").children()) {
        const std::string name = e.name();
        const int64_t d = e.child("duration").text().as_llong();
        if (name == "backup") cursor -= d;
        if (name == "forward") cursor += d;
        if (name != "note" || e.child("chord")) continue;
        if (e.child("rest")) rests.push_back(std::to_string(cursor) + ":" + std::to_string(d));
        cursor += d;
    }
    return rests;
}

Track FourFour() {
    Track head;
    head.TimeSignature(0, 4, 2).Tempo(0, 500000);
    return head;
}

// At 96 ticks a quarter, a note that ends a few ticks past the bar line (loading leaves it whole)
// and that the grid rounds on into the next bar: onset and length both round up.
test::Bytes OverTheBarLine(int32_t onset, int32_t length) {
    Track piano;
    piano.Note(0, 192, 60).Note(onset, length, 67).Note(480, 96, 64).Note(576, 192, 62);
    return Smf(96, {FourFour(), piano});
}

struct Crafted {
    const char* Name;
    uint8_t Grid;
    test::Bytes File;
    // What makes the case: that the table holds it, and what the score makes of it.
    std::function<void(const TableRows&, const Exported&)> Expect;
    std::optional<std::vector<bool>> Tracks = {}; // the start choice when empty
};

std::vector<Crafted> CraftedCases() {
    auto overBar = [](const TableRows& rows, const Exported& e) {
        EXPECT_TRUE(SomeNoteCrossesABarRow(rows));
        EXPECT_EQ(TiesOfKey(e.Doc, 67), (std::vector<std::string>{"m1 start", "m2 stop"}));
    };
    std::vector<Crafted> cases;
    cases.push_back({"a note over the bar line at 1/8", 0, OverTheBarLine(217, 170), overBar});
    cases.push_back({"a note over the bar line at 1/16", 1, OverTheBarLine(301, 85), overBar});
    cases.push_back({"a note over the bar line at 1/32", 2, OverTheBarLine(367, 19), overBar});
    {
        // 3/16 bars fall between the steps of the 1/8 grid: bars of 1/4 and 1/8, and notes the
        // table places before the bar row at the bar's own tick.
        Track head, piano;
        head.TimeSignature(0, 3, 4);
        for (int i = 0; i < 24; ++i) piano.Note(i * 24, 24, 60 + i % 5);
        cases.push_back({"bars that fall between the grid's steps", 0, Smf(96, {head, piano}),
                         [](const TableRows& rows, const Exported& e) {
                             EXPECT_TRUE(SomeNoteStandsBeforeItsBarRow(rows));
                             // The odd bars keep the meter shown.
                             for (auto time : e.Doc.select_nodes("//time[not(@print-object='no')]"))
                                 EXPECT_EQ(std::string(time.node().child_value("beats")) + "/" +
                                               time.node().child_value("beat-type"),
                                           "3/16");
                         }});
    }
    {
        // A sixteenth takes the first voice at the onset of a beamed pair of eighths; when it
        // ends, the second eighth used to go to the first voice, its beam from the second.
        Track piano;
        piano.Note(0, 24, 72).Note(0, 48, 60).Note(48, 48, 62).Note(96, 96, 64).Note(192, 192, 65);
        cases.push_back({"a beam over two voices", 1, Smf(96, {FourFour(), piano}),
                         [](const TableRows&, const Exported& e) {
                             const auto first = BeamsOfKey(e.Doc, 60),
                                        second = BeamsOfKey(e.Doc, 62);
                             ASSERT_EQ(first.size(), 1u);
                             ASSERT_EQ(second.size(), 1u);
                             EXPECT_EQ(first[0].substr(0, 2), second[0].substr(0, 2));
                             EXPECT_EQ(first[0].substr(3) + " " + second[0].substr(3), "begin end");
                         }});
    }
    {
        // Two notes of one key on one staff (two channels of one track), the second struck
        // while the first sounds, both held over the bar line: loading keeps one continuation,
        // so one of the two is tied, to it.
        Track piano;
        piano.Note(0, 192, 64).Note(192, 288, 60, 1).Note(288, 288, 60, 2).Note(576, 192, 67);
        cases.push_back(
            {"overlapping notes of one key", 1, Smf(96, {FourFour(), piano}),
             [](const TableRows& rows, const Exported& e) {
                 int tied = 0;
                 for (int32_t t = 1; t <= rows.Count(); ++t)
                     tied +=
                         rows.Row(t).IsNote() && rows.Row(t).Type == 60 && rows.Row(t).Legato == 1;
                 EXPECT_EQ(tied, 2);
                 EXPECT_EQ(TiesOfKey(e.Doc, 60), (std::vector<std::string>{"m1 start", "m2 stop"}));
             }});
    }
    {
        // Six lengths from one onset: six voices, where notation programs keep four.
        Track piano;
        const int32_t lengths[] = {24, 48, 96, 144, 192, 384};
        for (int i = 0; i < 6; ++i) piano.Note(0, lengths[i], 60 + 2 * i);
        piano.Note(384, 384, 60);
        cases.push_back({"six voices at once", 1, Smf(96, {FourFour(), piano}),
                         [](const TableRows& rows, const Exported& e) {
                             int atZero = 0;
                             for (int32_t t = 1; t <= rows.Count(); ++t)
                                 atZero += rows.Row(t).IsNote() && rows.Row(t).Start == 0;
                             EXPECT_EQ(atZero, 6);
                             EXPECT_EQ(e.Read.Voices, 4);
                         }});
    }
    {
        // A player's tempo, a row every beat moving a bpm or two, then two lasting changes
        // and a short rush: every change plays, three are shown.
        Track head, piano;
        head.TimeSignature(0, 4, 2);
        const int bpm[] = {120, 121, 119, 120, 122, 119, 121, 120};
        for (int beat = 0; beat < 8; ++beat) head.Tempo(beat * 96, 60'000'000 / bpm[beat]);
        head.Tempo(768, 60'000'000 / 90).Tempo(1152, 500000);
        head.Tempo(1536, 400000).Tempo(1584, 500000);
        for (int beat = 0; beat < 24; ++beat) piano.Note(beat * 96, 96, 60 + beat % 7);
        cases.push_back({"a tempo row every beat", 1, Smf(96, {head, piano}),
                         [](const TableRows&, const Exported& e) {
                             EXPECT_EQ(e.Read.Sounds, 12);
                             EXPECT_EQ(e.Read.Marks, 3);
                         }});
    }
    {
        // Two channels strike one key a few ticks apart: both round to one onset and length.
        // They are two voices, never one chord holding the key twice, which MuseScore plays once.
        Track piano;
        piano.Note(0, 384, 48).Note(40, 96, 55, 1).Note(50, 96, 55, 2).Note(384, 384, 60);
        cases.push_back({"a unison at one onset", 0, Smf(96, {FourFour(), piano}),
                         [](const TableRows&, const Exported& e) {
                             EXPECT_EQ(AccidentalsOfKey(e.Doc, 55),
                                       (std::vector<std::string>{"m1 v2 -", "m1 v3 -"}));
                         }});
    }
    {
        // A sixteenth on the beat, then silence to the bar line: the rests start on multiples
        // of their lengths (sixteenth, eighth, quarter, half), none hiding a beat.
        Track piano;
        piano.Note(0, 24, 60).Note(384, 384, 62);
        cases.push_back({"a long rest after an upbeat sixteenth", 1, Smf(96, {FourFour(), piano}),
                         [](const TableRows&, const Exported& e) {
                             EXPECT_EQ(RestsOfFirstMeasure(e.Doc),
                                       (std::vector<std::string>{"1:1", "2:2", "4:4", "8:8"}));
                         }});
    }
    {
        // In 6/8 a rest of the second beat is one dotted quarter.
        Track head, piano;
        head.TimeSignature(0, 6, 3);
        piano.Note(0, 144, 60).Note(288, 288, 62);
        cases.push_back({"a rest of a compound beat", 1, Smf(96, {head, piano}),
                         [](const TableRows&, const Exported& e) {
                             EXPECT_EQ(RestsOfFirstMeasure(e.Doc),
                                       (std::vector<std::string>{"3:3"}));
                         }});
    }
    {
        // In 3/4 an eighth and a quarter start together on the second eighth: the quarter takes
        // the second voice, and the first, which has no row for the third eighth, gets a rest
        // there (ExpectTakenAsItIs reads every stretch of it).
        Track head, piano;
        head.TimeSignature(0, 3, 2);
        piano.Note(0, 48, 71).Note(48, 48, 69).Note(48, 96, 67).Note(144, 48, 62);
        piano.Note(192, 48, 67).Note(288, 288, 60);
        cases.push_back(
            {"a stretch of the first voice no row fills", 0, Smf(96, {head, piano}),
             [](const TableRows&, const Exported& e) {
                 EXPECT_EQ(RestsOfFirstMeasure(e.Doc), (std::vector<std::string>{"2:1", "5:1"}));
             }});
    }
    {
        // The upper staff moves half way through the second beat while the lowest rests: the
        // analysis there stands as lyrics under a rest written for it, not as texts.
        Track upper, lower;
        upper.Note(0, 144, 72).Note(144, 48, 77).Note(192, 192, 79);
        lower.Note(0, 48, 48, 2).Note(288, 96, 55, 2);
        cases.push_back(
            {"an analysis beat over a rest", 1, Smf(96, {FourFour(), upper, lower}),
             [](const TableRows&, const Exported& e) {
                 const auto part = e.Doc.child("score-partwise").child("part").next_sibling("part");
                 EXPECT_EQ(RestsOfFirstMeasure(e.Doc, part),
                           (std::vector<std::string>{"1:1", "2:1", "3:1", "4:2"}));
                 int sungRests = 0;
                 for (auto note : part.child("measure").children("note"))
                     sungRests += note.child("rest") && note.child("lyric");
                 EXPECT_EQ(sungRests, 2);
                 EXPECT_EQ(e.Doc.select_nodes("//words[normalize-space(.) != '']").size(), 0u);
             },
             std::vector<bool>{true, true}});
    }
    {
        // B and B flat struck together in two voices: both show their signs, though B needs
        // none in C major.
        Track piano;
        piano.Note(0, 192, 71).Note(0, 96, 70, 2).Note(96, 96, 67, 2).Note(192, 192, 72);
        cases.push_back({"B and B flat in two voices", 1, Smf(96, {FourFour(), piano}),
                         [](const TableRows&, const Exported& e) {
                             EXPECT_EQ(AccidentalsOfKey(e.Doc, 71),
                                       (std::vector<std::string>{"m1 v1 natural"}));
                             EXPECT_EQ(AccidentalsOfKey(e.Doc, 70),
                                       (std::vector<std::string>{"m1 v2 flat"}));
                         }});
    }
    {
        // From four sharps to five flats at the second bar: its first notes, A and E, are
        // altered against the new key (A flat, E flat) and show naturals, as the key of the bar
        // holds from its start.
        Track head = FourFour(), piano;
        head.Key(0, 4).Key(384, -5);
        piano.Note(0, 384, 64).Note(0, 384, 68).Note(0, 384, 71);
        piano.Note(384, 192, 69).Note(384, 192, 76).Note(576, 192, 73);
        cases.push_back({"a key change from sharps to flats", 1, Smf(96, {head, piano}),
                         [](const TableRows&, const Exported& e) {
                             EXPECT_EQ(AccidentalsOfKey(e.Doc, 69),
                                       (std::vector<std::string>{"m2 v1 natural"}));
                             EXPECT_EQ(AccidentalsOfKey(e.Doc, 76),
                                       (std::vector<std::string>{"m2 v1 natural"}));
                         }});
    }
    {
        // In A flat major a D natural held over the bar line, then D flat in the new bar: the
        // tied note shows no sign, and the D flat shows its flat against the natural held.
        Track head = FourFour(), piano;
        head.Key(0, -4);
        piano.Note(0, 288, 68).Note(288, 192, 74).Note(480, 96, 73).Note(576, 192, 68);
        cases.push_back({"a key's note after the same step held over", 1, Smf(96, {head, piano}),
                         [](const TableRows&, const Exported& e) {
                             EXPECT_EQ(AccidentalsOfKey(e.Doc, 74),
                                       (std::vector<std::string>{"m1 v1 natural", "m2 v1 -"}));
                             EXPECT_EQ(AccidentalsOfKey(e.Doc, 73),
                                       (std::vector<std::string>{"m2 v1 flat"}));
                         }});
    }
    {
        // Two channels of one staff: the first holds C over the bar line, the second strikes C
        // where the bar begins. The tie goes on in the first channel's quarter, not into the
        // second's half.
        Track piano;
        piano.Note(0, 288, 64).Note(288, 192, 60, 1).Note(384, 192, 60, 2).Note(576, 192, 67);
        cases.push_back({"two channels of one key on one staff", 1, Smf(96, {FourFour(), piano}),
                         [](const TableRows&, const Exported& e) {
                             std::vector<std::string> stopped;
                             for (auto note :
                                  e.Doc.select_nodes("//part[1]/measure[2]/note[tie/@type='stop']"))
                                 stopped.push_back(note.node().child_value("type"));
                             EXPECT_EQ(stopped, std::vector<std::string>{"quarter"});
                         }});
    }
    {
        // A track named and playing a violin, and a drum track without a name: each part
        // names its instrument and plays its program, the drums on channel 10.
        Track head = FourFour(), violin, drums;
        violin.Name(0, "Solo").Raw(0, {0xC0, 40}).Note(0, 384, 67);
        drums.Raw(0, {0xC9, 0}).Note(0, 96, 36, 10).Note(96, 96, 38, 10);
        cases.push_back(
            {"instruments of the parts", 1, Smf(96, {head, violin, drums}),
             [](const TableRows&, const Exported& e) {
                 std::vector<std::string> parts;
                 for (auto p : e.Doc.select_nodes("//score-part"))
                     parts.push_back(std::string(p.node().child_value("part-name")) + " " +
                                     p.node().child("midi-instrument").child_value("midi-channel") +
                                     " " +
                                     p.node().child("midi-instrument").child_value("midi-program"));
                 EXPECT_EQ(parts, (std::vector<std::string>{"Solo 1 41", "Percussion 10 1"}));
             },
             std::vector<bool>{true, true}});
    }
    {
        // At 1/16 with triplets: a beamed beat of triplet eighths, a beat of them with a rest,
        // and triplet quarters over the second half bar, tied into the next bar's straight
        // eighths.
        Track piano;
        piano.Note(0, 32, 60).Note(32, 32, 62).Note(64, 32, 64);
        piano.Note(96, 32, 65).Note(160, 32, 67);
        piano.Note(192, 64, 69).Note(256, 64, 67).Note(320, 112, 65);
        piano.Note(432, 48, 64).Note(480, 288, 60);
        cases.push_back({"triplets", 4, Smf(96, {FourFour(), piano}),
                         [](const TableRows& rows, const Exported& e) {
                             EXPECT_EQ(rows.TupletSpans().size(), 3u);
                             std::vector<std::string> tuplets;
                             for (auto t : e.Doc.select_nodes("//tuplet")) {
                                 const pugi::xml_node n = t.node();
                                 tuplets.push_back(std::string(n.attribute("type").value()) +
                                                   n.attribute("bracket").value());
                             }
                             EXPECT_EQ(tuplets,
                                       (std::vector<std::string>{"startno", "stop", "startyes",
                                                                 "stop", "startyes", "stop"}));
                             EXPECT_EQ(e.Doc.select_nodes("//time-modification").size(), 9u);
                         }});
    }
    return cases;
}

std::vector<std::unique_ptr<Exported>> ExportCraftedCases(const fs::path& folder, bool expect) {
    std::vector<std::unique_ptr<Exported>> exports;
    int n = 0;
    for (const Crafted& c : CraftedCases()) {
        WorkChain chain;
        test::ChainRun run = test::RoundedAt(c.Grid);
        run.Tracks = c.Tracks;
        const SongSession& s = test::RunChain(chain, c.File, run);
        auto e = Export(s, c.Name, folder / ("case" + std::to_string(n++) + ".musicxml"));
        if (expect) {
            SCOPED_TRACE(c.Name);
            ExpectTakenAsItIs(*e);
            c.Expect(TableRows(s.song, s.table), *e);
        }
        exports.push_back(std::move(e));
    }
    return exports;
}

TEST(ScoreReaders, CraftedCases) {
    TempDir dir;
    ExportCraftedCases(dir.Path, true);
}

TEST(ScoreReaders, MuseScorePlaysTheCraftedCases) {
    TempDir dir;
    ExpectMuseScorePlaysThem(ExportCraftedCases(dir.Path, false), dir.Path / "musescore");
}

// ---- scores too large for their songs ----

TEST(ScoreLimits, AScoreOfFarMoreRestsThanItsNotesCouldMeanIsRefusedBeforeWriting) {
    struct Case {
        int Notes, Rests;
        bool Refused;
    };
    // At most 10 rests, and 2 more for each note.
    const Case cases[] = {{0, 10, false}, {0, 11, true}, {3, 16, false}, {3, 17, true}};
    for (const Case& c : cases) {
        test::StaffSong s;
        s.song.Limits.MaxScoreRests = 10;
        s.song.Limits.MaxScoreRestsPerNote = 2;
        int32_t tick = 0;
        for (int i = 0; i < c.Notes + c.Rests; ++i, tick += 96) {
            s.Bar(tick, 96);
            if (i < c.Notes)
                s.Note(tick, 96, 60);
            else
                s.Rest(tick, 96);
        }
        s.Rows();
        std::ostringstream out;
        const std::string said = [&]() -> std::string {
            try {
                WriteMusicXml(s.song, s.table, s.options, "t", out);
            } catch (const SongTooLarge& e) {
                return e.what();
            }
            return "";
        }();
        const std::string refusal = "the score has " + std::to_string(c.Rests) + " rests and " +
                                    std::to_string(c.Notes) + " notes; at most " +
                                    std::to_string(10 + 2 * c.Notes) +
                                    " rests can be written (10 and 2 for each note)";
        EXPECT_EQ(said, c.Refused ? refusal : "") << c.Notes << " notes, " << c.Rests << " rests";
        EXPECT_EQ(out.str().empty(), c.Refused);
    }
}

// A file of a hundred bytes asking for 49,990 bars of 2/16 on two staves, with four notes: a
// rest on each staff in each bar, and few enough beats for the analyses.
TEST(ScoreLimits, TheCliNamesTheLimitAndWritesNothing) {
    Track head, one, two;
    head.TimeSignature(0, 2, 4);
    const int32_t last = 96 * 4 * 2 / 16 * 49'989;
    one.Note(0, 96, 60).Note(last, 96, 60);
    two.Note(0, 96, 64, 2).Note(last, 96, 64, 2);
    test::TempFile file(Smf(96, {head, one, two}));
    TempDir dir;
    const fs::path out = dir.Path / "rests";
    const std::string command = std::string(KORVEL_CLI) + " export " + file.Path() +
                                " --format musicxml --out " + out.string() + " 2>" +
                                (dir.Path / "err").string();
    const int raw = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 3);
    std::ifstream err(dir.Path / "err");
    const std::string said{std::istreambuf_iterator<char>(err), {}};
    EXPECT_NE(said.find("rests can be written (20,000 and 16 for each note)"), std::string::npos)
        << said;
    EXPECT_FALSE(fs::exists(out.string() + kMusicXmlExtension));
}

} // namespace
} // namespace korvel
