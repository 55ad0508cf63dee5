#include "staff/StaffFixture.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

using test::OpTexts;
using test::StaffSong;

// The bar's content starts at 41 on a treble staff at 80, key C, columns of `columnTicks`.
NotePlace Place(int64_t columnTicks, int32_t barColumns = 4) {
    // Columns are 18 pixels wide and a note stands 9 into its column, so column 0 gives x = 41 + 9
    // = 50 and column 1 gives 68. A row's column is its distance from the bar's start divided by
    // ColumnTicks, which is why the same note lengths spread differently from case to case.
    NotePlace at;
    at.D = 41;
    at.ColumnTicks = columnTicks;
    at.BarColumns = barColumns;
    at.RowY = 80;
    return at;
}

// A fresh page for each call keeps the result to the operations of this one row. The rows are
// taken here, so chord, beam and spelling data must be set before the call.
std::vector<std::string> Drawn(StaffSong& s, int32_t row, const NotePlace& at) {
    PageImage page;
    StaffCanvas canvas(page);
    const TableRows rows = s.Rows();
    DrawNote(canvas, rows, at, row);
    return OpTexts(page);
}

TEST(DrawNotes, GlyphByValueChordAndBeam) {
    struct Case {
        int32_t key, ticks;
        bool bass, beamed, shared, chord, stemUp;
        int32_t high, low;
        bool leaderBeamed;
        const char* expected;
    };
    // In these quarters c has its stem up, e has it down and Q is a bare head. A single note goes
    // by its key: on the treble staff 70 is still up and 71 down, on the bass staff 49 and 50.
    // Chords and shared staves go by StemUp instead. In a chord just the outer note in the stem's
    // direction carries it, the highest for up and the lowest for down. A beamed note, or a chord
    // whose leader is beamed, gets bare heads. 30 ticks give p whatever the key.
    const Case cases[] = {
        {70, 96, false, false, false, false, false, 0, 0, false, "c"},
        {71, 96, false, false, false, false, false, 0, 0, false, "e"},
        {49, 96, true, false, false, false, false, 0, 0, false, "c"},
        {50, 96, true, false, false, false, false, 0, 0, false, "e"},
        {67, 96, false, false, false, true, true, 67, 60, false, "c"},
        {60, 96, false, false, false, true, true, 67, 60, false, "Q"},
        {60, 96, false, false, false, true, false, 67, 60, false, "e"},
        {67, 96, false, false, false, true, false, 67, 60, false, "Q"},
        {64, 192, false, false, false, true, true, 67, 60, false, "W"},
        {64, 144, false, false, false, true, true, 67, 60, false, "Q ."},
        {80, 96, false, false, true, false, true, 80, 80, false, "c"},
        {50, 96, false, false, true, false, false, 50, 50, false, "e"},
        {67, 48, false, true, false, false, true, 67, 67, false, "Q"},
        {67, 72, false, true, false, false, true, 67, 67, false, "Q"},
        {64, 48, false, false, false, true, true, 67, 60, true, "Q"},
        {80, 384, false, false, false, false, false, 80, 80, false, "z"},
        {60, 30, false, false, false, false, false, 60, 60, false, "p"},
        {80, 30, false, false, false, false, false, 80, 80, false, "p"},
    };
    for (const Case& c : cases) {
        StaffSong s;
        const int32_t leader = s.Note(0, c.ticks, c.high);
        s.Beam(leader).Beamed = c.leaderBeamed;
        const int32_t n = s.Note(0, c.ticks, c.key);
        ChordGroup& g = s.Group(n);
        g.SharedStaff = c.shared;
        g.IsChord = c.chord;
        g.StemUp = c.stemUp;
        g.HighKey = c.high;
        g.LowKey = c.low;
        // A chord note points to the row that holds the beam state for the whole chord; a single
        // note is its own leader.
        g.Leader = c.chord ? leader : n;
        s.Beam(n).Beamed = c.beamed;
        EXPECT_EQ(NoteGlyph(s.Rows(), n, c.bass), c.expected) << c.key << " " << c.ticks;
    }
}

// The glyphs follow a value's type and dots; a triplet is drawn as its type.
TEST(DrawNotes, GlyphsOfEachValue) {
    struct Case {
        int64_t units;
        const char *up, *rest;
    };
    const Case cases[] = {
        {3, "m", "M"},      {6, "n", "N"},  {9, "n .", "N ."},   {12, "b", "B"},
        {18, "b .", "B ."}, {24, "v", "V"}, {36, "v .", "V ."},  {48, "c", "C"},
        {72, "c .", "C ."}, {96, "x", "X"}, {144, "x .", "X ."}, {192, "z", "Z"},
        {16, "v", "V"},     {32, "c", "C"},
    };
    for (const Case& c : cases) {
        const ValueGlyphs* glyphs = GlyphsOfValue(WrittenDuration::OfUnits(c.units));
        ASSERT_NE(glyphs, nullptr) << c.units;
        EXPECT_STREQ(glyphs->Up, c.up) << c.units;
        EXPECT_STREQ(glyphs->Rest, c.rest) << c.units;
    }
    EXPECT_EQ(GlyphsOfValue(WrittenDuration::OfUnits(15)), nullptr);
}

TEST(DrawNotes, LedgerLines) {
    struct Case {
        int32_t key;
        int step, octave;
        bool bass;
        std::vector<int> ys;
    };
    // clang-format off
    const Case cases[] = {
        {60, 0, 5, false, {90}},
        {57, 5, 4, false, {90, 97}},
        {62, 1, 5, false, {}},
        {79, 4, 6, false, {}},
        {81, 5, 6, false, {50}},
        {84, 0, 7, false, {50, 43}},
        {40, 2, 3, true, {90}},
        {43, 4, 3, true, {}},
        {60, 0, 5, true, {50}},
        {57, 5, 4, true, {}},
        {36, 0, 3, true, {90, 97}},
    };
    // clang-format on
    for (const Case& c : cases) {
        PageImage page;
        StaffCanvas canvas(page);
        // Ledger lines start 2 left of the head, hence x 48 for a note at 50. They begin at 90
        // below the staff and at 50 above it, each about 6.7 further out: key 57 on the treble
        // staff needs 90 and 97, while on the bass staff it needs none.
        DrawLedgerLines(canvas, 50, 80, NoteY(80, c.step, c.octave, c.bass), c.key, c.bass);
        std::vector<std::string> expected;
        for (int y : c.ys) expected.push_back("text 48 " + std::to_string(y) + " Korvel 20 1 q");
        EXPECT_EQ(OpTexts(page), expected) << c.key << (c.bass ? " bass" : "");
    }
}

// Cell tops given directly: 6.7 x 5 - 1 = 32.5 rounds to 32, so a top at 122 still gets
// the sixth line below the staff; above it, 6.7 x 5 = 33.5 rounds to 34.
TEST(DrawNotes, LedgerLinesRoundHalvesToEven) {
    struct Case {
        int32_t key;
        int64_t y;
        std::vector<int> ys;
    };
    // One pixel decides the sixth line: a top at 122 gets it and 121 does not, and above the staff
    // 17 gets it and 18 does not. The sixth line itself lies 34 from the first, at 90 + 34 = 124
    // or 50 - 34 = 16.
    const Case cases[] = {
        {40, 122, {90, 97, 103, 110, 117, 124}},
        {40, 121, {90, 97, 103, 110, 117}},
        {96, 17, {50, 43, 37, 30, 23, 16}},
        {96, 18, {50, 43, 37, 30, 23}},
    };
    for (const Case& c : cases) {
        PageImage page;
        StaffCanvas canvas(page);
        DrawLedgerLines(canvas, 50, 80, c.y, c.key, false);
        std::vector<std::string> expected;
        for (int y : c.ys) expected.push_back("text 48 " + std::to_string(y) + " Korvel 20 1 q");
        EXPECT_EQ(OpTexts(page), expected) << c.key << " " << c.y;
    }
}

// Keys 60, 64 and 67 as one quarter chord.
TEST(DrawNotes, ChordLinesJoinTheHeadsToTheStem) {
    for (const bool up : {true, false}) {
        StaffSong s;
        const int32_t rows[3] = {s.Note(0, 96, 60), s.Note(0, 96, 64), s.Note(0, 96, 67)};
        for (int32_t n : rows) {
            ChordGroup& g = s.Group(n);
            g.IsChord = 1;
            g.StemUp = up;
            g.HighKey = 67;
            g.LowKey = 60;
            g.Leader = rows[0];
        }
        // Each stem line starts at its own head, 34 below the text's y (90 gives 124), and all run
        // to one common end. With stems up they stand at 58, right of the heads, and end at 108 by
        // the top note, whose glyph already has the stem, so that note adds no line. With stems
        // down they stand at 50 and end at 126, and all three notes draw one. The ledger line
        // under key 60 comes last.
        const std::vector<std::vector<std::string>> expected =
            up ? std::vector<std::vector<std::string>>{
                     {"text 50 90 Korvel 20 1 Q", "line 58 124 58 108 1", "text 48 90 Korvel 20 1 q"},
                     {"text 50 83 Korvel 20 1 Q", "line 58 117 58 108 1"},
                     {"text 50 77 Korvel 20 1 c"},
                 }
               : std::vector<std::vector<std::string>>{
                     {"text 50 90 Korvel 20 1 e", "line 50 124 50 126 1", "text 48 90 Korvel 20 1 q"},
                     {"text 50 83 Korvel 20 1 Q", "line 50 117 50 126 1"},
                     {"text 50 77 Korvel 20 1 Q", "line 50 111 50 126 1"},
                 };
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Drawn(s, rows[i], Place(96)), expected[size_t(i)]) << up;
    }
}

// A quarter G at x0 = 50, y = 77.
TEST(DrawNotes, AccidentalsAndDisplacedHeads) {
    using enum Accidental;
    struct Case {
        Accidental accidental;
        uint8_t naturals;
        bool displaced, stemUp;
        std::vector<std::string> expected;
    };
    // Signs are placed from the head: a sharp or flat 6 to the left, a double sharp 7, a double
    // flat 12, and naturals 12, which leaves room for a sign between them and the head. A
    // displaced head moves 8 pixels, left with the stem down and right with it up. Signs follow it
    // to the left (42 - 6 = 36) but stay with the column when it moves right (50 - 6 = 44, not
    // 52).
    const Case cases[] = {
        {Sharp,
         1,
         false,
         false,
         {"text 50 77 Korvel 20 1 c", "text 38 83 Korvel 20 1 '", "text 44 84 Korvel 20 1 j"}},
        {DoubleSharp, 0, false, false, {"text 50 77 Korvel 20 1 c", "text 43 77 Korvel 20 1 k"}},
        {Flat, 0, false, false, {"text 50 77 Korvel 20 1 c", "text 44 78 Korvel 20 1 l"}},
        {DoubleFlat, 0, false, false, {"text 50 77 Korvel 20 1 c", "text 38 78 Korvel 20 1 ;"}},
        {None, 2, false, false, {"text 50 77 Korvel 20 1 c", "text 38 83 Korvel 20 1 ''"}},
        {Flat,
         1,
         true,
         false,
         {"text 42 77 Korvel 20 1 c", "text 30 83 Korvel 20 1 '", "text 36 78 Korvel 20 1 l"}},
        {Sharp, 0, true, true, {"text 58 77 Korvel 20 1 c", "text 44 84 Korvel 20 1 j"}},
    };
    for (const Case& c : cases) {
        StaffSong s;
        const int32_t n = s.Note(0, 96, 67);
        s.Spelled(n).Accidental = c.accidental;
        s.Spelled(n).NaturalCount = c.naturals;
        // A cleared IsNote is what marks the head as displaced.
        s.Spelled(n).IsNote = !c.displaced;
        s.Group(n).StemUp = c.stemUp;
        EXPECT_EQ(Drawn(s, n, Place(96)), c.expected)
            << int(c.accidental) << " " << int(c.naturals);
    }
}

TEST(DrawNotes, Ties) {
    struct Case {
        int32_t key, ticks;
        uint8_t tiePiece;
        int64_t columnTicks;
        std::vector<std::string> expected;
    };
    // A tie starts 5 right of the note's x, and its two control points lie at thirds of the width,
    // 10 pixels further out: from 55 to 149 they fall at 86 and 118. Inside the bar it ends at the
    // next piece's x, 50 + 2 x 18 = 86.
    const Case cases[] = {
        // over the bar line: 15 pixels past the closing line at 41 + 18 x 4 + 21 = 134
        {60,
         96,
         0,
         96,
         {"text 50 90 Korvel 20 1 c", "bezier 55 132 86 142 118 142 149 132 1",
          "text 48 90 Korvel 20 1 q"}},
        // to the next piece in the bar, two columns on
        {60,
         48,
         1,
         24,
         {"text 50 90 Korvel 20 1 v", "bezier 55 132 65 142 76 142 86 132 1",
          "text 48 90 Korvel 20 1 q"}},
        // a high note's tie arches above
        {72, 96, 0, 96, {"text 50 66 Korvel 20 1 e", "bezier 55 91 86 81 118 81 149 91 1"}},
    };
    for (const Case& c : cases) {
        StaffSong s;
        const int32_t n = s.Add({1, 1, 0, c.ticks, 100, c.key, 1});
        s.table.TiePiece[size_t(n)] = c.tiePiece;
        // Step 0 fits both keys because 60 and 72 are each a C; only the octave differs, 5 and 6.
        s.Spelled(n).StaffStep = 0;
        s.Spelled(n).StaffOctave = uint8_t(c.key / 12);
        s.Spelled(n).IsNote = 1;
        EXPECT_EQ(Drawn(s, n, Place(c.columnTicks)), c.expected) << c.key;
    }
}

TEST(DrawNotes, StemsAndBeams) {
    struct Case {
        const char* what;
        int32_t firstKey, firstTicks, secondKey, secondTicks;
        bool up;
        int64_t columnTicks;
        std::vector<std::string> expected;
    };
    // Beam levels lie 3 pixels apart, going from the stems' end toward the heads: 86 then 89 with
    // stems up, 126 then 123 with stems down. A level that only one note has becomes a short stub
    // pointing at the other note: from 59 right to 67 for the first, from 94 left to 86 for the
    // last. The second stem stands at 50 + 18 + 8 = 76 when it is one column on, and at 94 when it
    // is two.
    const Case cases[] = {
        {"sixteenth and eighth",
         67,
         24,
         67,
         48,
         true,
         24,
         {"text 50 77 Korvel 20 1 Q", "line 58 112 58 86 1", "line 59 86 76 86 2",
          "line 59 89 67 89 2", "line 59 86 76 86 2"}},
        {"eighth and a last sixteenth",
         67,
         48,
         67,
         24,
         true,
         24,
         {"text 50 77 Korvel 20 1 Q", "line 58 112 58 86 1", "line 59 86 94 86 2",
          "line 94 89 86 89 2", "line 59 86 94 86 2"}},
        {"sixty-fourth and sixteenth: no level 2",
         67,
         6,
         67,
         24,
         true,
         6,
         {"text 50 77 Korvel 20 1 Q", "line 58 112 58 86 1", "line 59 86 76 86 2",
          "line 59 95 67 95 2", "line 59 92 67 92 2"}},
        {"sixteenth and eighth, stems down",
         72,
         24,
         74,
         48,
         false,
         24,
         {"text 50 66 Korvel 20 1 Q", "line 50 101 50 126 1", "line 51 126 68 126 2",
          "line 51 123 58 123 2", "line 51 126 68 126 2"}},
        {"eighth and a last sixteenth, stems down",
         72,
         48,
         74,
         24,
         false,
         24,
         {"text 50 66 Korvel 20 1 Q", "line 50 101 50 126 1", "line 51 126 86 126 2",
          "line 86 123 77 123 2", "line 51 126 86 126 2"}},
        {"two eighths, stems down",
         72,
         48,
         74,
         48,
         false,
         48,
         {"text 50 66 Korvel 20 1 Q", "line 50 101 50 126 1", "line 51 126 68 126 2"}},
    };
    for (const Case& c : cases) {
        StaffSong s;
        const int32_t a = s.Note(0, c.firstTicks, c.firstKey);
        const int32_t b = s.Note(c.firstTicks, c.secondTicks, c.secondKey);
        for (int32_t n : {a, b}) {
            BeamLink& beam = s.Beam(n);
            beam.Beamed = 1;
            beam.StemUp = c.up;
            // Both rows carry the key range of the whole beam, not their own key.
            beam.HighKey = std::max(c.firstKey, c.secondKey);
            beam.LowKey = std::min(c.firstKey, c.secondKey);
        }
        // The links make a the first note and b the last. The first note draws the beam lines for
        // the pair, so the expected lists describe its drawing alone.
        s.Beam(a).NextRow = b;
        s.Beam(b).PrevRow = a;
        EXPECT_EQ(Drawn(s, a, Place(c.columnTicks)), c.expected) << c.what;
        // The last note of the beam draws its stem only.
        EXPECT_EQ(Drawn(s, b, Place(c.columnTicks)).size(), 2u) << c.what;
    }
}

TEST(DrawNotes, Rests) {
    StaffSong s;
    const int32_t quarter = s.Rest(0, 96);
    const int32_t odd = s.Rest(96, 30);
    PageImage page;
    StaffCanvas canvas(page);
    const TableRows rows = s.Rows();
    DrawRest(canvas, rows, Place(96), quarter);
    DrawRest(canvas, rows, Place(96), odd);
    // The second rest starts one column on, at 50 + 18 = 68. Its 30 ticks give p, as they do for a
    // note.
    EXPECT_EQ(OpTexts(page),
              (std::vector<std::string>{"text 50 75 Korvel 20 1 C", "text 68 75 Korvel 20 1 p"}));
}

TEST(DrawNotes, KeySignaturesAndChanges) {
    struct Case {
        int newKey, oldKey; // oldKey -1: a signature at the start of a system
        bool bass;
        std::vector<std::string> expected;
    };
    // Keys 1 to 3 here stand for that many sharps, 9 and 10 for two and three flats, and 0 for
    // none. Signs stand 7 pixels apart, and the bass staff sets them 7 lower. A change to 0
    // cancels each old sign with a natural at the same x, 5 below a flat's place or 1 above a
    // sharp's. A change from sharps to flats draws the flats alone.
    const Case cases[] = {
        {2, -1, false, {"text 41 63 Korvel 20 1 j", "text 48 73 Korvel 20 1 j"}},
        {10,
         -1,
         false,
         {"text 41 71 Korvel 20 1 l", "text 48 61 Korvel 20 1 l", "text 55 75 Korvel 20 1 l"}},
        {1, -1, true, {"text 41 70 Korvel 20 1 j"}},
        {0, -1, false, {}},
        {0,
         10,
         false,
         {"text 41 76 Korvel 20 1 '", "text 48 66 Korvel 20 1 '", "text 55 80 Korvel 20 1 '"}},
        {0,
         3,
         false,
         {"text 41 62 Korvel 20 1 '", "text 48 72 Korvel 20 1 '", "text 55 58 Korvel 20 1 '"}},
        {0, 0, false, {}},
        {9, 3, false, {"text 41 71 Korvel 20 1 l", "text 48 61 Korvel 20 1 l"}},
    };
    for (const Case& c : cases) {
        PageImage page;
        StaffCanvas canvas(page);
        if (c.oldKey < 0)
            DrawKeySignature(canvas, c.newKey, 41, 80, c.bass);
        else
            DrawKeyChange(canvas, c.newKey, c.oldKey, 41, 80, c.bass);
        EXPECT_EQ(OpTexts(page), c.expected) << c.newKey << " after " << c.oldKey;
    }
}

} // namespace
} // namespace korvel
