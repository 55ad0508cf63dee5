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

constexpr const char* kGrids[] = {"1/8", "1/16", "1/32"};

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

// MuseScore reads each score without giving up a beam or a voice and plays the table's notes
// at the table's tempo.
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
        for (uint8_t grid = 0; grid < 3; ++grid) {
            WorkChain chain;
            const SongSession& c = test::RunChain(chain, file.string(), test::RoundedAt(grid));
            const std::string leaf = file.stem().string() + "." + std::to_string(8 << grid);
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
    return cases;
}

std::vector<std::unique_ptr<Exported>> ExportCraftedCases(const fs::path& folder, bool expect) {
    std::vector<std::unique_ptr<Exported>> exports;
    int n = 0;
    for (const Crafted& c : CraftedCases()) {
        WorkChain chain;
        const SongSession& s = test::RunChain(chain, c.File, test::RoundedAt(c.Grid));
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
