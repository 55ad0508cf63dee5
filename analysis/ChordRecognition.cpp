#include "analysis/ChordRecognition.h"

#include <algorithm>

namespace korvel {
namespace {

constexpr int kGridSize = 40;
constexpr int kLiftLimit = 127; // a note lifted to this key or above is dropped

// ---- pitch-class sets and the grid ----

void Remove(PitchClassSet& set, int pc) {
    set[static_cast<size_t>(PitchClassOf(pc))] = false;
}

// Positions outside the grid are not recorded.
void Mark(ChordGrid& grid, int position) {
    if (position >= 0 && position < kGridSize) grid[static_cast<size_t>(position)] = true;
}

bool Marked(const ChordGrid& grid, int position) {
    return position >= 0 && position < kGridSize && grid[static_cast<size_t>(position)];
}

// A chord tone found: mark it and take its pitch class out of the set.
void Take(PitchClassSet& set, ChordGrid& grid, int position) {
    Mark(grid, position);
    Remove(set, position);
}

// ---- stacking in thirds ----

bool HasThirdAround(const PitchClassSet& set, int b) {
    return Holds(set, b + 4) || Holds(set, b + 3) || Holds(set, b - 4) || Holds(set, b - 3);
}

// One more third above `up` (major preferred) and below `down` (major preferred).
int ExtendThirds(PitchClassSet& set, ChordGrid& grid, int& up, int& down) {
    int added = 0;
    const int u = PitchClassOf(up);
    if (Holds(set, u + 3) || Holds(set, u + 4)) {
        ++added;
        up += Holds(set, u + 4) ? 4 : 3;
        Take(set, grid, up);
    }
    const int d = PitchClassOf(down);
    if (Holds(set, d - 3) || Holds(set, d - 4)) {
        ++added;
        down -= Holds(set, d - 4) ? 4 : 3;
        Take(set, grid, down);
    }
    return added;
}

// A lone third: a seventh a fifth beyond it makes an incomplete seventh chord.
ChordRecognition LoneThird(PitchClassSet& set, ChordGrid& grid, int up, int down) {
    const bool above = Holds(set, PitchClassOf(up) + 7);
    const bool below = Holds(set, PitchClassOf(down) - 7);
    if (!above && !below) return {1, false};
    if (above) Take(set, grid, up + 7);
    if (Holds(set, PitchClassOf(down) - 7)) Take(set, grid, down - 7);
    return {4, true};
}

ChordRecognition StackThirds(PitchClassSet& set, ChordGrid& grid, int b) {
    const int root = b + 12;
    Mark(grid, root);
    Remove(set, b);
    int count = 0;
    int up = root;
    if (Holds(set, b + 3)) up = root + 3;
    if (Holds(set, b + 4)) up = root + 4;
    int down = root;
    if (Holds(set, b - 3)) down = root - 3;
    if (Holds(set, b - 4)) down = root - 4;
    if (Holds(set, b + 3) || Holds(set, b + 4)) {
        Take(set, grid, up);
        ++count;
    }
    if (Holds(set, b - 3) || Holds(set, b - 4)) {
        Take(set, grid, down);
        ++count;
    }
    count += ExtendThirds(set, grid, up, down);
    if (count < 4) count += ExtendThirds(set, grid, up, down);
    switch (count) {
    case 4:
        return {6, true};
    case 3:
        return {5, true};
    case 2:
        return {3, true};
    case 1:
        return LoneThird(set, grid, up, down);
    default:
        return {0, false};
    }
}

// ---- stacking from a fifth ----

// A third (and maybe a seventh) stacked beyond the fifth at `top`, in direction d (+1 or -1).
ChordRecognition ThirdBeyondFifth(PitchClassSet& set, ChordGrid& grid, int top, int d) {
    const int g = PitchClassOf(top);
    if (!Holds(set, g + 3 * d) && !Holds(set, g + 4 * d)) return {2, false};
    int x = top;
    if (Holds(set, g + 3 * d)) x = top + 3 * d;
    if (Holds(set, g + 4 * d)) x = top + 4 * d;
    Take(set, grid, x);
    if (!Holds(set, PitchClassOf(x) + 4 * d) && !Holds(set, PitchClassOf(x) + 3 * d))
        return {4, true};
    if (Holds(set, PitchClassOf(x) + 3 * d)) x += 3 * d;
    if (Holds(set, PitchClassOf(x) + 4 * d)) x += 4 * d;
    Take(set, grid, x);
    return {6, true};
}

// Nothing when the root candidate has no fifth above or below.
std::optional<ChordRecognition> StackFifths(PitchClassSet& set, ChordGrid& grid, int b) {
    const int root = b + 12;
    int fifths = 0;
    int direction = 0;
    if (Holds(set, b + 7)) {
        ++fifths;
        direction = 7;
        Mark(grid, root);
        Mark(grid, root + 7);
        Remove(set, b);
        Remove(set, b + 7);
    }
    if (Holds(set, b - 7)) {
        ++fifths;
        direction = -7;
        Mark(grid, root);
        Mark(grid, root - 7);
        Remove(set, b);
        Remove(set, b - 7);
    }
    if (fifths == 0) return std::nullopt;
    if (fifths == 2) return ChordRecognition{6, true};
    return ThirdBeyondFifth(set, grid, root + direction, direction / 7);
}

// ---- lifting the lowest note ----

int LowestSounding(const SoundingNotes& notes) {
    for (int k = 0; k <= kTopKey; ++k)
        if (notes[static_cast<size_t>(k)]) return k;
    return kNoKey;
}

// Moves the lowest note an octave up, or drops it near the top; false when it is alone.
bool LiftLowestNote(SoundingNotes& notes) {
    const int low = LowestSounding(notes);
    bool other = false;
    for (int k = low + 1; k <= kTopKey; ++k) other = other || notes[static_cast<size_t>(k)];
    if (!other) return false;
    if (low + 12 < kLiftLimit) notes[static_cast<size_t>(low + 12)] = true;
    notes[static_cast<size_t>(low)] = false;
    return true;
}

PitchClassSet PitchClassesOf(const SoundingNotes& notes) {
    PitchClassSet set{};
    for (int k = 0; k <= kTopKey; ++k)
        if (notes[static_cast<size_t>(k)]) set[static_cast<size_t>(k % 12)] = true;
    return set;
}

// ---- naming ----

// Marked positions above the lowest one; 0 stands for "nothing more".
struct ChordShape {
    const char* Label;
    uint8_t Code;
    std::array<int, 3> Above;
};

// clang-format off
constexpr ChordShape kTriads[] = {
    {"+",  kMajor,      {4, 7, 0}},
    {"-",  kMinor,      {3, 7, 0}},
    {"++", kAugmented,  {4, 8, 0}},
    {"--", kDiminished, {3, 6, 0}},
};

constexpr ChordShape kSeventhsWithGap[] = {
    {"D7|2",   kD7NoThird,   {7, 10, 0}},
    {"D7|3",   kD7NoFifth,   {4, 10, 0}},
    {"Dim7|2", kDim7NoThird, {6, 9, 0}},
    {"Dim7|3", kDim7NoFifth, {3, 9, 0}},
    {"Dm7|2",  kDm7NoThird,  {6, 10, 0}},
    {"Dm7|3",  kDm7NoFifth,  {3, 10, 0}},
};

constexpr ChordShape kSevenths[] = {
    {"D7",   kD7,   {4, 7, 10}},
    {"Dim7", kDim7, {3, 6, 9}},
    {"Dm7",  kDm7,  {3, 6, 10}},
};
// clang-format on

int LowestMarked(const ChordGrid& grid) {
    for (int i = 0; i < kGridSize; ++i)
        if (grid[static_cast<size_t>(i)]) return i;
    return -1;
}

template <size_t N>
ChordName NameByShape(const ChordGrid& grid, const ChordShape (&shapes)[N], ChordName otherwise) {
    const int r = LowestMarked(grid);
    if (r < 0) return otherwise;
    for (const ChordShape& shape : shapes) {
        const bool fits = std::all_of(shape.Above.begin(), shape.Above.end(),
                                      [&](int above) { return Marked(grid, r + above); });
        if (fits) return {shape.Label, static_cast<uint8_t>(r), shape.Code};
    }
    return otherwise;
}

} // namespace

ChordRecognition RecogniseChord(SoundingNotes notes, PitchClassSet beatSet, int lowestKey,
                                ChordGrid& grid) {
    // A level that finds neither third nor fifth marks nothing and tries again on a changed
    // copy; each try lifts or drops the lowest note, so the tries run out.
    for (;;) {
        const int b = PitchClassOf(lowestKey);
        if (HasThirdAround(beatSet, b)) return StackThirds(beatSet, grid, b);
        if (const auto found = StackFifths(beatSet, grid, b)) return *found;
        if (!LiftLowestNote(notes)) return {0, false};
        lowestKey = LowestSounding(notes);
        beatSet = PitchClassesOf(notes);
    }
}

std::string ChordToneList(const ChordGrid& grid) {
    std::string text;
    for (int i = 0; i < kGridSize; ++i)
        if (grid[static_cast<size_t>(i)]) text += std::to_string(i % 12) + " ";
    return text;
}

ChordName NameChord(int type, const ChordGrid& grid) {
    switch (type) {
    case 0:
        return {"X", kNoRoot, kUnrecognised};
    case 1:
        return {"T", kNoRoot, kThirdOnly};
    case 2:
        return {"5.", kNoRoot, kFifthOnly};
    case 3:
        return NameByShape(grid, kTriads, {"ErrKA", kNoRoot, std::nullopt});
    case 4:
        return NameByShape(grid, kSeventhsWithGap, {"CC", kNoRoot, kComplex});
    case 5:
        return NameByShape(grid, kSevenths, {"CC", kNoRoot, kComplex});
    case 6:
        return {"CC", kNoRoot, kComplex};
    default:
        return {"", kNoRoot, std::nullopt};
    }
}

} // namespace korvel
