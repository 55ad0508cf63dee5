#include "analysis/TonalAnalysis.h"

#include "support/RecordingProgress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvel {
namespace {

constexpr int32_t kQuarter = 480; // ticks per quarter; a 4/4 bar is 1920 ticks
constexpr int32_t kBar = 4 * kQuarter;

struct Built {
    Song song;
    RoundedTable table;
    const AXRE& Out(int32_t n) const { return table.AXREs[static_cast<size_t>(n)]; }
};

// A rounded table typed in row by row; the closing bar line is trimmed away as rounding does,
// leaving it readable just past the last row.
class TableBuilder {
  public:
    int32_t Bar(int32_t start) {
        barStart_ = start;
        const int32_t row = Add({kOtherRow, 0, start, 0, ++bars_, kBarRow, 0});
        barRows_.resize(static_cast<size_t>(bars_) + 1, 0);
        barRows_[static_cast<size_t>(bars_)] = row;
        return row;
    }
    int32_t Key(int32_t value) { return Add({kOtherRow, 0, barStart_, 0, value, kKeyRow, 0}); }
    int32_t Meter(int32_t num, int32_t den) {
        return Add({kOtherRow, 0, barStart_, den, num, kMeterRow, 0});
    }
    int32_t Note(int32_t start, int32_t key, int32_t channel = 1) {
        const int32_t row = Add({channel, 1, start, kQuarter, 100, key, 0});
        lastNote_ = row;
        return row;
    }
    // The chord analysis's record of a row.
    void Chord(int32_t row, uint8_t code, uint8_t root, std::string tones, bool onBarStart) {
        chords_.push_back({row, {"", std::move(tones), root, code, onBarStart}});
    }

    Built Finish() {
        Built b;
        b.song.TicksPerQuarter = kQuarter;
        b.song.EventCount = static_cast<int32_t>(rows_.size()) - 1;
        const int32_t closing = b.song.EventCount + 1;
        rows_.push_back({kOtherRow, 0, barStart_ + kBar, 0, bars_ + 1, kBarRow, 0});
        barRows_.push_back(closing);
        b.table.RoundedEvents = rows_;
        b.table.TiePiece.assign(rows_.size(), 0);
        b.table.AXREs.assign(rows_.size(), AXRE{});
        b.table.BarRows = barRows_;
        b.table.LastBar = bars_ + 1;
        b.table.LastNoteRow = lastNote_;
        for (const auto& [row, record] : chords_)
            b.table.AXREs[static_cast<size_t>(row)].AAOut = record;
        return b;
    }

  private:
    int32_t Add(const EventRow& row) {
        rows_.push_back(row);
        return static_cast<int32_t>(rows_.size()) - 1;
    }
    std::vector<EventRow> rows_{EventRow{}};
    std::vector<int32_t> barRows_{0};
    std::vector<std::pair<int32_t, AAOutRecord>> chords_;
    int32_t bars_ = 0;
    int32_t barStart_ = 0;
    int32_t lastNote_ = 1;
};

void Analyse(Built& b) {
    NoProgress progress;
    TonalAnalysis(b.song, b.table, AnalysisOptions{}, progress);
}

int32_t Beat(int bar, int beat) {
    return (bar - 1) * kBar + (beat - 1) * kQuarter;
}

// --- the key tables ---------------------------------------------------------------------------

TEST(KeyToneFlagsTest, ReadsThePerKeyTable) {
    struct Case {
        int64_t keyNumber;
        int key;
        KeyTones expected;
    };
    const Case cases[] = {
        {68, 0, {true, true, false}},  // G sharp in C/a: the raised seventh of a
        {66, 0, {true, false, true}},  // F sharp in C/a: the raised sixth
        {61, 0, {true, false, false}}, // C sharp: merely foreign
        {60, 0, {false, false, false}},
        {-1, 0, {false, false, false}}, // pitch class 11, in the scale
        {61, 8, {true, true, false}},   // C sharp in F/d
        {71, 8, {true, false, true}},   // B natural in F/d
        {63, 1, {true, true, false}},   // D sharp in G/e
        {72, 4, {true, true, false}},   // C natural is the raised seventh in E/cis (B sharp)
        {60, 15, {false, false, false}},
        {60, -1, {false, false, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyToneFlags(c.keyNumber, c.key), c.expected)
            << "key number " << c.keyNumber << " in key " << c.key;
}

TEST(TonicOfTest, MajorAndMinorTonics) {
    struct Case {
        int mode, key, tonic;
    };
    const Case cases[] = {{1, 0, 0},  {2, 0, 9},   {1, 7, 1},         {2, 7, 10},
                          {2, 10, 0}, {1, 14, 11}, {1, 15, kNoTonic}, {2, -3, kNoTonic}};
    for (const Case& c : cases)
        EXPECT_EQ(TonicOf(c.mode, c.key), c.tonic) << "mode " << c.mode << " key " << c.key;
}

// --- chord weights ----------------------------------------------------------------------------

TEST(ChordWeightsTest, CountsTonicChordsOfTheKey) {
    TableBuilder t;
    t.Bar(0);
    const int32_t cMajor = t.Note(Beat(1, 1), 60);
    const int32_t aMinor = t.Note(Beat(1, 2), 57);
    const int32_t aDim = t.Note(Beat(1, 3), 57);
    const int32_t cAug = t.Note(Beat(1, 4), 60);
    t.Bar(kBar);
    const int32_t aMinorOnBeat1 = t.Note(Beat(2, 1), 57);
    const int32_t cNoRoot = t.Note(Beat(2, 2), 60);
    const int32_t bbMinor = t.Note(Beat(2, 3), 58);
    const int32_t bbDim = t.Note(Beat(2, 4), 58);
    t.Chord(cMajor, kMajor, 12, "0 4 7 ", false);
    t.Chord(aMinor, kMinor, 21, "9 0 4 ", false);
    t.Chord(aDim, kDiminished, 9, "9 0 3 ", false);
    t.Chord(cAug, kAugmented, 36, "0 4 8 ", false); // root position 36 is pitch class 0 too
    t.Chord(aMinorOnBeat1, kMinor, 21, "9 0 4 ", true);
    t.Chord(cNoRoot, kMajor, kNoRoot, "", false);
    t.Chord(bbMinor, kMinor, 22, "10 1 5 ", false);
    t.Chord(bbDim, kDiminished, 22, "10 1 4 ", false);
    const Built b = t.Finish();

    struct Case {
        int key;
        int32_t first, last;
        ModeWeights expected;
    };
    const Case cases[] = {
        {0, cMajor, aMinor, {1, 1}},               // equal weights
        {0, cMajor, cAug, {2, 2}},                 // augmented and diminished count too
        {0, aMinorOnBeat1, aMinorOnBeat1, {0, 2}}, // on beat 1 a chord weighs 2
        {0, 0, cMajor, {1, 0}},                    // a first row of 0 counts from row 1
        {0, cNoRoot, cNoRoot, {0, 0}},             // no root, no weight
        {10, cNoRoot, cNoRoot, {0, 0}},            // not even where 255 mod 12 is the tonic
        {0, aMinor, cMajor, {0, 0}},               // an empty range
        {7, bbMinor, bbDim, {0, 2}},               // Cis/ais: minor and diminished on 10
        {9, 0, 1000, {0, 0}},                      // B/g has neither tonic here
        {20, 0, 1000, {0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChordWeights(b.song, b.table, c.key, c.first, c.last), c.expected)
            << "key " << c.key << " rows " << c.first << ".." << c.last;
}

// --- the dominant ---------------------------------------------------------------------------

TEST(DominantFollowsTest, NeedsTheDominantInTheNextBar) {
    TableBuilder t;
    t.Bar(0);
    t.Note(Beat(1, 1), 67);
    t.Bar(kBar);
    t.Note(Beat(2, 1), 55); // G, another octave
    t.Note(Beat(2, 2), 62);
    const Built b = t.Finish();
    struct Case {
        int64_t keyNumber;
        int32_t bar;
        int key;
        bool expected;
    };
    const Case cases[] = {
        {67, 1, 0, true},   // G in C/a, G again in bar 2
        {79, 1, 0, true},   // any octave
        {62, 1, 0, false},  // D is no dominant of C/a, though it sounds in bar 2
        {62, 1, 1, true},   // but it is of G/e
        {67, 2, 0, false},  // bar 3 is the closing bar and has no rows
        {67, 40, 0, false}, // far beyond the bars
        {67, 1, 99, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DominantFollows(b.song, b.table, c.keyNumber, c.bar, c.key), c.expected)
            << c.keyNumber << " bar " << c.bar << " key " << c.key;
}

// --- the change check -----------------------------------------------------------------------

// In C/a an F sharp on a D major chord, repeated in bar 2; what follows it on the next beat
// decides whether it is a melodic-minor step.
struct MelodicCase {
    const char* what;
    std::vector<int32_t> nextBeat; // key numbers on the next beat, channel 1
    int32_t nextChannel;
    bool expected;
};

TEST(KeyChangeCheckTest, RaisedSixthClimbingToTheRaisedSeventhIsNoChange) {
    const MelodicCase cases[] = {
        {"nothing follows", {}, 1, true},
        {"G sharp follows", {68}, 1, false},
        {"G sharp in another octave", {80}, 1, false},
        {"G sharp in another channel", {68}, 2, true},
        {"G natural follows", {67}, 1, true},
    };
    for (const MelodicCase& c : cases) {
        TableBuilder t;
        t.Bar(0);
        const int32_t chord = t.Note(Beat(1, 1), 62);
        const int32_t fSharp = t.Note(Beat(1, 1), 66);
        for (int32_t key : c.nextBeat) t.Note(Beat(1, 2), key, c.nextChannel);
        t.Bar(kBar);
        t.Note(Beat(2, 1), 66);
        t.Chord(chord, kMajor, 14, "2 6 9 ", true);
        const Built b = t.Finish();
        KeyChangeQuery q;
        q.ChordRow = chord;
        q.ChordCode = kMajor;
        q.Bar = 1;
        q.Key = 0;
        q.NoteRow = fSharp;
        q.RaisedSixth = true;
        q.NoteBeat = 1;
        EXPECT_EQ(KeyChangeCheck(b.song, b.table, q), c.expected) << c.what;
    }
}

TEST(KeyChangeCheckTest, TheFollowingBeatOfTheLastBeatIsInTheNextBar) {
    struct Case {
        int32_t nextBarKey;
        bool expected;
    };
    // The F sharp on beat 4; the G sharp on beat 1 of bar 2 is the step after it.
    const Case cases[] = {{68, false}, {67, false}, {69, true}};
    for (const Case& c : cases) {
        TableBuilder t;
        t.Bar(0);
        const int32_t chord = t.Note(Beat(1, 4), 62);
        const int32_t fSharp = t.Note(Beat(1, 4), 66);
        t.Bar(kBar);
        t.Note(Beat(2, 1), 66);
        t.Note(Beat(2, 1), c.nextBarKey); // 67 is a semitone neighbour: no change either
        t.Chord(chord, kMajor, 14, "2 6 9 ", false);
        const Built b = t.Finish();
        KeyChangeQuery q{chord, 1, 1, 0, {4, 4}, fSharp, true, 4};
        EXPECT_EQ(KeyChangeCheck(b.song, b.table, q), c.expected) << c.nextBarKey;
    }
}

// --- the whole pass: key changes ------------------------------------------------------------

// A key row, a chord on C, a foreign note on beat 1 of bar 1 and the notes of bar 2.
struct ChangeCase {
    const char* what;
    int32_t keyValue;
    uint8_t code;
    const char* tones;
    int32_t foreign;
    std::vector<int32_t> nextBar;
    std::string label; // KeyLabel where bar 2 starts
    uint8_t index;
    int32_t keyInBar2 = -1; // a key row opening bar 2, if not negative
};

TEST(TonalAnalysisTest, ConfirmedForeignNoteMovesTheKey) {
    const ChangeCase cases[] = {
        {"G/e, F natural", 1, kMinor, "2 5 9 ", 65, {65}, "|C/a|", 0},
        {"C/a, F sharp", 0, kMajor, "2 6 9 ", 66, {66}, "|G/e|", 1},
        {"F/d, B natural", 255, kMajor, "7 11 2 ", 71, {71}, "|C/a|", 0},
        {"F/d, E flat", 255, kMajor, "3 7 10 ", 63, {63}, "|B/g|", 9},
        {"D/h, C natural", 2, kMajor, "0 4 7 ", 72, {72}, "|G/e|", 1},
        {"semitone neighbour in bar 2", 1, kMinor, "2 5 9 ", 65, {65, 64}, "", 0},
        {"not a chord tone", 1, kMinor, "2 6 9 ", 65, {65}, "", 0},
        {"bare third", 1, kThirdOnly, "2 5 9 ", 65, {65}, "", 0},
        {"does not recur", 1, kMinor, "2 5 9 ", 65, {67}, "", 0},
        {"recurs an octave away", 1, kMinor, "2 5 9 ", 65, {53}, "", 0},
        {"a key row has already set it", 1, kMinor, "2 5 9 ", 65, {65}, "", 0, 0},
    };
    for (const ChangeCase& c : cases) {
        TableBuilder t;
        t.Bar(0);
        const int32_t keyRow = t.Key(c.keyValue);
        const int32_t chord = t.Note(Beat(1, 1), 60);
        t.Note(Beat(1, 1), c.foreign);
        t.Bar(kBar);
        if (c.keyInBar2 >= 0) t.Key(c.keyInBar2);
        const int32_t regionStart = t.Note(Beat(2, 1), c.nextBar[0]);
        for (size_t i = 1; i < c.nextBar.size(); ++i) t.Note(Beat(2, 1), c.nextBar[i]);
        t.Chord(chord, c.code, 12, c.tones, true);
        Built b = t.Finish();
        Analyse(b);
        EXPECT_EQ(b.Out(keyRow).TAOut.KeyMark, kKeyMarkSet) << c.what;
        const TAOutRecord& at = b.Out(regionStart).TAOut;
        EXPECT_EQ(at.KeyLabel, c.label) << c.what;
        EXPECT_EQ(at.KeyMark, c.label.empty() ? 0 : kKeyMarkSet) << c.what;
        EXPECT_EQ(at.KeyIndex, c.index) << c.what;
        EXPECT_EQ(b.Out(chord).OffKeyTone, 1) << c.what;
    }
}

TEST(TonalAnalysisTest, FoundKeyTakesEffectOffTheForeignNotesBeat) {
    // C/a: after the F sharp a note on the same beat opens no region; beat 2 does, in G/e.
    TableBuilder t;
    t.Bar(0);
    t.Key(0);
    const int32_t chord = t.Note(Beat(1, 1), 62);
    t.Note(Beat(1, 1), 66);
    const int32_t sameBeat = t.Note(Beat(1, 1), 67);
    const int32_t beat2 = t.Note(Beat(1, 2), 71);
    t.Bar(kBar);
    const int32_t bar2 = t.Note(Beat(2, 1), 66);
    t.Chord(chord, kMajor, 14, "2 6 9 ", true);
    t.Chord(beat2, kMajor, 19, "7 11 2 ", false);
    Built b = t.Finish();
    Analyse(b);
    EXPECT_EQ(b.Out(sameBeat).TAOut.KeyLabel, "");
    EXPECT_EQ(b.Out(beat2).TAOut.KeyLabel, "|G/e|");
    EXPECT_EQ(b.Out(beat2).TAOut.KeyIndex, 1);
    EXPECT_EQ(b.Out(beat2).TAOut.KeyMark, kKeyMarkSet);
    EXPECT_EQ(b.Out(bar2).TAOut.KeyMark, 0);
    EXPECT_EQ(b.Out(bar2).OffKeyTone, 0); // F sharp belongs to G/e
    // The region is weighed, and its tonic taken, in the new key.
    EXPECT_EQ(b.Out(beat2).TAOut.KeyModeLabel, "Maj");
    EXPECT_EQ(b.Out(beat2).Tonic, 7);
}

TEST(TonalAnalysisTest, ConfirmedForeignNoteWithoutCandidateMarksTheNoteTX) {
    // In G/e a D sharp (the fourth sharp, with the second and third missing) names no key.
    TableBuilder t;
    t.Bar(0);
    t.Key(1);
    const int32_t chord = t.Note(Beat(1, 1), 59);
    const int32_t dSharp = t.Note(Beat(1, 1), 63);
    const int32_t closed = t.Note(Beat(1, 1), 75); // on its beat no region opens
    t.Bar(kBar);
    const int32_t next = t.Note(Beat(2, 1), 63);
    t.Note(Beat(2, 1), 75);
    t.Chord(chord, kMajor, 19, "11 3 6 ", true);
    t.Chord(next, kMajor, 19, "11 3 6 ", true); // bar 2 is labelled on its own row
    Built b = t.Finish();
    Analyse(b);
    EXPECT_EQ(b.Out(chord).TAOut.KeyModeLabel, "Maj"); // the G chord weighs for the major
    EXPECT_EQ(b.Out(dSharp).TAOut.KeyModeLabel, "TX");
    EXPECT_EQ(b.Out(closed).TAOut.KeyModeLabel, "");
    EXPECT_EQ(b.Out(chord).LeadingTone, 1);
    EXPECT_EQ(b.Out(next).TAOut.KeyMark, 0);
}

// --- the whole pass: key rows -------------------------------------------------------------------

TEST(TonalAnalysisTest, FirstKeyRowSetsTheStartingKey) {
    struct Case {
        int32_t value;
        bool noteFirst;
        std::string label;
        uint8_t mark, index;
    };
    const Case cases[] = {
        {2, false, "D/h", kKeyMarkSet, 2},
        {249, false, "Ces/as", kKeyMarkSet, 14},
        {100, false, "", kKeyMarkSet, 0}, // unknown signature: C/a stays, but the mark is set
        {2, true, "D/h", 0, 0},           // after a note it is an ordinary key change
    };
    for (const Case& c : cases) {
        TableBuilder t;
        t.Bar(0);
        if (c.noteFirst) t.Note(Beat(1, 1), 60);
        const int32_t key = t.Key(c.value);
        t.Note(Beat(1, 2), 62);
        Built b = t.Finish();
        Analyse(b);
        const TAOutRecord& out = b.Out(key).TAOut;
        EXPECT_EQ(out.KeyLabel, c.label) << c.value;
        EXPECT_EQ(out.KeyMark, c.mark) << c.value;
        EXPECT_EQ(out.KeyIndex, c.index) << c.value;
    }
}

TEST(TonalAnalysisTest, LaterKeyRowChangesTheKeyOrKeepsTheRegionOpen) {
    struct Case {
        int32_t value;
        std::string keyLabel;  // on the key row
        std::string modeLabel; // on the C major chord of bar 1
        uint8_t modeOpen;
    };
    const Case cases[] = {
        {0, "", "Maj", 0},     // repeating C/a: the region runs on, still weighed in C
        {100, "", "Maj", 0},   // an unknown signature keeps the key too
        {1, "G/e", "TX", 1},   // G/e: the C chord is no tonic any more, the region closes
        {255, "F/d", "TX", 1}, // a flat key is named on its row
    };
    for (const Case& c : cases) {
        TableBuilder t;
        t.Bar(0);
        t.Key(0);
        const int32_t chord = t.Note(Beat(1, 1), 60);
        t.Bar(kBar);
        const int32_t key = t.Key(c.value);
        t.Note(Beat(2, 1), 64);
        t.Note(Beat(2, 2), 67);
        t.Chord(chord, kMajor, 12, "0 4 7 ", false);
        Built b = t.Finish();
        Analyse(b);
        EXPECT_EQ(b.Out(key).TAOut.KeyLabel, c.keyLabel) << c.value;
        EXPECT_EQ(b.Out(key).TAOut.KeyMark, 0) << c.value;
        EXPECT_EQ(b.Out(chord).TAOut.KeyModeLabel, c.modeLabel) << c.value;
        EXPECT_EQ(b.Out(chord).ModeOpen, c.modeOpen) << c.value;
    }
}

// --- the whole pass: modes ------------------------------------------------------------------

TEST(TonalAnalysisTest, WeighingLabelsTheRegion) {
    struct Case {
        uint8_t majorCode, minorCode;
        bool majorOnBeat1, minorOnBeat1;
        std::string label;
        uint8_t mode, tonic, modeOpen;
    };
    const Case cases[] = {
        {kMajor, kMinor, false, false, "TX", 0, kNoTonic, 1},    // 1 against 1
        {kMajor, kMinor, true, true, "min/Maj", 0, kNoTonic, 1}, // 2 against 2
        {kMajor, kMinor, true, false, "Maj", 1, 0, 0},           // the major on beat 1 outweighs
        {kMajor, kMinor, false, true, "min", 2, 9, 0},           // the minor on beat 1 outweighs
        {kAugmented, kDiminished, false, true, "min", 2, 9,
         0},                                         // augmented and diminished count alike
        {kD7, kMinor, false, false, "min", 2, 9, 0}, // a D7 on C is no tonic chord
    };
    for (const Case& c : cases) {
        TableBuilder t;
        t.Bar(0);
        t.Key(0);
        const int32_t cChord = t.Note(Beat(1, 1), 60);
        const int32_t aChord = t.Note(Beat(1, 3), 57);
        t.Bar(kBar);
        t.Note(Beat(2, 1), 64);
        t.Chord(cChord, c.majorCode, 12, "0 4 7 ", c.majorOnBeat1);
        t.Chord(aChord, c.minorCode, 21, "9 0 4 ", c.minorOnBeat1);
        Built b = t.Finish();
        Analyse(b);
        const AXRE& label = b.Out(cChord);
        EXPECT_EQ(label.TAOut.KeyModeLabel, c.label) << c.label;
        EXPECT_EQ(label.Mode, c.mode) << c.label;
        EXPECT_EQ(label.Tonic, c.tonic) << c.label;
        EXPECT_EQ(label.ModeOpen, c.modeOpen) << c.label;
        EXPECT_EQ(b.Out(aChord).Tonic, kNoTonic) << c.label; // only the label row keeps a tonic
    }
}

TEST(TonalAnalysisTest, LeadingToneResolutionLabelsTheRegion) {
    // C/a, an A minor chord on beat 1 and a G sharp on beat 2 of channel 1, then beat 3.
    struct Case {
        const char* what;
        std::vector<int32_t> before; // notes on beat 1 besides the A
        std::vector<int32_t> beside; // channel 1 notes on beat 2: before (< 0) or after it
        int32_t beat3;
        int32_t beat3Channel;
        std::string label;
        uint8_t mode, tonic;
    };
    const Case cases[] = {
        {"resolves up to A", {}, {}, 57, 1, "min*", 2, 9},
        {"resolves up, G natural heard", {55}, {}, 57, 1, "Maj*", 1, 0},
        {"falls to G, A heard", {}, {}, 55, 1, "Maj*", 1, 0},
        {"A in another channel: weighed", {}, {}, 57, 2, "min", 2, 9},
        {"no step: weighed", {}, {}, 64, 1, "min", 2, 9},
        {"A after it on its own beat", {}, {57}, 64, 1, "min*", 2, 9},
        {"A before it on its own beat", {}, {-57}, 64, 1, "min", 2, 9},
    };
    for (const Case& c : cases) {
        TableBuilder t;
        t.Bar(0);
        t.Key(0);
        const int32_t aMinor = t.Note(Beat(1, 1), 57);
        for (int32_t key : c.before) t.Note(Beat(1, 1), key);
        for (int32_t key : c.beside)
            if (key < 0) t.Note(Beat(1, 2), -key);
        const int32_t gSharp = t.Note(Beat(1, 2), 56);
        for (int32_t key : c.beside)
            if (key > 0) t.Note(Beat(1, 2), key);
        const int32_t after = t.Note(Beat(1, 3), c.beat3, c.beat3Channel);
        t.Chord(aMinor, kMinor, 21, "9 0 4 ", true);
        t.Chord(after, kMinor, 21, "9 0 4 ", false); // opens the next region on its own row
        Built b = t.Finish();
        Analyse(b);
        const AXRE& label = b.Out(aMinor);
        EXPECT_EQ(label.TAOut.KeyModeLabel, c.label) << c.what;
        EXPECT_EQ(label.Mode, c.mode) << c.what;
        EXPECT_EQ(label.Tonic, c.tonic) << c.what;
        EXPECT_EQ(label.OffKeyTone, 1) << c.what;
        EXPECT_EQ(label.LeadingTone, 1) << c.what;
        EXPECT_EQ(label.OffKeyCount, 1) << c.what;
        EXPECT_EQ(label.OffKeyPcs[1], 8) << c.what;
        EXPECT_EQ(b.Out(gSharp).Tonic, kNoTonic) << c.what;
    }
}

TEST(TonalAnalysisTest, NeighbourIsSoughtFromTheLabelRow) {
    // C/a: the C sharp closes the A minor region; a G on its beat stays outside the next
    // region, which still labels the A minor row. The G counts against the G sharp's rise.
    TableBuilder t;
    t.Bar(0);
    t.Key(0);
    const int32_t aMinor = t.Note(Beat(1, 1), 57);
    t.Note(Beat(1, 1), 61);
    t.Note(Beat(1, 1), 55);
    t.Note(Beat(1, 2), 64); // opens the region
    t.Note(Beat(1, 3), 56);
    const int32_t rise = t.Note(Beat(1, 4), 57);
    t.Chord(aMinor, kMinor, 21, "9 0 4 ", true);
    t.Chord(rise, kMinor, 21, "9 0 4 ", false);
    Built b = t.Finish();
    Analyse(b);
    EXPECT_EQ(b.Out(aMinor).TAOut.KeyModeLabel, "Maj*");
    EXPECT_EQ(b.Out(aMinor).Tonic, 0);
    EXPECT_EQ(b.Out(aMinor).OffKeyCount, 2);
}

TEST(TonalAnalysisTest, DominantInMinorRegionGivesMajorDue) {
    // C/a: an A minor region, then G on beat 3 with G again in bar 2. The weights lean to
    // minor, so the next region is due to read as major on the same label row.
    TableBuilder t;
    t.Bar(0);
    t.Key(0);
    const int32_t aMinor = t.Note(Beat(1, 1), 57);
    t.Note(Beat(1, 3), 67);
    const int32_t next = t.Note(Beat(1, 4), 64);
    t.Bar(kBar);
    t.Note(Beat(2, 1), 55);
    t.Chord(aMinor, kMinor, 21, "9 0 4 ", true);
    t.Chord(next, kMinor, 16, "4 7 11 ", false);
    Built b = t.Finish();
    Analyse(b);
    // Weighed at the dominant itself...
    EXPECT_EQ(b.Out(aMinor).TAOut.KeyModeLabel, "min");
    EXPECT_EQ(b.Out(aMinor).Tonic, 9);
    // ...and the region after it is due to read as major.
    const AXRE& label = b.Out(next);
    EXPECT_EQ(label.TAOut.KeyModeLabel, "Maj**");
    EXPECT_EQ(label.Mode, 1);
    EXPECT_EQ(label.Tonic, 0);
    EXPECT_EQ(label.ModeOpen, 0);
}

TEST(TonalAnalysisTest, ForeignNotesAreCountedUpToAHundred) {
    TableBuilder t;
    t.Bar(0);
    const int32_t chord = t.Note(Beat(1, 1), 60);
    for (int i = 0; i < 120; ++i) t.Note(Beat(1, 1 + i % 4), i % 2 ? 61 : 70);
    t.Chord(chord, kMajor, 12, "0 4 7 ", true);
    Built b = t.Finish();
    Analyse(b);
    const AXRE& out = b.Out(chord);
    EXPECT_EQ(out.OffKeyTone, 1);
    EXPECT_EQ(out.OffKeyCount, 100);
    EXPECT_EQ(out.OffKeyPcs[1], 10);
    EXPECT_EQ(out.OffKeyPcs[2], 1);
    EXPECT_EQ(out.OffKeyPcs[100], 1);
}

// --- progress and broken tables ---------------------------------------------------------------

using test::RecordingProgress;

TEST(TonalAnalysisTest, ShowsItsProgressPerBar) {
    TableBuilder t;
    for (int bar = 1; bar <= 7; ++bar) {
        t.Bar(Beat(bar, 1));
        t.Note(Beat(bar, 1), 60);
    }
    Built b = t.Finish(); // LastBar 8: halves go to the even neighbour
    RecordingProgress progress;
    TonalAnalysis(b.song, b.table, AnalysisOptions{}, progress);
    EXPECT_EQ(progress.labels, std::vector<std::string>{"Generate Tonal Analysis ..."});
    EXPECT_EQ(progress.percents, (std::vector<int>{12, 25, 38, 50, 62, 75, 88}));
}

TEST(TonalAnalysisTest, BrokenTablesStayInRange) {
    struct Case {
        const char* what;
        std::vector<int32_t> barRows;
        int32_t lastBar;
        int32_t eventCount;
    };
    const Case cases[] = {
        {"bar rows past the end", {0, 1, 40, 90}, 3, 6},
        {"LastBar beyond the bar table", {0, 1, 4}, 50, 6},
        {"negative bar rows", {0, -5, 3, -2}, 3, 6},
        {"EventCount beyond the rows", {0, 1, 4, 7}, 3, 100},
        {"no rows at all", {0, 1, 2}, 2, -1},
    };
    for (const Case& c : cases) {
        TableBuilder t;
        t.Bar(0);
        const int32_t key = t.Key(254); // two flats: B/g
        const int32_t chord = t.Note(Beat(1, 1), 61);
        t.Note(Beat(1, 2), 66);
        t.Bar(kBar);
        t.Note(Beat(2, 1), 61);
        t.Chord(chord, kMajor, 13, "1 5 8 ", true);
        Built b = t.Finish();
        b.table.BarRows = c.barRows;
        b.table.LastBar = c.lastBar;
        b.song.EventCount = c.eventCount;
        if (c.eventCount < 0) b.table.AXREs.clear();
        const size_t rows = b.table.AXREs.size();
        Analyse(b); // the sanitizers watch every access
        SCOPED_TRACE(c.what);
        ASSERT_EQ(b.table.AXREs.size(), rows);
        for (const AXRE& out : b.table.AXREs) {
            EXPECT_LT(out.TAOut.KeyIndex, 15);
            EXPECT_LE(out.Mode, 2);
            EXPECT_TRUE(out.Tonic < 12 || out.Tonic == 255) << int(out.Tonic);
            EXPECT_LT(out.OffKeyCount, out.OffKeyPcs.size());
        }
        // Whatever the bar rows say, the key row is read.
        if (rows == 0) continue;
        EXPECT_EQ(b.Out(key).TAOut.KeyMark, 254);
        EXPECT_EQ(b.Out(key).TAOut.KeyIndex, 9);
        EXPECT_EQ(b.Out(key).TAOut.KeyLabel, "B/g");
    }
}

} // namespace
} // namespace korvel
