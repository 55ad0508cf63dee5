/*
 * Turns one table row at a time into music-font glyphs, lines and curves on a StaffCanvas, and
 * draws key signatures and key changes the same way. DrawNote first gathers a row's facts into a
 * NoteFacts, then passes them to helpers for head, chord line, accidentals, tie, ledger lines, and
 * stem with beams. Vertical positions count from the top of the staff row and horizontal ones come
 * from the NotePlace, which the caller must have brought up to the current bar and key. NoteGlyph
 * and the line-drawing helpers depend on each other: where a stem is drawn as a line, the glyph is
 * normally a bare head.
 */
#include "staff/DrawNotes.h"

#include "analysis/Harmony.h"
#include "notation/ChordGroups.h"
#include "notation/Tuplets.h"

namespace korvel {

namespace {

constexpr int kMaxLedgerLines = 1000; // far beyond any octave a note can have
constexpr int kHeadCentre = 34;       // below the cell top, where chord lines start
constexpr int kHeadShift = 8;         // a displaced head beside the stem

int Bass(bool bass) {
    return bass ? 1 : 0;
}

// A lone note follows the mean-key rule of chords and beams.
bool LowOnStaff(int64_t key, bool bass) {
    // The key goes through TrebleKey first, so one test serves both clefs; true means stem up.
    return StemUpByMean(TrebleKey(key, bass));
}

// Round(3.35 step), Round(23.45 octave) and Round(6.7 i) of the decimal products.
int64_t StepHeight(int64_t step) {
    // Integer ratios keep the decimals out of floating point: step 2 gives 670/100, which rounds
    // to 7.
    return RoundRatio(335 * step, 100);
}
int64_t OctaveHeight(int64_t octave) {
    return RoundRatio(2345 * octave, 100);
}
int64_t LedgerDistance(int64_t i) {
    return RoundRatio(67 * i, 10);
}

WrittenDuration LengthOf(const TableRows& rows, int32_t row) {
    return ShownLength(rows, row);
}

} // namespace

int64_t NoteY(int64_t rowY, int step, int octave, bool bass) {
    // Step and octave are rounded separately, as in StemEndY, so heads and stem ends agree to the
    // pixel. Step 1 in octave 5 gives 3 + 117 = 120, while rounding the sum 120.6 would give 121.
    return rowY + kPitchOffset - StepHeight(step) - OctaveHeight(octave) -
           kBassStaffShiftY * Bass(bass);
}

int64_t StemEndY(int64_t rowY, int key, int64_t k) {
    // An index outside the key table falls back to row 0, so the lookup stays in bounds.
    const int safeKey = IsKeyIndex(key) ? key : 0;
    return rowY + kPitchOffset - StepHeight(kKeyStepTable[safeKey][PitchClassOf(k)]) -
           OctaveHeight(k / 12);
}

std::string NoteGlyph(const TableRows& rows, int32_t row, bool bass) {
    const int64_t key = rows.Row(row).Type;
    const ChordGroup& group = rows.Group(row);
    const bool beamed = rows.Beam(row).Beamed != 0;
    const bool shared = group.SharedStaff != 0;
    const bool chord = group.IsChord != 0;
    const bool stemUp = group.StemUp != 0;
    const bool alone = !beamed && !shared && !chord;
    const WrittenDuration length = LengthOf(rows, row);
    const ValueGlyphs* glyphs = GlyphsOfValue(length);

    // The tests below run in order and a later match overrides an earlier one, so their sequence
    // matters. A value without glyphs shows kNoSymbol unless the beam test at the end applies.
    std::string glyph = glyphs ? glyphs->Up : kNoSymbol;
    if ((alone && LowOnStaff(key, bass)) || length == kWholeNote || (!chord && shared && stemUp) ||
        (chord && stemUp && key == group.HighKey))
        glyph = glyphs ? glyphs->Up : kNoSymbol;
    if ((alone && !LowOnStaff(key, bass)) || (chord && !stemUp && key == group.LowKey) ||
        (!chord && !stemUp && shared))
        glyph = glyphs ? glyphs->Down : kNoSymbol;
    // Only the chord note at the stem's tip, highest for stem up and lowest for stem down, keeps a
    // full glyph; the others become bare heads. An empty Head string leaves the glyph chosen so
    // far.
    if (chord && ((stemUp && key < group.HighKey) || (!stemUp && key > group.LowKey)) && glyphs &&
        *glyphs->Head)
        glyph = glyphs->Head;
    // Beams replace flags, so this comes last. A chord note also takes the plain head when only
    // its group's leader is beamed.
    if (beamed || (chord && rows.Beam(group.Leader).Beamed)) glyph = kFilledHead;
    return glyph;
}

void DrawLedgerLines(StaffCanvas& canvas, int64_t x, int64_t rowY, int64_t y, int32_t key,
                     bool bass) {
    const int32_t split = bass ? 51 : 72;
    if (key < split) {
        // Each line is drawn once the cell top is no more than one pixel above it. Lines fall at
        // rowY + 10, 17, 23 and the limits are 9, 16, 22, so y = rowY + 10 gets exactly one.
        for (int i = 0; i < kMaxLedgerLines && y >= rowY + 10 + RoundRatio(67 * i - 10, 10); ++i)
            canvas.Text(x - 2, rowY + 10 + LedgerDistance(i), kLedger);
        return;
    }
    for (int i = 0; i < kMaxLedgerLines; ++i) {
        const int64_t yi = rowY - 30 - LedgerDistance(i);
        // The same one-pixel tolerance upwards: with y = rowY - 36 the lines at -30 and -37 are
        // drawn, and -43 ends the loop.
        if (yi + 1 < y) break;
        canvas.Text(x - 2, yi, kLedger);
    }
}

void DrawRest(StaffCanvas& canvas, const TableRows& rows, const NotePlace& at, int32_t row) {
    const ValueGlyphs* glyphs = GlyphsOfValue(LengthOf(rows, row));
    canvas.Text(at.ColumnX(rows.Row(row).Start), at.RowY - 5, glyphs ? glyphs->Rest : kNoSymbol);
}

namespace {

// Everything DrawNote works out once for a note row.
struct NoteFacts {
    const EventRow& Row;
    const ChordGroup& Group;
    const BeamLink& Beam;
    const AXRE& Spelled;
    WrittenDuration Length;
    int64_t X0;
    int64_t Y;
    int Shift;      // of a displaced head
    int SignsShift; // of the accidentals, when the head moved left
};

NoteFacts FactsOf(const TableRows& rows, const NotePlace& at, int32_t row) {
    const EventRow& r = rows.Row(row);
    const ChordGroup& group = rows.Group(row);
    const AXRE& spelled = rows.Axre(row);
    int shift = 0, signsShift = 0;
    // A displaced head goes right of an upward stem and left of a downward one. Only the left move
    // pushes the accidentals along, since they stand on that side. X0 itself stays unshifted, so
    // stems and chord lines still line up across the chord.
    if (!spelled.IsNote) {
        shift = group.StemUp ? kHeadShift : -kHeadShift;
        signsShift = group.StemUp ? 0 : kHeadShift;
    }
    return {r,
            group,
            rows.Beam(row),
            spelled,
            LengthOf(rows, row),
            at.ColumnX(r.Start),
            NoteY(at.RowY, spelled.StaffStep, spelled.StaffOctave, at.Bass),
            shift,
            signsShift};
}

// Joins a chord note's head to the glyph at the stem's tip. Beamed notes are left to
// DrawStemAndBeams. With stem up, the highest note needs no line, and a length without a
// ChordLineOffset gets none.
void DrawChordLine(StaffCanvas& canvas, const NotePlace& at, const NoteFacts& n) {
    if (n.Beam.Beamed || !n.Group.IsChord) return;
    const int64_t bass = kBassStaffShiftY * Bass(at.Bass);
    if (n.Group.StemUp) {
        const std::optional<int> e = ChordLineOffset(n.Length);
        if (n.Row.Type < n.Group.HighKey && e)
            canvas.Line(n.X0 + *e, n.Y + kHeadCentre, n.X0 + *e,
                        StemEndY(at.RowY, at.Key, n.Group.HighKey) - bass + 31);
        return;
    }
    canvas.Line(n.X0, n.Y + kHeadCentre, n.X0,
                StemEndY(at.RowY, at.Key, n.Group.LowKey) - bass + 36);
}

void DrawAccidentals(StaffCanvas& canvas, const NoteFacts& n) {
    const Accidental accidental = n.Spelled.Accidental;
    // When naturals and another accidental appear together, the naturals move 6 further left: one
    // natural before a sharp stands at x0 - 12, the sharp at x0 - 6.
    const int g = accidental != Accidental::None && n.Spelled.NaturalCount > 0 ? 6 : 0;
    const int64_t x0 = n.X0 - n.SignsShift;
    if (n.Spelled.NaturalCount == 1) canvas.Text(x0 - 6 - g, n.Y + 6, kNatural);
    if (n.Spelled.NaturalCount == 2) canvas.Text(x0 - 12 - g, n.Y + 6, kDoubleNatural);
    switch (accidental) {
    case Accidental::Sharp:
        canvas.Text(x0 - 6, n.Y + 7, kSharp);
        break;
    case Accidental::DoubleSharp:
        canvas.Text(x0 - 7, n.Y, kDoubleSharp);
        break;
    case Accidental::Flat:
        canvas.Text(x0 - 6, n.Y + 1, kFlat);
        break;
    case Accidental::DoubleFlat:
        canvas.Text(x0 - 12, n.Y + 1, kDoubleFlat);
        break;
    default:
        break;
    }
}

void DrawTie(StaffCanvas& canvas, const TableRows& rows, const NotePlace& at, int32_t row,
             const NoteFacts& n) {
    if (n.Row.Legato != 1) return;
    const int64_t x0 = n.X0 + 5;
    // A TiePiece of 1 ends the curve at the column where the note stops; other values carry it
    // past the bar's last column, towards the following bar.
    const int64_t xE = rows.TiePiece(row) == 1
                           ? at.ColumnX(int64_t{n.Row.Start} + n.Row.Duration)
                           : at.D + int64_t{kColumnWidth} * (int64_t{at.BarColumns} + 2);
    // The side follows this note's own pitch, not the stem of its chord or beam: low notes curve
    // below, high ones above.
    const bool below = LowOnStaff(n.Row.Type, at.Bass);
    const int64_t y0 = below ? n.Y + 42 : n.Y + 25;
    const int64_t bend = below ? 10 : -10;
    const int64_t r = RoundRatio(xE - x0, 3);
    canvas.Bezier(x0, y0, x0 + r, y0 + bend, xE - r, y0 + bend, xE, y0);
}

// The beams a beamed note draws towards the next note of its beam.
class BeamDrawer {
  public:
    BeamDrawer(StaffCanvas& canvas, bool up, int64_t x0, int64_t xN, int64_t y1)
        : canvas_(canvas), up_(up), x0_(x0), xN_(xN), y1_(y1) {}

    void Full(int level) { Beam(level, up_ ? x0_ + 9 : x0_ + 1, up_ ? xN_ + 8 : xN_); }
    void RightStub(int level) { Beam(level, up_ ? x0_ + 9 : x0_ + 1, up_ ? x0_ + 17 : x0_ + 8); }
    void LeftStubOfNext(int level) { Beam(level, up_ ? xN_ + 8 : xN_, up_ ? xN_ : xN_ - 9); }

  private:
    void Beam(int level, int64_t from, int64_t to) {
        // Level 1 lies at the stem ends and further levels step 3 pixels back towards the heads,
        // so the direction flips with the stem.
        const int64_t y = up_ ? y1_ + 3 * (level - 1) : y1_ - 3 * (level - 1);
        canvas_.Line(from, y, to, y, 2);
    }
    StaffCanvas& canvas_;
    bool up_;
    int64_t x0_, xN_, y1_;
};

// o, x, xx, pv: beam counts of this note, the next, the one after it and the previous.
void DrawBeamLevels(BeamDrawer& beams, int o, int x, int xx, int pv) {
    beams.Full(1);
    if (x == o)
        for (int level = 2; level <= o; ++level) beams.Full(level);
    if (x < o) {
        // A previous note with the same count has already drawn this level up to here, so no stub
        // is needed.
        if (pv != o) beams.RightStub(o);
        const int m = o - 1;
        if (x < m && pv != m) beams.RightStub(m);
        if (x == m && m > 0) beams.Full(m);
    }
    if (x > o) {
        // If the note after next has the same count, the next note will draw this level in full
        // itself.
        if (xx != x) beams.LeftStubOfNext(x);
        const int m = x - 1;
        if (o < m && xx != m) beams.LeftStubOfNext(m);
        if (o == m && o > 0) beams.Full(o);
    }
}

void DrawStemAndBeams(StaffCanvas& canvas, const TableRows& rows, const NotePlace& at,
                      const NoteFacts& n) {
    if (!n.Beam.Beamed) return;
    const bool up = n.Beam.StemUp != 0;
    const int64_t bass = kBassStaffShiftY * Bass(at.Bass);
    // The end comes from the beam's extreme key, not this note's, which keeps the beam level. The
    // offsets leave 26 pixels above the highest head or 25 below the lowest, measured from where
    // the stem starts.
    const int64_t y1 = up ? StemEndY(at.RowY, at.Key, n.Beam.HighKey) - bass + 9
                          : StemEndY(at.RowY, at.Key, n.Beam.LowKey) - bass + 60;
    const int64_t stemX = up ? n.X0 + 8 : n.X0;
    canvas.Line(stemX, n.Y + 35, stemX, y1);

    const int32_t next = n.Beam.NextRow;
    // Row 0 means no neighbour. The last note of a beam stops here with just its stem.
    if (next == 0 || !rows.InTable(next)) return;
    const int32_t afterNext = rows.Beam(next).NextRow;
    const int32_t prev = n.Beam.PrevRow;
    const int xx =
        afterNext != 0 && rows.InTable(afterNext) ? BeamCount(LengthOf(rows, afterNext)) : 0;
    const int pv = prev != 0 && rows.InTable(prev) ? BeamCount(LengthOf(rows, prev)) : 0;
    BeamDrawer beams(canvas, up, n.X0, at.ColumnX(rows.Row(next).Start), y1);
    DrawBeamLevels(beams, BeamCount(n.Length), BeamCount(LengthOf(rows, next)), xx, pv);
}

} // namespace

void DrawNote(StaffCanvas& canvas, const TableRows& rows, const NotePlace& at, int32_t row) {
    const NoteFacts n = FactsOf(rows, at, row);
    canvas.Text(n.X0 + n.Shift, n.Y, NoteGlyph(rows, row, at.Bass));
    DrawChordLine(canvas, at, n);
    DrawAccidentals(canvas, n);
    DrawTie(canvas, rows, at, row, n);
    DrawLedgerLines(canvas, n.X0 + n.Shift, at.RowY, n.Y, n.Row.Type, at.Bass);
    DrawStemAndBeams(canvas, rows, at, n);
}

namespace {

void DrawSigns(StaffCanvas& canvas, const KeySignOffsets& offsets, int count, const char* sign,
               int64_t x, int64_t rowY, bool bass) {
    // The offsets serve both clefs; a bass staff has the whole signature 7 pixels lower.
    const int64_t yK = rowY + 7 * Bass(bass);
    for (int i = 0; i < count && i < kMaxKeySigns; ++i)
        canvas.Text(x + kKeySignStep * i, yK + offsets[size_t(i)], sign);
}

} // namespace

void DrawKeySignature(StaffCanvas& canvas, int key, int64_t x, int64_t rowY, bool bass) {
    const int m = AccidentalsOfKey(key);
    if (IsSharpKey(key)) DrawSigns(canvas, kSharpOffsets, m, kSharp, x, rowY, bass);
    if (IsFlatKey(key)) DrawSigns(canvas, kFlatOffsets, m, kFlat, x, rowY, bass);
}

void DrawKeyChange(StaffCanvas& canvas, int newKey, int oldKey, int64_t x, int64_t rowY,
                   bool bass) {
    // Naturals appear only on a change to key 0; any other new key is drawn without cancelling the
    // old signs.
    if (newKey != 0) return DrawKeySignature(canvas, newKey, x, rowY, bass);
    const int m = AccidentalsOfKey(oldKey);
    if (IsSharpKey(oldKey)) DrawSigns(canvas, kNaturalsAfterSharps, m, kNatural, x, rowY, bass);
    if (IsFlatKey(oldKey)) DrawSigns(canvas, kNaturalsAfterFlats, m, kNatural, x, rowY, bass);
}

} // namespace korvel
