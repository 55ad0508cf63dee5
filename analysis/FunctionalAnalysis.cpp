/*
 * Gives each labelled chord row a functional symbol relative to the key in force, or a foreign
 * mark when none can be justified. The input is the chord label, code and tone list that
 * ChordAnalysis writes, so that pass has to run first. FunctionalAnalysis finds the following
 * chord rows in advance, then walks the bars in order while one FunctionState carries tonic and
 * mode from row to row. The chord code decides whether the listed root, the resolution into the
 * next chord or a search for a fifth supplies the symbol.
 */
#include "analysis/FunctionalAnalysis.h"

#include "analysis/Harmony.h"
#include "rounding/TableRows.h"
#include "song/Meter.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <vector>

namespace korvel {

namespace {

// Symbols by the distance (root - tonic) mod 12; an empty text has no function.
constexpr std::array<const char*, 12> kMajorSymbols = {"T", "",  "sd", "",   "td", "S",
                                                       "",  "D", "",   "st", "",   "ds"};
// Third, sixth and seventh degrees sit a semitone lower than in major: with tonic 9, root 0 is at
// distance 3 and reads "td".
constexpr std::array<const char*, 12> kMinorSymbols = {"T", "",  "sd", "td", "",   "S",
                                                       "",  "D", "st", "",   "ds", ""};

const char* const kForeign = "FX";

using ToneSet = std::bitset<12>;

struct ChordTonesList {
    ToneSet Tones;
    int Root = 0; // the first listed tone, 0 for an empty list
};

ChordTonesList ReadChordTones(const std::string& text) {
    ChordTonesList list;
    bool first = true;
    ForEachChordTone(text, [&](int pc) {
        list.Tones.set(static_cast<size_t>(pc));
        if (first) list.Root = pc;
        first = false;
    });
    return list;
}

// Wraps its argument, so callers can pass sums such as root + 7 directly.
bool Holds(const ToneSet& set, int pc) {
    return set.test(static_cast<size_t>(PitchClassOf(pc)));
}

// Codes whose label comes straight from the root: triads, dominant sevenths, bare fifths.
bool IsRootCode(uint8_t code) {
    switch (code) {
    case kMajor:
    case kMinor:
    case kAugmented:
    case kDiminished:
    case kD7:
    case kD7NoThird:
    case kD7NoFifth:
    case kFifthOnly:
        return true;
    default:
        return false;
    }
}

// Stacked minor thirds divide the octave evenly, so the first listed tone alone does not settle
// the function; the next chord has to.
bool IsDiminishedSeventhCode(uint8_t code) {
    return code == kDim7 || code == kDim7NoThird || code == kDim7NoFifth;
}

// Codes the pass hands to FunctionOfChord; the rest ("T", "X", none) are foreign.
bool IsPlaceableCode(uint8_t code) {
    return IsStackedCode(code) || code == kFifthOnly || code == kComplex;
}

// The one neighbour a semitone from `pc` that lies in `next`, when exactly one does.
bool SoleNeighbour(const ToneSet& next, int pc, int& neighbour) {
    const int up = PitchClassOf(pc + 1);
    const int down = PitchClassOf(pc - 1);
    const bool hasUp = Holds(next, up);
    const bool hasDown = Holds(next, down);
    // Both neighbours present is as ambiguous as none, and `neighbour` is then left untouched.
    if (hasUp == hasDown) return false;
    neighbour = hasUp ? up : down;
    return true;
}

// A diminished seventh belongs to the tritone half whose tones resolve a third apart.
std::string DiminishedSeventhSymbol(int root, const ToneSet& next, int tonic, int mode) {
    const int r1 = root;
    const int r2 = PitchClassOf(root + 6);
    int a = 0;
    int c = 0;
    if (!SoleNeighbour(next, r1, a) || !SoleNeighbour(next, r2, c)) return kForeign;
    // Tones 11 2 5 8 going to 0 4 7: 11 moves to 0 and 5 to 4, so d is 4 and 11 gives the symbol.
    // Listed from 5, the same tritone yields d = 8, which selects r2, again 11.
    const int d = PitchClassOf(c - a);
    if (d == 3 || d == 4) return FunctionSymbol(r1, tonic, mode);
    if (d == 8 || d == 9) return FunctionSymbol(r2, tonic, mode);
    return kForeign;
}

// Seventh and complex chords: the triad on the root, else the first tone with its fifth.
std::string StackedChordSymbol(const ChordTonesList& chord, int tonic, int mode) {
    const ToneSet& set = chord.Tones;
    const int root = chord.Root;
    const bool rootTriad =
        Holds(set, root) && Holds(set, root + 7) && (Holds(set, root + 4) || Holds(set, root + 3));
    if (rootTriad) return FunctionSymbol(root, tonic, mode);
    // Searches upward from the root, so the nearest tone with a fifth wins: 11 2 5 9 has no 6
    // above 11, but 2 has 9, and the chord is named from 2.
    for (int step = 0; step < 12; ++step) {
        const int x = PitchClassOf(root + step);
        if (Holds(set, x) && Holds(set, x + 7)) return FunctionSymbol(x, tonic, mode);
    }
    return kForeign;
}

// Next chord row after each row, up to `limit`, found in one backward sweep.
std::vector<int32_t> NextChordRows(const WritableRows& rows, int32_t limit) {
    // Entry 0 means no later chord. With chord rows 2 and 5 and limit 6, rows 0 and 1 get 2, rows
    // 2 to 4 get 5, and rows 5 and 6 get 0.
    std::vector<int32_t> next(static_cast<size_t>(limit) + 1, 0);
    for (int32_t r = limit - 1; r >= 0; --r) {
        const int32_t after = r + 1;
        next[static_cast<size_t>(r)] = IsChordCode(rows.Axre(after).AAOut.ChordCode)
                                           ? after
                                           : next[static_cast<size_t>(after)];
    }
    return next;
}

ToneSet TonesOfRow(const RoundedTable& table, int32_t row) {
    // Row 0, the "no next chord" value, gives an empty set, so nothing can resolve into it.
    if (row <= 0 || static_cast<size_t>(row) >= table.AXREs.size()) return {};
    return ReadChordTones(table.AXREs[static_cast<size_t>(row)].AAOut.ChordTones).Tones;
}

// A foreign note that leads by a semitone into the next chord explains itself.
bool ForeignNoteResolves(const AXRE& record, const ToneSet& next) {
    const int count =
        std::min<int>(record.OffKeyCount, static_cast<int>(record.OffKeyPcs.size()) - 1);
    // Slots are read from index 1, hence the cap at size - 1 above.
    for (int k = 1; k <= count; ++k) {
        const int p = record.OffKeyPcs[static_cast<size_t>(k)];
        for (int t = 0; t < 12; ++t) {
            if (!next.test(static_cast<size_t>(t))) continue;
            if (PitchClassOf(t + 1) == p || PitchClassOf(t - 1) == p) return true;
        }
    }
    return false;
}

struct FunctionState {
    int Tonic = 0;
    int Mode = kMajorMode;
    bool ModeOpen = false;
};

void TakeKeyOfRow(const AXRE& record, FunctionState& state) {
    // kNoTonic and mode 0 leave the carried key as it was.
    if (record.Tonic != kNoTonic) state.Tonic = record.Tonic;
    if (record.Mode != 0) {
        state.Mode = record.Mode;
        state.ModeOpen = false;
    }
    // Tested after the mode, so a row that sets both ends up open; only a later row with a mode
    // closes it again.
    if (record.ModeOpen != 0) state.ModeOpen = true;
}

void LabelChordRow(RoundedTable& table, AXRE& record, int32_t j, FunctionState& state,
                   int32_t nextChordRow) {
    // Must precede every branch, since later rows depend on the key even when this one ends up
    // foreign.
    TakeKeyOfRow(record, state);
    if (state.ModeOpen) {
        record.FunctionLabel = kForeign;
    } else if (record.OffKeyTone == 0 || record.LeadingTone == 1) {
        if (IsPlaceableCode(record.AAOut.ChordCode))
            FunctionOfChord(table, j, state.Tonic, state.Mode, nextChordRow);
        else
            record.FunctionLabel = kForeign;
    } else {
        const bool resolves = ForeignNoteResolves(record, TonesOfRow(table, nextChordRow));
        // A resolving row gets an empty label, not a symbol.
        record.FunctionLabel = resolves ? "" : kForeign;
    }
}

} // namespace

std::string FunctionSymbol(int pitchClass, int tonic, int mode) {
    // The difference may be negative: root 0 with tonic 7 gives -7, which wraps to 5, "S" in both
    // modes.
    const size_t i = static_cast<size_t>(PitchClassOf(static_cast<int64_t>(pitchClass) - tonic));
    if (mode == kMajorMode) return kMajorSymbols[i];
    if (mode == kMinorMode) return kMinorSymbols[i];
    return "";
}

// Replaces the row's label using the key passed in; `nextChordRow` matters only for diminished
// sevenths, and 0 is accepted there.
void FunctionOfChord(RoundedTable& table, int32_t row, int tonic, int mode, int32_t nextChordRow) {
    if (row <= 0 || static_cast<size_t>(row) >= table.AXREs.size()) return;
    AXRE& record = table.AXREs[static_cast<size_t>(row)];
    const ChordTonesList chord = ReadChordTones(record.AAOut.ChordTones);
    const uint8_t code = record.AAOut.ChordCode;
    if (IsRootCode(code))
        record.FunctionLabel = FunctionSymbol(chord.Root, tonic, mode);
    else if (IsDiminishedSeventhCode(code))
        record.FunctionLabel =
            DiminishedSeventhSymbol(chord.Root, TonesOfRow(table, nextChordRow), tonic, mode);
    else
        record.FunctionLabel = StackedChordSymbol(chord, tonic, mode);
}

void FunctionalAnalysis(const Song& song, RoundedTable& table, Progress& progress) {
    progress.Begin("Generate Functional Analysis ...");
    PercentGate gate(progress);
    WritableRows rows(song, table, RowReach::ThroughEndRow);
    const int32_t lastRow = rows.Last();
    const int32_t barCount =
        static_cast<int32_t>(std::min<int64_t>(table.LastBar, rows.BarTableEnd() - 1));
    if (barCount < 2 || lastRow <= 0) return;

    // The first row of bar `barCount` is included as a possible next chord, although that bar
    // itself is not labelled.
    const int32_t limit = std::clamp(rows.BarRow(barCount), 0, lastRow);
    const std::vector<int32_t> nextChord = NextChordRows(rows, limit);
    auto nextChordAfter = [&](int32_t r) {
        return r >= 0 && r < limit ? nextChord[static_cast<size_t>(r)] : 0;
    };

    // Declared outside the bar loop so the key survives bar lines; until a row states one, it is
    // tonic 0 in major.
    FunctionState state;
    for (int32_t b = 1; b <= barCount - 1; ++b) {
        gate.ShowShare(b, table.LastBar);
        const WritableRows::Range bar = rows.BarRange(b);
        for (int32_t j = bar.First; j <= bar.Last; ++j) {
            if (rows.Axre(j).AAOut.ChordLabel.empty()) continue;
            LabelChordRow(table, rows.Axre(j), j, state, nextChordAfter(j));
        }
    }
}

} // namespace korvel
