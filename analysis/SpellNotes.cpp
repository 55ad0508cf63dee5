#include "analysis/SpellNotes.h"

#include "analysis/Harmony.h"
#include "analysis/NoteNames.h"
#include "rounding/TableRows.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace korvel {
namespace {

// A resolution is looked for in the rows up to this far after the symmetric chord.
constexpr int32_t kResolutionReach = 100;

struct SpellingRun {
    int SpellKey = 0;                                     // names the notes
    int SignatureKey = 0;                                 // the latest key row
    std::array<std::string_view, 12> ChordContextNames{}; // kept across bars and keys
};

struct ListedTone {
    int PitchClass = 0;
    int Position = 0; // 1 root, 2 third, 3 fifth, 4 seventh, further tones beyond
};

// Sevenths without a third list the fifth second; without a fifth, the seventh third.
std::vector<ListedTone> PositionedTones(const std::vector<int>& pcs, int code) {
    std::vector<ListedTone> tones;
    int position = 0;
    for (size_t i = 0; i < pcs.size(); ++i) {
        ++position;
        if (i == 1 && LacksThird(code)) position = 3;
        if (i == 2 && LacksFifth(code)) position = 4;
        tones.push_back({pcs[i], position});
    }
    return tones;
}

// A triad or full seventh spells as itself; a seventh lacking a tone as the full one.
int ChordTypeOfCode(int code) {
    if (code >= kMajor && code <= kDm7) return code;
    if (code == kD7NoThird || code == kD7NoFifth) return kD7;
    if (code == kDim7NoThird || code == kDim7NoFifth) return kDim7;
    if (code == kDm7NoThird || code == kDm7NoFifth) return kDm7;
    return 0;
}

// The first tone the key has a scale name for.
std::optional<ListedTone> AnchorOf(const std::vector<ListedTone>& tones, int key) {
    for (const ListedTone& t : tones)
        if (!ScaleName(key, t.PitchClass).empty()) return t;
    return std::nullopt;
}

bool HasScaleTone(const SpelledTone& tone, int pc, int key) {
    return tone.Exists() && tone.PitchClass == pc && tone.Name == ScaleName(key, pc);
}

// The nearest later major or minor triad, when it is close enough; 0 otherwise.
int32_t ResolutionRow(const WritableRows& rows, int32_t r) {
    const int32_t last = std::min<int64_t>(rows.Count(), int64_t{r} + kResolutionReach - 1);
    for (int32_t R = r + 1; R <= last; ++R) {
        const uint8_t code = rows.Axre(R).AAOut.ChordCode;
        if (code == kMajor || code == kMinor) return R;
    }
    return 0;
}

// First letters of the resolution's tones that lie a semitone from the chord, positions 1..3
// (0 for no letter), and the length of its tone list.
struct ResolutionLetters {
    std::array<char, 3> Letters{};
    size_t Count = 0;
};

ResolutionLetters LettersOf(const std::array<bool, 12>& chordPcs, const AXRE& resolution, int key) {
    const int type = resolution.AAOut.ChordCode;
    const std::vector<int> tones = ChordTonePcs(resolution.AAOut.ChordTones);
    ResolutionLetters out;
    out.Count = tones.size();
    int neighbour = -1; // kept from one tone to the next
    int variant = 0;    // likewise
    // Later tones cannot change the three letters that are read.
    for (int V = 1; V <= 3 && static_cast<size_t>(V) <= tones.size(); ++V) {
        const int q = tones[static_cast<size_t>(V - 1)];
        if (chordPcs[static_cast<size_t>(PitchClassAdd(q, 1))] ||
            chordPcs[static_cast<size_t>(PitchClassAdd(q, -1))])
            neighbour = q;
        if (neighbour >= 0)
            for (int m = 1; m <= kChordSpellingRows; ++m)
                if (HasScaleTone(ChordSpelling(type, m).At(V), neighbour, key)) variant = m;
        const std::string_view name = ChordSpelling(type, variant).At(V).Name;
        out.Letters[static_cast<size_t>(V - 1)] = name.empty() ? 0 : name[0];
    }
    return out;
}

// A tone whose letter is neither of the first two letters clashes with a two-tone
// resolution, or with the third letter of a longer one.
bool Rejected(const ChordVariant& candidate, const ResolutionLetters& l) {
    if (l.Count < 2) return false;
    for (const SpelledTone& tone : candidate.Tones) {
        if (!tone.Exists()) continue;
        const char x = tone.Name[0];
        if (x == l.Letters[0] || x == l.Letters[1]) continue;
        if (l.Count < 3 || x == l.Letters[2]) return true;
    }
    return false;
}

bool HasScaleToneAnywhere(const ChordVariant& v, int pc, int key) {
    return std::any_of(v.Tones.begin(), v.Tones.end(),
                       [&](const SpelledTone& t) { return HasScaleTone(t, pc, key); });
}

// The last variant holding the anchor's scale name that the resolution does not reject; 0
// for none.
int AcceptedCandidate(int type, int anchorPc, int key, const ResolutionLetters& letters) {
    int accepted = 0;
    for (int m = 1; m <= kChordSpellingRows; ++m) {
        const ChordVariant& v = ChordSpelling(type, m);
        if (HasScaleToneAnywhere(v, anchorPc, key) && !Rejected(v, letters)) accepted = m;
    }
    return accepted;
}

// The last variant with the anchor's scale name at the anchor's position; 0 for none.
int AnchorVariant(int type, const ListedTone& anchor, int key) {
    int found = 0;
    for (int m = 1; m <= kChordSpellingRows; ++m)
        if (HasScaleTone(ChordSpelling(type, m).At(anchor.Position), anchor.PitchClass, key))
            found = m;
    return found;
}

void TakeNames(int type, int variant, SpellingRun& run) {
    for (const SpelledTone& tone : ChordSpelling(type, variant).Tones)
        if (tone.Exists()) run.ChordContextNames[static_cast<size_t>(tone.PitchClass)] = tone.Name;
}

// Augmented triads and diminished sevenths are spelled towards the triad they resolve to.
int ResolvedVariant(const WritableRows& rows, int32_t r, int type, const std::vector<int>& pcs,
                    int anchorPc, int key) {
    if (type != kAugmented && type != kDim7) return 0;
    const int32_t R = ResolutionRow(rows, r);
    if (R == 0) return 0;
    std::array<bool, 12> chordPcs{};
    for (int pc : pcs) chordPcs[static_cast<size_t>(pc)] = true;
    const ResolutionLetters letters = LettersOf(chordPcs, rows.Axre(R), key);
    return AcceptedCandidate(type, anchorPc, key, letters);
}

void SpellChord(const WritableRows& rows, int32_t r, SpellingRun& run) {
    const AAOutRecord& chord = rows.Axre(r).AAOut;
    const std::vector<int> pcs = ChordTonePcs(chord.ChordTones);
    const std::optional<ListedTone> anchor =
        AnchorOf(PositionedTones(pcs, chord.ChordCode), run.SpellKey);
    if (!anchor) return;
    const int type = ChordTypeOfCode(chord.ChordCode);
    int variant = ResolvedVariant(rows, r, type, pcs, anchor->PitchClass, run.SpellKey);
    if (variant == 0) variant = AnchorVariant(type, *anchor, run.SpellKey);
    if (variant != 0) TakeNames(type, variant, run);
}

// Key rows with a value outside the fifteen keys leave the signature as it was.
void TakeKeyRow(const EventRow& e, SpellingRun& run) {
    if (const std::optional<int> key = KeyIndexOfValue(e.Value)) run.SignatureKey = *key;
    run.SpellKey = run.SignatureKey;
}

void NameNote(WritableRows& rows, int32_t r, SpellingRun& run) {
    AXRE& out = rows.Axre(r);
    const int pc = PitchClassOf(rows.Row(r).Type);
    const std::string_view fromChord = run.ChordContextNames[static_cast<size_t>(pc)];
    out.NameFromChord = fromChord.empty() ? 0 : 1;
    out.NoteName = std::string(fromChord.empty() ? DefaultName(run.SpellKey, pc) : fromChord);
}

} // namespace

void SpellNotes(const Song& song, RoundedTable& table) {
    SpellingRun run;
    WritableRows rows(song, table);
    for (int32_t r = 1; r <= rows.Count(); ++r) {
        const EventRow& e = rows.Row(r);
        AXRE& ax = rows.Axre(r);
        if (e.IsNote()) ax.IsNote = 1;
        // A key index beyond the fifteen keys names nothing; the key stays.
        if (ax.TAOut.KeyMark == kKeyMarkSet && IsKeyIndex(ax.TAOut.KeyIndex))
            run.SpellKey = ax.TAOut.KeyIndex;
        if (e.Is(kKeyRow)) TakeKeyRow(e, run);
        if (IsStackedCode(ax.AAOut.ChordCode)) SpellChord(rows, r, run);
        if (e.IsNote()) NameNote(rows, r, run);
    }
}

} // namespace korvel
