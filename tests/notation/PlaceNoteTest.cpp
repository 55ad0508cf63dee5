/*
 * Checks how a spelled note becomes a place on the staff with its signs, and how heads and bar
 * spacing are then adjusted. Names are first split into step, alteration and pitch class, and key
 * numbers into altered steps. The accidental tests then either call PlaceNote row by row with one
 * BarMemory carried along, or build a small song and let PlaceNotes walk it. The last part skips
 * spelling: HeadsFixture writes steps and octaves by hand, closes its table and runs
 * AdjustNoteHeads on it. Throughout, row 0 is left blank and events start at row 1.
 */
#include "notation/PlaceNote.h"
#include "notation/AdjustNoteHeads.h"
#include "rounding/MusicValues.h"
#include "staff/StaffFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvel {
namespace {

// Steps count from C = 0 to H = 6, and B is H lowered once: 11 - 1 = 10. The pitch class wraps
// within the octave, so Ces is 0 - 1, read as 11, and His is 11 + 1, read as 0. Names that are not
// recognised, the lower-case "cis" and the empty one among them, come back as a plain C.
TEST(PlaceNoteTest, NamesHaveStepAlterationAndPitchClass) {
    struct Case {
        std::string name;
        int step, alteration, pc;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"C", 0, 0, 0},
        {"Ces", 0, -1, 11},
        {"His", 6, +1, 0},
        {"Heses", 6, -2, 9},
        {"AsAs", 5, -2, 7},
        {"B", 6, -1, 10},
        {"Fes", 3, -1, 4},
        {"Eis", 2, +1, 5},
        {"Disis", 1, +2, 4},
        {"Deses", 1, -2, 0},
        {"Gisis", 4, +2, 9},
        {"cis", 0, 0, 0},
        {"", 0, 0, 0},
        {"Xyz", 0, 0, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShapeOfName(c.name).Step, c.step);
        EXPECT_EQ(ShapeOfName(c.name).Alteration, c.alteration);
        EXPECT_EQ(PitchClassOfName(c.name), c.pc);
    }
}

// One row for each key number: 0 has no signs, 1 to 7 add sharps on steps 3, 0, 4, 1, 5, 2, 6, and
// 8 to 14 add flats on the same steps in reverse. Key 9 therefore lowers steps 6 and 2.
TEST(PlaceNoteTest, KeySignaturesFollowTheOrderOfSharpsAndFlats) {
    // Steps C D E F G A H.
    // clang-format off
    const std::vector<std::vector<int>> expected = {
        {0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 1, 0, 0, 0},
        {1, 0, 0, 1, 0, 0, 0},
        {1, 0, 0, 1, 1, 0, 0},
        {1, 1, 0, 1, 1, 0, 0},
        {1, 1, 0, 1, 1, 1, 0},
        {1, 1, 1, 1, 1, 1, 0},
        {1, 1, 1, 1, 1, 1, 1},
        {0, 0, 0, 0, 0, 0, -1},
        {0, 0, -1, 0, 0, 0, -1},
        {0, 0, -1, 0, 0, -1, -1},
        {0, -1, -1, 0, 0, -1, -1},
        {0, -1, -1, 0, -1, -1, -1},
        {-1, -1, -1, 0, -1, -1, -1},
        {-1, -1, -1, -1, -1, -1, -1},
    };
    // clang-format on
    for (int k = 0; k < kKeyCount; ++k)
        for (int s = 0; s < 7; ++s)
            EXPECT_EQ(KeySignatureAlteration(k, s),
                      expected[static_cast<size_t>(k)][static_cast<size_t>(s)])
                << k << " " << s;
    // One past the last key and one past the last step: both read as unaltered instead of reaching
    // outside the tables.
    EXPECT_EQ(KeySignatureAlteration(15, 3), 0);
    EXPECT_EQ(KeySignatureAlteration(1, 7), 0);
}

struct Written {
    std::string name;
    int32_t key;
    int32_t staff = 1;
};
// What is printed before a head: how many naturals, then the glyph. A sharp that follows a double
// sharp is {1, Sharp}; a lone natural is {1, None}.
struct Drawn {
    int naturals;
    Accidental accidental;
    friend bool operator==(const Drawn&, const Drawn&) = default;
};
// Lets a failed comparison print the pair; the glyph appears as its enum number.
std::ostream& operator<<(std::ostream& os, const Drawn& d) {
    return os << "(" << d.naturals << ", " << int(d.accidental) << ")";
}

// Places the notes in one bar under key signature `key`; an empty name empties the bar.
std::vector<Drawn> PlaceInBar(int key, const std::vector<Written>& notes) {
    // The memory lives through the whole loop, so each note is judged against those placed before
    // it. The table has one blank row ahead of the notes and one behind them.
    RoundedTable table;
    table.RoundedEvents.assign(notes.size() + 2, EventRow{});
    table.AXREs.assign(notes.size() + 2, AXRE{});
    BarMemory memory;
    std::vector<Drawn> drawn;
    for (size_t i = 0; i < notes.size(); ++i) {
        // A marker uses up a row number but adds nothing to the result, so three entries with a
        // marker in the middle give two drawn notes.
        if (notes[i].name.empty()) {
            memory.Empty();
            continue;
        }
        const auto row = static_cast<int32_t>(i + 1);
        table.RoundedEvents[i + 1] = {1, notes[i].staff, 0, 120, 100, notes[i].key, 0};
        PlaceNote(table, row, notes[i].name, key, memory);
        drawn.push_back({table.AXREs[i + 1].NaturalCount, table.AXREs[i + 1].Accidental});
    }
    return drawn;
}

// Notes of one staff place struck together with different alterations both show their signs,
// however the bar stands (PlaceNotes reads the rows of one tick together).
TEST(PlaceNoteTest, OnePlaceTwiceAtOneOnsetShowsBothSigns) {
    using enum Accidental;
    struct Note {
        const char* name;
        int32_t key;
        int32_t tick;
    };
    struct Case {
        const char* what;
        int32_t keyValue; // of the key row: sharps 0..7, flats 255 (one) down to 249
        std::vector<Note> notes;
        std::vector<Drawn> drawn;
    };
    // In C the H has nothing to cancel, yet it gets a natural because a B flat is struck with it;
    // in F the B flat shows its flat although the signature has it. Moving the H to tick 96, or
    // the B flat to another octave, leaves only the natural that the signature calls for.
    const std::vector<Case> cases = {
        {"B and B flat in C", 0, {{"H", 71, 0}, {"B", 70, 0}}, {{1, None}, {0, Flat}}},
        {"B flat and B in F", 255, {{"B", 70, 0}, {"H", 71, 0}}, {{0, Flat}, {1, None}}},
        {"B flat, then B, in F", 255, {{"B", 70, 0}, {"H", 71, 96}}, {{0, None}, {1, None}}},
        {"other octaves in F", 255, {{"B", 58, 0}, {"H", 71, 0}}, {{0, None}, {1, None}}},
    };
    for (const Case& c : cases) {
        test::StaffSong s;
        s.Key(0, c.keyValue);
        s.Bar(0, 96);
        std::vector<int32_t> rows;
        for (const Note& n : c.notes) {
            rows.push_back(s.Note(n.tick, 96, n.key));
            // The name is set by hand, after the row exists and before PlaceNotes reads it.
            s.Spelled(rows.back()).NoteName = n.name;
        }
        s.Close();
        PlaceNotes(s.song, s.table);
        std::vector<Drawn> drawn;
        for (int32_t r : rows)
            drawn.push_back({s.Spelled(r).NaturalCount, s.Spelled(r).Accidental});
        EXPECT_EQ(drawn, c.drawn) << c.what;
    }
}

// A held note keeps the name of its first piece: an F tied on where the chord would call it E
// sharp stays an F, and so does a piece tied on from it; a note of another channel struck where
// the tie ends is named by its own chord.
TEST(PlaceNoteTest, ATiedNoteIsWrittenWithOneName) {
    test::StaffSong s;
    s.Bar(0, 96);
    const int32_t f = s.Note(0, 96, 65);
    const int32_t on = s.Note(96, 96, 65);
    const int32_t other = s.Add({2, 1, 96, 96, 100, 65, 0});
    const int32_t further = s.Note(192, 96, 65);
    // The flag sits on the piece that is tied onward, so the first two carry it and the last does
    // not. The name F must pass through two ties to reach the piece at tick 192.
    s.table.RoundedEvents[size_t(f)].Legato = 1;
    s.table.RoundedEvents[size_t(on)].Legato = 1;
    s.Spelled(f).NoteName = "F";
    // The other channel's note has the same key and tick as the second piece, so only its channel
    // shows that it does not continue the tie.
    for (int32_t r : {on, further, other}) s.Spelled(r).NoteName = "Eis";
    s.Close();
    PlaceNotes(s.song, s.table);
    for (int32_t r : {f, on, further}) {
        EXPECT_EQ(s.Spelled(r).StaffStep, 3) << r; // F
        EXPECT_EQ(s.Spelled(r).Accidental, Accidental::None) << r;
    }
    EXPECT_EQ(s.Spelled(other).StaffStep, 2); // E
    EXPECT_EQ(s.Spelled(other).Accidental, Accidental::Sharp);
}

TEST(PlaceNoteTest, AccidentalsFollowSignatureAndBar) {
    using enum Accidental;
    struct Case {
        const char* what;
        int key;
        std::vector<Written> notes;
        std::vector<Drawn> drawn;
    };
    // Memory is kept by staff and octave: F on staff 1, on staff 2 and an octave higher each need
    // their own natural in G major. A repeated double flat is not shown again, but a repeated
    // double sharp is. Staff 101 is not remembered, so its second F is again measured against the
    // signature. The unknown name counts as C, which the two sharps of key 2 raise, hence the
    // natural.
    const std::vector<Case> cases = {
        {"natural after F sharp in G major",
         1,
         {{"F", 65}, {"F", 65}, {"Fis", 66}},
         {{1, None}, {0, None}, {0, Sharp}}},
        {"double flat twice", 0, {{"Heses", 69}, {"Heses", 69}}, {{0, DoubleFlat}, {0, None}}},
        {"double sharp twice",
         0,
         {{"Fisis", 67}, {"Fisis", 67}},
         {{0, DoubleSharp}, {0, DoubleSharp}}},
        {"sharp after double sharp",
         0,
         {{"Fisis", 67}, {"Fis", 66}},
         {{0, DoubleSharp}, {1, Sharp}}},
        {"natural after sharp",
         0,
         {{"Fis", 66}, {"F", 65}, {"F", 65}},
         {{0, Sharp}, {1, None}, {0, None}}},
        {"flat after natural in F major", 8, {{"H", 71}, {"B", 70}}, {{1, None}, {0, Flat}}},
        {"flat in F major", 8, {{"B", 70}}, {{0, None}}},
        {"double flat then flat on E flat",
         9,
         {{"Eses", 62}, {"Es", 63}},
         {{0, DoubleFlat}, {1, Flat}}},
        {"flats on neighbouring steps", 0, {{"Fes", 64}, {"Es", 63}}, {{0, Flat}, {0, Flat}}},
        {"other staves and octaves",
         1,
         {{"F", 65}, {"F", 65, 2}, {"F", 77}},
         {{1, None}, {1, None}, {1, None}}},
        {"bar emptied", 1, {{"F", 65}, {"", 0}, {"F", 65}}, {{1, None}, {1, None}}},
        {"staff beyond the memory", 1, {{"F", 65, 101}, {"F", 65, 101}}, {{1, None}, {1, None}}},
        {"unknown name is a C", 2, {{"Q", 60}}, {{1, None}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PlaceInBar(c.key, c.notes), c.drawn);
    }
}

// Every pair of alteration in force (set by a D written before in the bar) and written
// alteration, on the step D, which has all five names.
TEST(PlaceNoteTest, NaturalsAndGlyphForEveryAlterationInForce) {
    using enum Accidental;
    const char* const names[5] = {"Deses", "Des", "D", "Dis", "Disis"}; // -2..+2
    const int32_t keys[5] = {60, 61, 62, 63, 64};
    struct Case {
        int inForce;            // -2..+2; 0: nothing written before, key of C
        std::vector<Drawn> row; // for written -2..+2
    };
    // Naturals appear when the old alteration must be taken back, not when it is only extended:
    // from +1 to -1 gives {1, Flat}, while from -1 to -2 gives {0, DoubleFlat}. Going from +2 to 0
    // takes two naturals, and from +2 to +1 one natural and a sharp.
    const std::vector<Case> cases = {
        {0, {{0, DoubleFlat}, {0, Flat}, {0, None}, {0, Sharp}, {0, DoubleSharp}}},
        {+1, {{1, DoubleFlat}, {1, Flat}, {1, None}, {0, None}, {0, DoubleSharp}}},
        {+2, {{2, DoubleFlat}, {2, Flat}, {2, None}, {1, Sharp}, {0, DoubleSharp}}},
        {-1, {{0, DoubleFlat}, {0, None}, {1, None}, {1, Sharp}, {1, DoubleSharp}}},
        {-2, {{0, None}, {1, Flat}, {2, None}, {2, Sharp}, {2, DoubleSharp}}},
    };
    for (const Case& c : cases)
        for (int b = -2; b <= 2; ++b) {
            SCOPED_TRACE(std::to_string(c.inForce) + " then " + std::to_string(b));
            std::vector<Written> notes;
            // The first note only puts its alteration in force; the last one drawn is compared.
            // Adding 2 turns -2..+2 into the index 0..4.
            if (c.inForce != 0) notes.push_back({names[c.inForce + 2], keys[c.inForce + 2]});
            notes.push_back({names[b + 2], keys[b + 2]});
            EXPECT_EQ(PlaceInBar(0, notes).back(), c.row[static_cast<size_t>(b + 2)]);
        }
}

TEST(PlaceNoteTest, OctaveOfTheWrittenNote) {
    struct Case {
        std::string name;
        int32_t key;
        int step, octave;
    };
    // The octave belongs to the written step, not the sounding key: Ces at 119 is written as the C
    // at 120, so 120 / 12 = 10, and His at 12 as the H at 11, so octave 0. Below zero the division
    // drops toward zero: His at -1 gives -2 / 12 = 0, and C at -13 gives -1, which the unsigned
    // byte holds as 255.
    const std::vector<Case> cases = {
        {"C", 60, 0, 5},   {"Ces", 119, 0, 10}, {"Ces", 120, 0, 10}, {"Ces", 59, 0, 5},
        {"His", 0, 6, 0},  {"His", 12, 6, 0},   {"H", 11, 6, 0},     {"C", -13, 0, 255},
        {"His", -1, 6, 0}, {"C", 300, 0, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " " + std::to_string(c.key));
        RoundedTable table;
        table.RoundedEvents.assign(3, EventRow{});
        table.AXREs.assign(3, AXRE{});
        table.RoundedEvents[1] = {1, 1, 0, 120, 100, c.key, 0};
        BarMemory memory;
        PlaceNote(table, 1, c.name, 0, memory);
        EXPECT_EQ(table.AXREs[1].StaffStep, c.step);
        EXPECT_EQ(table.AXREs[1].StaffOctave, c.octave);
    }
}

// ---- Note heads and bar spacing ----

struct HeadsFixture {
    Song song;
    RoundedTable table;

    // The blank row 0 goes into both arrays, so the first row added gets number 1. At 480 ticks a
    // quarter, 240 is an eighth.
    HeadsFixture() {
        song.TicksPerQuarter = 480;
        table.RoundedEvents.assign(1, EventRow{});
        table.AXREs.assign(1, AXRE{});
    }
    // The row's Duration is the bar's spacing, the number the narrowing tests watch. LastBar is an
    // index into BarRows, not a row number.
    int32_t AddBar(int32_t duration) {
        const int32_t r = Add({kOtherRow, 0, 0, duration, 0, kBarRow, 0});
        table.BarRows.push_back(r);
        table.LastBar = static_cast<int32_t>(table.BarRows.size()) - 1;
        return r;
    }
    // Step and octave are given directly and need not agree with the key. IsNote starts at 1; a
    // displaced head is recognised by its turning 0.
    int32_t AddNote(int32_t key, int step, int octave, int32_t start = 0, int32_t staff = 1,
                    int32_t duration = 480) {
        const int32_t r = Add({1, staff, start, duration, 100, key, 0});
        AXRE& ax = table.AXREs[static_cast<size_t>(r)];
        ax.IsNote = 1;
        ax.StaffStep = static_cast<uint8_t>(step);
        ax.StaffOctave = static_cast<uint8_t>(octave);
        return r;
    }
    // Both arrays grow together so that one index serves both. Rows must be added before Close,
    // which puts a blank row at the end.
    int32_t Add(const EventRow& e) {
        table.RoundedEvents.push_back(e);
        table.AXREs.emplace_back();
        return static_cast<int32_t>(table.RoundedEvents.size()) - 1;
    }
    const AXRE& Ax(int32_t r) const { return table.AXREs[static_cast<size_t>(r)]; }
    int32_t BarDuration(int32_t r) const { return table.Row(r).Duration; }
    // Rows are complete: EventCount and the row arrays as rounding leaves them.
    void Close() {
        // The count is taken before the closing row is added: with three events the table holds
        // four rows, EventCount is 3, and the arrays end at five. A second call would count the
        // closing row as an event.
        song.EventCount = static_cast<int32_t>(table.RoundedEvents.size()) - 1;
        table.RoundedEvents.emplace_back();
        table.AXREs.emplace_back();
        table.ChordGroups.resize(table.RoundedEvents.size());
    }
    // Closes the table itself, so a test that fills ChordGroups must call Close and
    // AdjustNoteHeads separately instead.
    void Adjust() {
        Close();
        AdjustNoteHeads(song, table);
    }
};

TEST(AdjustNoteHeadsTest, SecondsDisplaceOneHead) {
    struct Note {
        int32_t key;
        int step, octave;
        int32_t start = 0, staff = 1;
    };
    struct Case {
        const char* what;
        std::vector<Note> notes;
        bool chord, stemUp;
        std::vector<int> isNote;
    };
    // Outside a chord the lower note of a second gives way. In C, D, E both outer notes are
    // displaced and D stays, since C is settled by its first partner. H and the C above it are
    // neighbours in sound, but their octave numbers differ, so both keep their heads.
    const std::vector<Case> cases = {
        {"plain second", {{60, 0, 5}, {62, 1, 5}}, false, false, {0, 1}},
        {"stem up keeps the top note", {{60, 0, 5}, {62, 1, 5}}, true, true, {0, 1}},
        {"stem down keeps the bottom note", {{60, 0, 5}, {62, 1, 5}}, true, false, {1, 0}},
        {"first partner decides", {{60, 0, 5}, {62, 1, 5}, {64, 2, 5}}, false, false, {0, 1, 0}},
        {"a third", {{60, 0, 5}, {64, 2, 5}}, false, false, {1, 1}},
        {"later start", {{60, 0, 5}, {62, 1, 5, 240}}, false, false, {1, 1}},
        {"other staff", {{60, 0, 5}, {62, 1, 5, 0, 2}}, false, false, {1, 1}},
        {"other octave", {{60, 0, 5}, {74, 1, 6}}, false, false, {1, 1}},
        {"H and C across octaves", {{71, 6, 5}, {72, 0, 6}}, false, false, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeadsFixture f;
        f.AddBar(240);
        std::vector<int32_t> rows;
        for (const Note& n : c.notes)
            rows.push_back(f.AddNote(n.key, n.step, n.octave, n.start, n.staff));
        // A second bar with a later note keeps the bar under test from being the last one.
        f.AddBar(240);
        f.AddNote(60, 0, 5, 960);
        // ChordGroups gets its entries here, so the chord data can only be filled in afterwards.
        f.Close();
        for (int32_t r : rows) {
            ChordGroup& g = f.table.ChordGroups[static_cast<size_t>(r)];
            g.IsChord = c.chord;
            g.StemUp = c.stemUp;
            // High and low keys are taken from the ends of the list, so chord cases must list
            // their notes from low to high.
            g.HighKey = c.notes.back().key;
            g.LowKey = c.notes.front().key;
        }
        AdjustNoteHeads(f.song, f.table);
        std::vector<int> isNote;
        for (int32_t r : rows) isNote.push_back(f.Ax(r).IsNote);
        EXPECT_EQ(isNote, c.isNote);
    }
}

TEST(AdjustNoteHeadsTest, BarsNarrowForLongNotesAndForAccidentalsWithNaturals) {
    struct Case {
        const char* what;
        int32_t barDuration;
        int32_t meterDen; // 0: no meter row
        std::vector<int32_t> notes;
        bool accidentalWithNatural;
        int32_t expected;
    };
    // A bar narrows when no note is shorter than the meter's beat: in 6/8 the beat is 480 * 4 / 8
    // = 240, so eighths suffice, while in 4/4 one eighth keeps the bar at 240. A natural together
    // with an accidental narrows it even with short notes, and a bar already at 120, or one
    // without notes, is left alone.
    const std::vector<Case> cases = {
        {"quarters in 4/4", 240, 0, {480, 480}, false, 120},
        {"an eighth in 4/4", 240, 0, {240, 480}, false, 240},
        {"eighths in 6/8", 240, 8, {240}, false, 120},
        {"unknown denominator keeps the quarter", 240, 3, {240}, false, 240},
        {"already narrow", 120, 0, {480}, false, 120},
        {"no notes", 240, 0, {}, false, 240},
        {"natural and sharp", 240, 0, {240}, true, 120},
        {"natural and sharp, then quarters", 480, 0, {480}, true, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeadsFixture f;
        const int32_t bar = f.AddBar(c.barDuration);
        // A meter row carries its denominator in the duration field and its numerator in the next
        // one.
        if (c.meterDen != 0) f.Add({kOtherRow, 0, 0, c.meterDen, 6, kMeterRow, 0});
        int32_t start = 0;
        for (int32_t d : c.notes) {
            const int32_t r = f.AddNote(60 + start / 10, 0, 5, start, 1, d);
            if (c.accidentalWithNatural) {
                f.table.AXREs[static_cast<size_t>(r)].Accidental = Accidental::Sharp;
                f.table.AXREs[static_cast<size_t>(r)].NaturalCount = 1;
            }
            start += d;
        }
        const int32_t last = f.AddBar(480);
        f.AddNote(60, 0, 5, start, 1, 1920); // the last bar is never narrowed
        f.Adjust();
        EXPECT_EQ(f.BarDuration(bar), c.expected);
        EXPECT_EQ(f.BarDuration(last), 480);
    }
}

TEST(AdjustNoteHeadsTest, BrokenTablesStayInRange) {
    HeadsFixture f;
    f.AddNote(60, 0, 5);
    f.AddNote(62, 1, 5);
    // The table has rows 0 to 3, so 7, -3 and 1000 point outside it, and LastBar lies beyond the
    // four entries. The natural with a sharp on row 1 gives the narrowing a reason to act.
    f.table.BarRows = {0, 7, -3, 1000};
    f.table.LastBar = 9;
    f.table.AXREs[1].Accidental = Accidental::Sharp;
    f.table.AXREs[1].NaturalCount = 1;
    f.Adjust();
    f.table.ChordGroups.clear();
    // Called directly, because Adjust would close the table again and give ChordGroups its entries
    // back.
    AdjustNoteHeads(f.song, f.table);
    // Row 0 was listed as a bar, and it must still be blank after both runs.
    EXPECT_EQ(f.table.Row(0), EventRow{});
}

} // namespace
} // namespace korvel
