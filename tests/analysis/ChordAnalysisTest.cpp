/*
 * Tests chord recognition first on single beats and then as a pass over whole tables. The beat
 * tests turn keys into sounding notes and pitch classes, let RecogniseChord fill a grid, and read
 * that grid back through NameChord and ChordToneList. The pass tests build a song and table with
 * TableOf, run ChordAnalysis on them and compare the records it leaves in the table. The last
 * tests cover a meter that holds into a later bar, the progress display and tables with damaged
 * contents.
 */
#include "analysis/ChordAnalysis.h"
#include "support/Rows.h"

#include "support/RecordingProgress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <initializer_list>
#include <string>
#include <vector>

namespace korvel {
namespace {

using test::Bar;
using test::MeterAt;
using test::NoteOf;

// Ticks per quarter note in every fixture; the cases write times as multiples of it, so a 4/4 bar
// lasts 4 * 480 = 1920 ticks.
constexpr int32_t kQuarter = 480;

// Song and table travel together because the pass takes both, and a test can damage either one
// after TableOf has built a matching pair.
struct Fixture {
    Song song;
    RoundedTable table;
};

// Rows 1.. as given; the bar rows fill BarRows in order. A closing bar row is trimmed from
// the table as rounding trims it, and stays readable just past the last row.
Fixture TableOf(const std::vector<EventRow>& rows) {
    Fixture f;
    f.song.TicksPerQuarter = kQuarter;
    // Row 0 is a filler, so the first row of the list gets number 1 and the expected row numbers
    // count from there.
    f.table.RoundedEvents.assign(1, EventRow{});
    f.table.RoundedEvents.insert(f.table.RoundedEvents.end(), rows.begin(), rows.end());
    f.song.EventCount = static_cast<int32_t>(rows.size());
    if (!rows.empty() && rows.back().Is(kBarRow)) --f.song.EventCount;
    // One element for row 0 and one past the last row. For a bar row, three notes and a closing
    // bar row, EventCount is 4 and there are 6 elements, so the closing row stays at index 5.
    const size_t elements = static_cast<size_t>(f.song.EventCount) + 2;
    f.table.RoundedEvents.resize(elements);
    f.table.AXREs.assign(elements, AXRE{});
    // Runs to the end of the vector, not to EventCount, so that a trimmed closing bar row still
    // enters BarRows and counts in LastBar.
    for (size_t n = 1; n < f.table.RoundedEvents.size(); ++n) {
        if (!f.table.RoundedEvents[n].Is(kBarRow)) continue;
        f.table.BarRows.push_back(static_cast<int32_t>(n));
        ++f.table.LastBar;
    }
    return f;
}

// ---- recognising and naming one beat ----

struct BeatCase {
    const char* name;
    std::vector<int> keys;
    // In the cases below 0 means nothing usable, 1 a third alone and 2 a fifth alone, which are
    // the unrecognised ones; 3 and above go with a recognised chord.
    int type;
    bool recognised;
    std::string label;
    int code;
    // A grid position, not a pitch class: 21 for A C E is the A at 21 - 12 = 9, while C E Gis is
    // rooted at 8. kNoRoot marks a result without a root.
    int root;
    // Pitch classes in the order of the grid, each followed by a space, so the text shows how the
    // chord was stacked and not which key was lowest.
    std::string tones;
};

// The same keys can give a different root than the lowest note: 64, 67, 72 has E at the bottom but
// is still named from C at 12. The pair 120 and 122 sits where an octave higher, 132 and 134,
// would lie beyond the MIDI range of 0..127.
TEST(RecogniseChord, NamesTheSoundingKeys) {
    const std::vector<BeatCase> cases = {
        {"C E G", {60, 64, 67}, 3, true, "+", 1, 12, "0 4 7 "},
        {"E G C, E lowest", {64, 67, 72}, 3, true, "+", 1, 12, "0 4 7 "},
        {"A C E", {57, 60, 64}, 3, true, "-", 2, 21, "9 0 4 "},
        {"C E Gis stacks down to Gis", {60, 64, 68}, 3, true, "++", 3, 8, "8 0 4 "},
        {"H D F", {59, 62, 65}, 3, true, "--", 4, 23, "11 2 5 "},
        {"G H D F", {67, 71, 74, 77}, 5, true, "D7", 5, 19, "7 11 2 5 "},
        {"H D F As stacks down to As", {59, 62, 65, 68}, 5, true, "Dim7", 6, 20, "8 11 2 5 "},
        {"H D F A", {59, 62, 65, 69}, 5, true, "Dm7", 7, 23, "11 2 5 9 "},
        {"C E G H", {60, 64, 67, 71}, 5, true, "CC", 16, kNoRoot, "0 4 7 11 "},
        {"E H D", {64, 71, 74}, 4, true, "D7|2", 8, 16, "4 11 2 "},
        {"E G D", {64, 67, 74}, 4, true, "Dm7|3", 13, 16, "4 7 2 "},
        {"C F D: fifth below, third below it", {60, 65, 74}, 4, true, "Dm7|3", 13, 2, "2 5 0 "},
        {"C F G: fifths both ways", {60, 65, 67}, 6, true, "CC", 16, kNoRoot, "5 0 7 "},
        {"C E G A F: four thirds", {60, 64, 67, 69, 77}, 6, true, "CC", 16, kNoRoot, "5 9 0 4 7 "},
        {"C Es Fis G: a major third above wins", {60, 63, 66, 67}, 3, true, "-", 2, 12, "0 3 7 "},
        {"C Fis A F: a major third below wins", {60, 66, 69, 77}, 3, true, "+", 1, 5, "5 9 0 "},
        {"C E G A H: thirds both ways",
         {60, 64, 67, 69, 71},
         6,
         true,
         "CC",
         16,
         kNoRoot,
         "9 0 4 7 11 "},
        {"C G B H: a major third over the fifth wins",
         {60, 67, 70, 71},
         4,
         true,
         "CC",
         16,
         kNoRoot,
         "0 7 11 "},
        {"C G H D: a seventh over the fifth",
         {60, 67, 71, 74},
         6,
         true,
         "CC",
         16,
         kNoRoot,
         "0 7 11 2 "},
        {"Fis under C E G is lifted away", {54, 60, 64, 67}, 3, true, "+", 1, 12, "0 4 7 "},
        {"C G", {60, 67}, 2, false, "5.", 15, kNoRoot, "0 7 "},
        {"C E", {60, 64}, 1, false, "T", 14, kNoRoot, "0 4 "},
        {"C E B has no fifth to stand on", {60, 64, 70}, 1, false, "T", 14, kNoRoot, "0 4 "},
        {"C alone", {60}, 0, false, "X", 17, kNoRoot, ""},
        {"C D lifted until dropped", {60, 62}, 0, false, "X", 17, kNoRoot, ""},
        {"a second near the top", {120, 122}, 0, false, "X", 17, kNoRoot, ""},
    };
    for (const BeatCase& c : cases) {
        SCOPED_TRACE(c.name);
        SoundingNotes notes{};
        PitchClassSet set{};
        for (int k : c.keys) {
            notes[static_cast<size_t>(k)] = true;
            // The set drops the octave that notes keeps: 64, 67 and 72 become pitch classes 4, 7
            // and 0.
            set[static_cast<size_t>(k % 12)] = true;
        }
        // Must start empty for each case, since RecogniseChord fills it and both NameChord and
        // ChordToneList read what it left.
        ChordGrid grid{};
        const ChordRecognition found =
            RecogniseChord(notes, set, *std::min_element(c.keys.begin(), c.keys.end()), grid);
        EXPECT_EQ(found.Type, c.type);
        EXPECT_EQ(found.Recognised, c.recognised);
        const ChordName name = NameChord(found.Type, grid);
        EXPECT_EQ(name.Label, c.label);
        // Comparing against a filled optional means that a missing code fails the case, so even an
        // unrecognised beat has to carry one, 17 for "X".
        EXPECT_EQ(name.Code, std::optional<uint8_t>(static_cast<uint8_t>(c.code)));
        EXPECT_EQ(name.Root, c.root);
        EXPECT_EQ(ChordToneList(grid), c.tones);
    }
}

TEST(RecogniseChord, CarriedTonesWithoutSoundingNotes) {
    // Tones carried from an earlier beat: nothing sounds, so nothing can be lifted.
    PitchClassSet set{};
    set[0] = set[2] = true;
    ChordGrid grid{};
    // Pitch classes 0 and 2 are a second apart and form neither third nor fifth, so the result
    // matches that of a sounding C D: type 0 and an empty grid.
    const ChordRecognition found = RecogniseChord(SoundingNotes{}, set, 60, grid);
    EXPECT_EQ(found.Type, 0);
    EXPECT_FALSE(found.Recognised);
    EXPECT_EQ(ChordToneList(grid), "");
}

// Builds a grid directly from its positions, so naming can be tested on shapes without running
// RecogniseChord first. Position p stands for pitch class p % 12.
ChordGrid GridOf(std::initializer_list<int> positions) {
    ChordGrid grid{};
    for (int p : positions) grid[static_cast<size_t>(p)] = true;
    return grid;
}

// The fallback depends on the type: a misfit of type 3 gives "ErrKA" without a code, types 4 and 5
// fall back to "CC" with code 16, and type 8 gives an empty label and no code.
TEST(NameChord, ShapesThatFitNoEntry) {
    struct Case {
        int type;
        ChordGrid grid;
        std::string label;
        std::optional<uint8_t> code;
        uint8_t root;
    };
    // The positions are semitones: 30, 34, 37 has the steps 4 and 7 of a major triad and is named
    // from 30. For 33 the fifth would be 33 + 7 = 40, while 39 is the highest position these tests
    // set.
    const std::vector<Case> cases = {
        {3, GridOf({12, 14, 19}), "ErrKA", std::nullopt, kNoRoot},
        {4, GridOf({12, 16, 23}), "CC", 16, kNoRoot},
        {5, GridOf({12, 16, 19, 23}), "CC", 16, kNoRoot},
        {8, GridOf({12, 16, 19}), "", std::nullopt, kNoRoot},
        {3, GridOf({30, 34, 37}), "+", 1, 30},
        {3, GridOf({33, 37}), "ErrKA", std::nullopt, kNoRoot}, // the fifth would be past the grid
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const ChordName name = NameChord(c.type, c.grid);
        EXPECT_EQ(name.Label, c.label);
        EXPECT_EQ(name.Code, c.code);
        EXPECT_EQ(name.Root, c.root);
    }
}

TEST(ChordToneList, PitchClassesInGridOrder) {
    // 14 - 12 is 2, and both 27 - 24 and 39 - 36 are 3. A pitch class is listed once for each
    // occupied position, so repeats are not merged.
    EXPECT_EQ(ChordToneList(GridOf({2, 14, 27, 39})), "2 2 3 3 ");
    EXPECT_EQ(ChordToneList(ChordGrid{}), "");
}

// ---- the pass over a table ----

struct RowResult {
    // Counts bar and meter rows too: after one bar row the first note is row 2, and a meter row in
    // between makes it row 3.
    int32_t row;
    std::string label;
    int code;
    int root;
    // 1 where the result was formed on the first beat of a bar, 0 where a later beat formed or
    // replaced it. A triad that starts the bar but is held for two quarters therefore ends with 0.
    int onBarStart;
    std::string tones;
};

struct PassCase {
    const char* name;
    std::vector<EventRow> rows;
    std::vector<RowResult> expected; // every other row keeps an empty record
};

// Visits every record, including row 0 and the closing bar row, so a result written to a row that
// no case names fails as well. For those rows only code, label and tones are compared.
void ExpectResults(const Fixture& f, const std::vector<RowResult>& expected) {
    for (int32_t n = 0; n < static_cast<int32_t>(f.table.AXREs.size()); ++n) {
        SCOPED_TRACE("row " + std::to_string(n));
        const AAOutRecord& out = f.table.AXREs[static_cast<size_t>(n)].AAOut;
        const auto want = std::find_if(expected.begin(), expected.end(),
                                       [&](const RowResult& r) { return r.row == n; });
        if (want == expected.end()) {
            EXPECT_EQ(out.ChordCode, 0);
            EXPECT_EQ(out.ChordLabel, "");
            EXPECT_EQ(out.ChordTones, "");
            continue;
        }
        EXPECT_EQ(out.ChordLabel, want->label);
        EXPECT_EQ(out.ChordCode, want->code);
        EXPECT_EQ(out.ChordRoot, want->root);
        EXPECT_EQ(out.OnBarStart, want->onBarStart);
        EXPECT_EQ(out.ChordTones, want->tones);
    }
}

// Of the notes that start together, only the first row receives the result; the others must stay
// empty. When tones are carried, the earlier rows take the final result too: C at 0 followed by E
// and G at 480 gives "+" on rows 2 and 3, but nothing on row 4.
TEST(ChordAnalysis, LabelsTheChordRows) {
    // The long bar multiplies this by 1000000 in 32-bit arithmetic: 480000000 ticks, which still
    // fits below 2147483647.
    const int32_t q = kQuarter;
    const std::vector<PassCase> cases = {
        {"C E G on beat 1",
         {Bar(0, 1), NoteOf(0, q, 60), NoteOf(0, q, 64), NoteOf(0, q, 67), Bar(4 * q, 2)},
         {{2, "+", kMajor, 12, 1, "0 4 7 "}}},
        {"E G C with E lowest",
         {Bar(0, 1), NoteOf(0, q, 64), NoteOf(0, q, 67), NoteOf(0, q, 72), Bar(4 * q, 2)},
         {{2, "+", kMajor, 12, 1, "0 4 7 "}}},
        {"C E G H",
         {Bar(0, 1), NoteOf(0, q, 60), NoteOf(0, q, 64), NoteOf(0, q, 67), NoteOf(0, q, 71),
          Bar(4 * q, 2)},
         {{2, "CC", kComplex, kNoRoot, 1, "0 4 7 11 "}}},
        {"held into beat 2: analysed again there",
         {Bar(0, 1), NoteOf(0, 2 * q, 60), NoteOf(0, 2 * q, 64), NoteOf(0, 2 * q, 67),
          Bar(4 * q, 2)},
         {{2, "+", kMajor, 12, 0, "0 4 7 "}}},
        {"a lone C carried into the triad of beat 2",
         {Bar(0, 1), NoteOf(0, q, 60), NoteOf(q, q, 64), NoteOf(q, q, 67), Bar(4 * q, 2)},
         {{2, "+", kMajor, 12, 0, "0 4 7 "}, {3, "+", kMajor, 12, 0, "0 4 7 "}}},
        {"a second C D carried into beat 2",
         {Bar(0, 1), NoteOf(0, q, 60), NoteOf(0, q, 62), NoteOf(q, q, 64), NoteOf(q, q, 67),
          Bar(4 * q, 2)},
         {{2, "+", kMajor, 12, 0, "0 4 7 "}, {4, "+", kMajor, 12, 0, "0 4 7 "}}},
        {"nothing carried past the last beat: the run takes its result",
         {Bar(0, 1), MeterAt(0, 2, 4), NoteOf(0, q, 60), NoteOf(q, q, 67), Bar(2 * q, 2)},
         {{3, "5.", kFifthOnly, kNoRoot, 0, ""}, {4, "5.", kFifthOnly, kNoRoot, 0, ""}}},
        {"3/8: a third leading on is carried with its bass",
         {Bar(0, 1), MeterAt(0, 3, 8), NoteOf(0, q / 2, 60), NoteOf(q / 2, q / 2, 64),
          NoteOf(q, q / 2, 67), Bar(3 * q / 2, 2)},
         {{3, "+", kMajor, 12, 0, "0 4 7 "},
          {4, "+", kMajor, 12, 0, "0 4 7 "},
          {5, "+", kMajor, 12, 0, "0 4 7 "}}},
        {"the last beat looks at the next bar's opening notes",
         {Bar(0, 1), NoteOf(3 * q, q, 60), NoteOf(3 * q, q, 64), NoteOf(3 * q, q, 70),
          Bar(4 * q, 2), NoteOf(4 * q, q, 60), NoteOf(4 * q, q, 64), NoteOf(4 * q, q, 70),
          Bar(8 * q, 3)},
         {{2, "X", kUnrecognised, kNoRoot, 0, ""}, {6, "T", kThirdOnly, kNoRoot, 1, ""}}},
        {"6/4: beat 5 is no bar start",
         {Bar(0, 1), MeterAt(0, 6, 4), NoteOf(4 * q, q, 60), NoteOf(4 * q, q, 64),
          NoteOf(4 * q, q, 67), Bar(6 * q, 2)},
         {{3, "+", kMajor, 12, 0, "0 4 7 "}}},
        {"a bare fifth carried into the triad of beat 2",
         {Bar(0, 1), NoteOf(0, q, 60), NoteOf(0, q, 67), NoteOf(q, q, 64), Bar(4 * q, 2)},
         {{2, "+", kMajor, 12, 0, "0 4 7 "}, {4, "+", kMajor, 12, 0, "0 4 7 "}}},
        {"nothing carried over the bar line",
         {Bar(0, 1), MeterAt(0, 2, 4), NoteOf(q, q, 60), Bar(2 * q, 2), NoteOf(2 * q, q, 64),
          NoteOf(2 * q, q, 67), Bar(4 * q, 3)},
         {{3, "X", kUnrecognised, kNoRoot, 0, ""}, {5, "T", kThirdOnly, kNoRoot, 1, ""}}},
        {"tones linked on a last beat are not carried, nor kept for later",
         {Bar(0, 1), NoteOf(3 * q, q, 60), NoteOf(3 * q, q, 64), Bar(4 * q, 2),
          NoteOf(4 * q, q, 67), NoteOf(4 * q, q, 71), NoteOf(5 * q, q, 74), Bar(8 * q, 3)},
         {{2, "T", kThirdOnly, kNoRoot, 0, ""},
          {5, "+", kMajor, 19, 0, "7 11 2 "},
          {7, "+", kMajor, 19, 0, "7 11 2 "}}},
        {"unlinked tones: the last third or fifth found names the beat",
         {Bar(0, 1), NoteOf(0, q, 60), NoteOf(0, q, 64), NoteOf(0, q, 66), NoteOf(0, q, 73),
          Bar(4 * q, 2)},
         {{2, "5.", kFifthOnly, kNoRoot, 1, ""}}},
        {"a note from before the bar line sounds but gives no chord row",
         {Bar(q, 1), NoteOf(0, 2 * q, 60), NoteOf(q, q, 64), NoteOf(q, q, 67), Bar(5 * q, 2)},
         {{3, "+", kMajor, 12, 1, "0 4 7 "}}},
        {"a carry runs through empty beats of a long bar",
         {Bar(0, 1), MeterAt(0, 1000000, 4), NoteOf(0, q, 60), NoteOf(999998 * q, q, 67),
          Bar(1000000 * q, 2)},
         {{3, "5.", kFifthOnly, kNoRoot, 0, ""}, {4, "5.", kFifthOnly, kNoRoot, 0, ""}}},
    };
    for (const PassCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Rebuilt for each case because the pass writes its results into the table.
        Fixture f = TableOf(c.rows);
        NoProgress progress;
        ChordAnalysis(f.song, f.table, progress);
        ExpectResults(f, c.expected);
    }
}

TEST(ChordAnalysis, MeterCarriesIntoLaterBars) {
    // An eighth is 240 ticks, so each 3/8 bar spans 720. Bar, meter and bar take rows 1 to 3,
    // which puts the three notes on rows 4 to 6.
    const int32_t h = kQuarter / 2;
    // 3/8 set in bar 1 holds in bar 2: C, E, G on its three eighths form one carried run.
    Fixture f = TableOf({Bar(0, 1), MeterAt(0, 3, 8), Bar(3 * h, 2), NoteOf(3 * h, h, 60),
                         NoteOf(4 * h, h, 64), NoteOf(5 * h, h, 67), Bar(6 * h, 3)});
    NoProgress progress;
    ChordAnalysis(f.song, f.table, progress);
    ExpectResults(f, {{4, "+", kMajor, 12, 0, "0 4 7 "},
                      {5, "+", kMajor, 12, 0, "0 4 7 "},
                      {6, "+", kMajor, 12, 0, "0 4 7 "}});
}

using test::RecordingProgress;

TEST(ChordAnalysis, ShowsTheBarsPercent) {
    std::vector<EventRow> rows;
    // The bars need no notes to be shown. TableOf trims the eighth row from EventCount but counts
    // it in LastBar, so seven bars are reported against a total of 8.
    for (int32_t b = 1; b <= 8; ++b) rows.push_back(Bar((b - 1) * 4 * kQuarter, b));
    Fixture f = TableOf(rows);
    RecordingProgress progress;
    ChordAnalysis(f.song, f.table, progress);
    EXPECT_EQ(progress.labels, std::vector<std::string>{"Generate Chord Analysis ..."});
    // Bars 1..7 of 8; halves go to the even neighbour (12.5 -> 12, 37.5 -> 38).
    EXPECT_EQ(progress.percents, (std::vector<int>{12, 25, 38, 50, 62, 75, 88}));
}

TEST(ChordAnalysis, BrokenTablesStayInRange) {
    const int32_t q = kQuarter;
    struct Case {
        const char* name;
        // A plain function pointer works as long as the lambdas capture nothing; a capturing one
        // would not convert.
        void (*spoil)(Fixture&);
    };
    const std::vector<Case> cases = {
        {"bar rows past the table",
         [](Fixture& f) {
             f.table.BarRows = {0, 1, 90000, 95000};
         }},
        {"last bar far past the bar table", [](Fixture& f) { f.table.LastBar = INT32_MAX; }},
        {"bar rows backwards",
         [](Fixture& f) {
             // The first bar now starts at row 6 and ends at row 1, so its end lies before its
             // start.
             f.table.BarRows = {0, 6, 1, 6};
         }},
        {"negative bar rows",
         [](Fixture& f) {
             f.table.BarRows = {0, -5, -1, 3};
         }},
        {"bar rows far below the table",
         [](Fixture& f) {
             // Nothing smaller than INT32_MIN fits in int32_t, so even subtracting 1 from such a
             // row number would overflow.
             f.table.BarRows = {0, INT32_MIN, INT32_MIN + 1, 3};
         }},
        {"keys out of range",
         [](Fixture& f) {
             f.table.RoundedEvents[2].Type = -3;
             f.table.RoundedEvents[3].Type = 5000;
         }},
        {"huge meter, endless note",
         [](Fixture& f) {
             // INT32_MAX beats of 480 ticks come to about 1.03 * 10^12, far beyond 32 bits. The
             // note on row 2 starts at 0, so its end is exactly INT32_MAX.
             f.table.FirstMeterNum = INT32_MAX;
             f.table.RoundedEvents[2].Duration = INT32_MAX;
         }},
        {"meter of no beats", [](Fixture& f) { f.table.FirstMeterNum = -4; }},
        {"no ticks per quarter", [](Fixture& f) { f.song.TicksPerQuarter = 0; }},
        {"records cut short", [](Fixture& f) { f.table.AXREs.resize(2); }},
        {"no records", [](Fixture& f) { f.table.AXREs.clear(); }},
        {"event count beyond the rows", [](Fixture& f) { f.song.EventCount = 1000; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same intact table, with bars on rows 1, 5 and 7 and notes on
        // rows 2, 3, 4 and 6, and then spoils one aspect of it.
        Fixture f = TableOf({Bar(0, 1), NoteOf(0, q, 60), NoteOf(q, q, 64), NoteOf(q, q, 67),
                             Bar(4 * q, 2), NoteOf(4 * q, q, 62), Bar(8 * q, 3)});
        c.spoil(f);
        NoProgress progress;
        ChordAnalysis(f.song, f.table, progress);
        // EventCount is 6 here, so TableOf makes 6 + 2 = 8 records. The pass must not add any, not
        // even when EventCount claims 1000 rows.
        ASSERT_LE(f.table.AXREs.size(), 8u);
        // Row 0 belongs to no event, so a chord code there would mean that a bad row number had
        // been used for writing. The check for an empty vector covers the case without records.
        EXPECT_EQ(f.table.AXREs.empty() ? 0 : f.table.AXREs[0].AAOut.ChordCode, 0);
    }
}

} // namespace
} // namespace korvel
