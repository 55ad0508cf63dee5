#include "analysis/RomanNumeral.h"

#include "analysis/Harmony.h"
#include "analysis/NoteNames.h"
#include "rounding/RoundedTable.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace korvel {

namespace {

enum class Quality { None, Major, Minor, Diminished, Augmented, Dominant7, Diminished7, HalfDim7 };

Quality QualityOf(uint8_t code) {
    switch (code) {
    case kMajor:
        return Quality::Major;
    case kMinor:
        return Quality::Minor;
    case kDiminished:
        return Quality::Diminished;
    case kAugmented:
        return Quality::Augmented;
    case kD7:
    case kD7NoThird:
    case kD7NoFifth:
        return Quality::Dominant7;
    case kDim7:
    case kDim7NoThird:
    case kDim7NoFifth:
        return Quality::Diminished7;
    case kDm7:
    case kDm7NoThird:
    case kDm7NoFifth:
        return Quality::HalfDim7;
    default:
        return Quality::None;
    }
}

bool IsSeventh(Quality q) {
    return q == Quality::Dominant7 || q == Quality::Diminished7 || q == Quality::HalfDim7;
}

bool IsLower(Quality q) {
    return q == Quality::Minor || q == Quality::Diminished || q == Quality::Diminished7 ||
           q == Quality::HalfDim7;
}

constexpr std::array<int, 7> kMajorScale{0, 2, 4, 5, 7, 9, 11};
constexpr std::array<int, 7> kNaturalMinorScale{0, 2, 3, 5, 7, 8, 10};
constexpr std::array<const char*, 7> kNumerals{"I", "II", "III", "IV", "V", "VI", "VII"};

std::string Capitalised(std::string_view name) {
    std::string s(name);
    if (!s.empty()) s[0] = char(std::toupper(static_cast<unsigned char>(s[0])));
    return s;
}

struct Degree {
    int Step = 0;       // 0..6 from the tonic
    int Alteration = 0; // against the scale of the mode
};

// How far pitch class pc stands from the scale's degree `step`, -6..5 semitones.
int AlterationAt(int pc, int tonicPc, int step, const std::array<int, 7>& scale) {
    return PitchClassOf(pc - tonicPc - scale[size_t(step)] + 6) - 6;
}

// The degree and its alteration: by the letters of the two names, else (names the spelling
// does not write) by pitch class, flat before sharp as in major keys.
Degree DegreeOf(const RomanChord& c, const std::array<int, 7>& scale) {
    const std::string root = Capitalised(c.RootName), tonic = Capitalised(c.TonicName);
    const NameShape r = ShapeOfName(root), t = ShapeOfName(tonic);
    if (PitchClassOfName(root) == c.RootPc && PitchClassOfName(tonic) == c.TonicPc) {
        const int degree = (r.Step - t.Step + 7) % 7;
        const int alteration = AlterationAt(c.RootPc, c.TonicPc, degree, scale);
        if (alteration >= -2 && alteration <= 2) return {degree, alteration};
    }
    const int interval = PitchClassOf(c.RootPc - c.TonicPc);
    for (int degree = 0; degree < 7; ++degree)
        if (scale[size_t(degree)] == interval) return {degree, 0};
    for (int degree = 0; degree < 7; ++degree)
        if (scale[size_t(degree)] == interval + 1) return {degree, -1};
    return {0, 0}; // cannot happen: every interval is on the scale or a semitone below
}

std::string AlterationSign(int alteration) {
    return alteration < 0 ? std::string(size_t(-alteration), 'b')
                          : std::string(size_t(alteration), '#');
}

// 0 root, 1 third, 2 fifth, 3 seventh; nothing for a bass that is no tone of the chord.
std::optional<int> PositionOf(const RomanChord& c, int bassPc) {
    if (std::find(c.Tones.begin(), c.Tones.end(), bassPc) == c.Tones.end()) return std::nullopt;
    const int interval = PitchClassOf(bassPc - c.RootPc);
    if (interval == 0) return 0;
    if (interval == 3 || interval == 4) return 1;
    if (interval >= 6 && interval <= 8) return 2;
    if (interval >= 9) return 3;
    return std::nullopt;
}

std::string Figure(Quality q, int position) {
    static constexpr std::array<const char*, 3> kTriad{"", "6", "64"};
    static constexpr std::array<const char*, 4> kSeventh{"7", "65", "43", "42"};
    if (IsSeventh(q)) return kSeventh[size_t(position)];
    return position < 3 ? kTriad[size_t(position)] : "";
}

std::string QualitySign(Quality q) {
    switch (q) {
    case Quality::Diminished:
    case Quality::Diminished7:
        return "o";
    case Quality::HalfDim7:
        return "ø";
    case Quality::Augmented:
        return "+";
    default:
        return "";
    }
}

} // namespace

namespace {

std::string NumeralText(Degree d, bool lower) {
    std::string numeral = kNumerals[size_t(d.Step)];
    if (lower)
        std::transform(numeral.begin(), numeral.end(), numeral.begin(),
                       [](char ch) { return char(std::tolower(static_cast<unsigned char>(ch))); });
    return AlterationSign(d.Alteration) + numeral;
}

// The degree `steps` letters and `semitones` above the root's, as a chord resolves to it.
Degree DegreeAbove(const RomanChord& c, Degree root, int steps, int semitones,
                   const std::array<int, 7>& scale) {
    const int step = (root.Step + steps) % 7;
    return {step, AlterationAt(PitchClassOf(c.RootPc + semitones), c.TonicPc, step, scale)};
}

// The case of a degree as the key's own triad on it has it: minor and diminished ones small;
// in minor the dominant is major, as music resolves to it.
bool LowerTarget(Degree d, int mode) {
    if (d.Alteration != 0) return false;
    static constexpr std::array<bool, 7> kMajorLower{false, true, true, false, false, true, true};
    static constexpr std::array<bool, 7> kMinorLower{true, true, false, true, false, false, false};
    return (mode == kMajorMode ? kMajorLower : kMinorLower)[size_t(d.Step)];
}

// Where a seventh chord of this quality is the key's own: the dominant seventh on V, the
// diminished seventh on the leading tone, the half-diminished on vii in major and ii in minor.
bool OwnSeventh(Quality q, Degree d, int mode) {
    if (q == Quality::Dominant7) return d.Step == 4 && d.Alteration == 0;
    const bool leadingTone = d.Step == 6 && d.Alteration == (mode == kMajorMode ? 0 : 1);
    if (q == Quality::Diminished7) return leadingTone;
    if (q == Quality::HalfDim7)
        return mode == kMajorMode ? leadingTone : d.Step == 1 && d.Alteration == 0;
    return true;
}

} // namespace

RomanNumeral RomanNumeralOf(const RomanChord& c) {
    const Quality q = QualityOf(c.ChordCode);
    if (q == Quality::None || (c.Mode != kMajorMode && c.Mode != kMinorMode)) return {};
    const auto& scale = c.Mode == kMajorMode ? kMajorScale : kNaturalMinorScale;
    const Degree root = DegreeOf(c, scale);
    const std::optional<int> position = c.BassPc ? PositionOf(c, *c.BassPc) : std::nullopt;
    const std::string figure = QualitySign(q) + Figure(q, position.value_or(0));
    static constexpr std::array<const char*, 4> kInversions{"root", "1st", "2nd", "3rd"};
    RomanNumeral out;
    if (position) out.Inversion = kInversions[size_t(*position)];
    if (OwnSeventh(q, root, c.Mode)) {
        out.Numeral = NumeralText(root, IsLower(q)) + figure;
        return out;
    }
    // Any other seventh chord is written as the key's own chord of another degree: a dominant
    // seventh as V7 of the degree a fifth below its root, a diminished or half-diminished one
    // as viio7 or viiø7 of the degree a semitone above.
    const bool dominant = q == Quality::Dominant7;
    const Degree target =
        dominant ? DegreeAbove(c, root, 3, 5, scale) : DegreeAbove(c, root, 1, 1, scale);
    out.Numeral = std::string(dominant ? "V" : "vii") + figure + "/" +
                  NumeralText(target, LowerTarget(target, c.Mode));
    return out;
}

} // namespace korvel
