#include "analysis/SpellNotes.h"
#include "notation/PlaceNote.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvel {
namespace {

EventRow NoteRow(int32_t key, int32_t start = 0, int32_t staff = 1) {
    return {1, staff, start, 120, 100, key, 0};
}
EventRow BarRow(int32_t number) {
    return {kOtherRow, 0, 0, 120, number, kBarRow, 0};
}
EventRow KeyRow(int32_t value) {
    return {kOtherRow, 0, 0, 0, value, kKeyRow, 0};
}
EventRow RestRow() {
    return {kOtherRow, 1, 0, 120, 0, kRestRow, 0};
}

// A rounded table typed in row by row, with the chord and key results set by hand.
struct Fixture {
    Song song;
    RoundedTable table;

    Fixture() {
        song.TicksPerQuarter = 480;
        table.RoundedEvents.assign(1, EventRow{});
        table.AXREs.assign(1, AXRE{});
    }
    int32_t Add(const EventRow& e) {
        table.RoundedEvents.push_back(e);
        table.AXREs.emplace_back();
        return static_cast<int32_t>(table.RoundedEvents.size()) - 1;
    }
    int32_t AddChord(const EventRow& e, uint8_t code, const std::string& tones) {
        const int32_t r = Add(e);
        table.AXREs[static_cast<size_t>(r)].AAOut.ChordCode = code;
        table.AXREs[static_cast<size_t>(r)].AAOut.ChordTones = tones;
        return r;
    }
    const AXRE& Ax(int32_t r) const { return table.AXREs[static_cast<size_t>(r)]; }
    // Spelled, then placed on the staff, as the chain runs them.
    void Spell() {
        song.EventCount = static_cast<int32_t>(table.RoundedEvents.size()) - 1;
        table.RoundedEvents.emplace_back();
        table.AXREs.emplace_back();
        SpellNotes(song, table);
        PlaceNotes(song, table);
    }
};

struct ResolutionCase {
    std::string resolution;         // tones of the major triad after the chord; "" for none
    int32_t distance;               // rows from the chord to that triad
    std::vector<std::string> names; // of the chord's pitch classes 8, 11, 2, 5
};

TEST(SpellNotesTest, DiminishedSeventhSpelledTowardsItsResolution) {
    const std::vector<ResolutionCase> cases = {
        {"0 4 7", 4, {"As", "H", "D", "F"}},    // resolves to C major: a flat sixth
        {"0 4 7", 99, {"As", "H", "D", "F"}},   // still near enough
        {"0 4 7", 100, {"Gis", "H", "D", "F"}}, // too far: spelled from the anchor H
        {"", 4, {"Gis", "H", "D", "F"}},
        {"0 4", 4, {"Gis", "H", "D", "F"}}, // two tones reject every candidate
        {"0", 4, {"As", "H", "D", "F"}},    // one tone rejects none
    };
    for (const ResolutionCase& c : cases) {
        SCOPED_TRACE(c.resolution + " at " + std::to_string(c.distance));
        Fixture f;
        f.Add(BarRow(1));
        const int32_t chord = f.AddChord(NoteRow(68), kDim7, "8 11 2 5");
        f.Add(NoteRow(71));
        f.Add(NoteRow(74));
        f.Add(NoteRow(77));
        while (f.Add(RestRow()) < chord + c.distance - 1) {
        }
        if (!c.resolution.empty()) f.AddChord(NoteRow(72), kMajor, c.resolution);
        f.Spell();
        for (int32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(f.Ax(chord + i).NoteName, c.names[static_cast<size_t>(i)]);
            EXPECT_EQ(f.Ax(chord + i).NameFromChord, 1);
        }
    }
}

// C augmented before F major: the third tone C lies by no tone of the chord, so the
// neighbour A found before it is looked for at the fifth, which D major has: the letters are
// F, A, A, nothing is rejected and the last candidate As C E wins. Forgetting the neighbour
// would give the third letter C, reject both spellings with a C and fall back to C E Gis.
TEST(SpellNotesTest, AugmentedTriadLettersKeepTheLastNeighbour) {
    Fixture f;
    const int32_t chord = f.AddChord(NoteRow(60), kAugmented, "0 4 8");
    const int32_t sixth = f.Add(NoteRow(68));
    f.AddChord(NoteRow(65), kMajor, "5 9 0");
    f.Spell();
    EXPECT_EQ(f.Ax(chord).NoteName, "C");
    EXPECT_EQ(f.Ax(sixth).NoteName, "As");
}

TEST(SpellNotesTest, ChordNamesOutliveKeyChangesUntilAnotherChordSpells) {
    Fixture f;
    f.AddChord(NoteRow(65), kMinor, "5 8 0"); // F minor in C: As
    f.Add(KeyRow(2));                         // D major, whose own name for 8 is Gis
    const int32_t kept = f.Add(NoteRow(80));
    const int32_t plain = f.Add(NoteRow(61));
    f.AddChord(NoteRow(64), kMajor, "4 8 11"); // E major in D: Gis
    const int32_t respelled = f.Add(NoteRow(68));
    f.Spell();
    EXPECT_EQ(f.Ax(kept).NoteName, "As");
    EXPECT_EQ(f.Ax(kept).NameFromChord, 1);
    EXPECT_EQ(f.Ax(plain).NoteName, "Cis");
    EXPECT_EQ(f.Ax(plain).NameFromChord, 0);
    EXPECT_EQ(f.Ax(respelled).NoteName, "Gis");
}

struct ChordCase {
    uint8_t code;
    std::string tones;
    int32_t keyRowValue;
    int pc; // of the note after the chord
    std::string name;
    uint8_t fromChord;
};

TEST(SpellNotesTest, ChordsSpellFromTheirAnchor) {
    const std::vector<ChordCase> cases = {
        {kMajor, "1 5 8", 0, 1, "Des", 1},        // anchor F is the third: Des major
        {kDim7NoThird, "1 7 10", 0, 1, "Cis", 1}, // no third: G is the fifth of Cis E G B
        {kDim7NoFifth, "1 4 10", 0, 10, "B", 1},  // no fifth: B is the seventh of Cis E G B
        {kD7NoThird, "7 2 5", 0, 11, "H", 1},     // the unlisted third is named too
        {kMajor, "1 6 10", 0, 1, "Des", 0},       // no tone on the C scale: nothing spelled
        {kAugmented, "8 0 4", 7, 4, "Disis", 1},  // augmented on Gis
        {kDm7, "11 2 5 9", 0, 9, "A", 1},
    };
    for (const ChordCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + ": " + c.tones);
        Fixture f;
        f.Add(KeyRow(c.keyRowValue));
        f.AddChord(RestRow(), c.code, c.tones);
        const int32_t note = f.Add(NoteRow(60 + c.pc));
        f.Spell();
        EXPECT_EQ(f.Ax(note).NoteName, c.name);
        EXPECT_EQ(f.Ax(note).NameFromChord, c.fromChord);
    }
}

TEST(SpellNotesTest, AugmentedFifthOnGisIsWrittenAsDoubleSharpD) {
    Fixture f;
    f.Add(KeyRow(7));
    f.AddChord(RestRow(), kAugmented, "8 0 4");
    const int32_t note = f.Add(NoteRow(64));
    f.Spell();
    EXPECT_EQ(f.Ax(note).NoteName, "Disis");
    EXPECT_EQ(f.Ax(note).StaffStep, 1);
    EXPECT_EQ(f.Ax(note).StaffOctave, 5);
    EXPECT_EQ(f.Ax(note).Accidental, Accidental::DoubleSharp);
    EXPECT_EQ(f.Ax(note).NaturalCount, 0);
}

struct KeyEvent {
    bool keyRow; // a key row with this Value, else a tonal key mark with this index
    int32_t value;
};

struct KeyCase {
    std::vector<KeyEvent> events;
    int32_t key;
    std::string name;
    uint8_t naturals;
    Accidental accidental;
};

TEST(SpellNotesTest, KeyRowsSetNamesAndSignatureKeyMarksOnlyNames) {
    using enum Accidental;
    const std::vector<KeyCase> cases = {
        {{{true, 255}}, 71, "H", 1, None},            // F major: H needs a natural
        {{{true, 2}}, 65, "F", 1, None},              // D major: F needs a natural
        {{{false, 12}}, 62, "Eses", 0, DoubleFlat},   // named in Des, drawn in C
        {{{false, 200}}, 62, "D", 0, None},           // no such key
        {{{true, 1}, {true, 100}}, 65, "F", 1, None}, // unknown value keeps G major
        {{{false, 12}, {true, 0}}, 62, "D", 0, None}, // a key row names again
        {{{true, 1}, {false, 0}}, 65, "F", 1, None},  // the mark leaves the signature
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const KeyCase& c = cases[i];
        Fixture f;
        for (const KeyEvent& e : c.events) {
            const int32_t r = f.Add(e.keyRow ? KeyRow(e.value) : RestRow());
            if (!e.keyRow) {
                f.table.AXREs[static_cast<size_t>(r)].TAOut.KeyMark = kKeyMarkSet;
                f.table.AXREs[static_cast<size_t>(r)].TAOut.KeyIndex =
                    static_cast<uint8_t>(e.value);
            }
        }
        const int32_t note = f.Add(NoteRow(c.key));
        f.Spell();
        EXPECT_EQ(f.Ax(note).NoteName, c.name);
        EXPECT_EQ(f.Ax(note).NameFromChord, 0);
        EXPECT_EQ(f.Ax(note).NaturalCount, c.naturals);
        EXPECT_EQ(f.Ax(note).Accidental, c.accidental);
    }
}

TEST(SpellNotesTest, BarRowsEmptyTheBarMemoryAndOnlyNotesAreNotes) {
    Fixture f;
    const int32_t key = f.Add(KeyRow(1));
    const int32_t first = f.Add(NoteRow(65));
    const int32_t again = f.Add(NoteRow(65));
    const int32_t bar = f.Add(BarRow(2));
    const int32_t next = f.Add(NoteRow(65));
    f.Spell();
    EXPECT_EQ(f.Ax(first).NaturalCount, 1);
    EXPECT_EQ(f.Ax(again).NaturalCount, 0);
    EXPECT_EQ(f.Ax(next).NaturalCount, 1);
    EXPECT_EQ(f.Ax(first).IsNote, 1);
    EXPECT_EQ(f.Ax(key).IsNote, 0);
    EXPECT_EQ(f.Ax(bar).IsNote, 0);
    EXPECT_EQ(f.Ax(bar).NoteName, "");
}

TEST(SpellNotesTest, BrokenRowsStayInRange) {
    Fixture f;
    f.AddChord(NoteRow(-13, 0, 0), kDim7, "99999999999999999999 -3 x 5  8");
    f.table.AXREs[1].TAOut.KeyMark = kKeyMarkSet;
    f.table.AXREs[1].TAOut.KeyIndex = 255;
    f.AddChord(NoteRow(300, 0, 500), kDm7NoFifth, "");
    f.AddChord(NoteRow(60), kAugmented, "0 4 8");
    f.AddChord(RestRow(), kMinor, "4 7 11 2 5 9 0 3 6");
    f.Spell();
    EXPECT_EQ(f.Ax(1).NoteName, "H"); // pitch class 11, which the chord did not spell
    EXPECT_EQ(f.Ax(2).NoteName, "C");
    EXPECT_EQ(f.Ax(1).StaffOctave, 255);
    EXPECT_EQ(f.Ax(2).StaffOctave, 25);

    Fixture shortTable; // EventCount past the end of the arrays
    shortTable.Add(NoteRow(60));
    shortTable.song.EventCount = 50;
    SpellNotes(shortTable.song, shortTable.table);
    PlaceNotes(shortTable.song, shortTable.table);
    EXPECT_EQ(shortTable.Ax(1).NoteName, "C");
}

} // namespace
} // namespace korvel
