#include "notation/PlaceNote.h"

#include "analysis/Harmony.h"
#include "analysis/NoteNames.h"
#include "rounding/TableRows.h"

#include <algorithm>
#include <map>
#include <string>
#include <tuple>

namespace korvel {
namespace {

// A sharp key sharpens the first steps of this order, one for each of its sharps; a flat
// key flattens the first of the other.
constexpr int kSharpOrder[kMaxKeySigns] = {3, 0, 4, 1, 5, 2, 6}; // F C G D A E H
constexpr int kFlatOrder[kMaxKeySigns] = {6, 2, 5, 1, 4, 0, 3};  // H E A D G C F

using Signature = std::array<int, 7>; // the alteration of each step C..H

constexpr std::array<Signature, kKeyCount> MakeKeySignatures() {
    std::array<Signature, kKeyCount> keys{};
    for (int k = 0; k < kKeyCount; ++k)
        for (int i = 0; i < AccidentalsOfKey(k); ++i) {
            if (IsSharpKey(k)) keys[k][kSharpOrder[i]] = +1;
            if (IsFlatKey(k)) keys[k][kFlatOrder[i]] = -1;
        }
    return keys;
}

constexpr std::array<Signature, kKeyCount> kKeySignatures = MakeKeySignatures();

// Natural signs and glyph (as an alteration) for the alteration in force (rows, in the
// order 0, +1, +2, -1, -2) and the written alteration (columns -2..+2).
struct Marks {
    int Naturals;
    int Glyph;
};
constexpr Marks kMarks[5][5] = {
    /*  0 */ {{0, -2}, {0, -1}, {0, 0}, {0, +1}, {0, +2}},
    /* +1 */ {{1, -2}, {1, -1}, {1, 0}, {0, 0}, {0, +2}},
    /* +2 */ {{2, -2}, {2, -1}, {2, 0}, {1, +1}, {0, +2}},
    /* -1 */ {{0, -2}, {0, 0}, {1, 0}, {1, +1}, {1, +2}},
    /* -2 */ {{0, 0}, {1, -1}, {2, 0}, {2, +1}, {2, +2}},
};

int MarksRowOf(int inForce) {
    switch (inForce) {
    case +1:
        return 1;
    case +2:
        return 2;
    case -1:
        return 3;
    case -2:
        return 4;
    default:
        return 0;
    }
}

Marks MarksFor(int inForce, int written) {
    return kMarks[MarksRowOf(inForce)][std::clamp(written, -2, 2) + 2];
}

// "Ces" sounds in the octave above its letter, "His" in the one below.
uint8_t WrittenOctave(uint8_t octave, std::string_view name) {
    if (name == "Ces" && octave < 10) return static_cast<uint8_t>(octave + 1);
    if (name == "His" && octave != 0) return static_cast<uint8_t>(octave - 1);
    return octave;
}

} // namespace

int KeySignatureAlteration(int key, int step) {
    if (!IsKeyIndex(key) || step < 0 || step >= 7) return 0;
    return kKeySignatures[static_cast<size_t>(key)][static_cast<size_t>(step)];
}

int BarMemory::IndexOf(int32_t staff, int octave, int step) {
    if (staff < 1 || staff > kStaves || octave < 0 || octave >= kOctaves || step < 0 ||
        step >= kSteps)
        return -1;
    return (staff * kOctaves + octave) * kSteps + step;
}

BarMemory::Cell BarMemory::Read(int32_t staff, int octave, int step) const {
    const int i = IndexOf(staff, octave, step);
    if (i < 0 || static_cast<size_t>(i) >= cells_.size()) return {};
    const Stamped& s = cells_[static_cast<size_t>(i)];
    return s.bar == bar_ ? s.cell : Cell{};
}

void BarMemory::Write(int32_t staff, int octave, int step, const Cell& cell) {
    const int i = IndexOf(staff, octave, step);
    if (i < 0) return;
    // A staff's cells at once; new cells carry bar 0, which is never the current bar.
    if (static_cast<size_t>(i) >= cells_.size())
        cells_.resize(static_cast<size_t>((staff + 1) * kOctaves * kSteps));
    cells_[static_cast<size_t>(i)] = {cell, bar_};
}

void PlaceNote(RoundedTable& table, int32_t row, std::string_view name, int signatureKey,
               BarMemory& memory, bool clashes) {
    if (row < 0 || static_cast<size_t>(row) >= table.RoundedEvents.size() ||
        static_cast<size_t>(row) >= table.AXREs.size())
        return;
    const EventRow& e = table.RoundedEvents[static_cast<size_t>(row)];
    AXRE& out = table.AXREs[static_cast<size_t>(row)];
    const NameShape shape = ShapeOfName(name);
    const uint8_t octave = WrittenOctave(static_cast<uint8_t>(e.Type / 12), name);
    out.StaffStep = static_cast<uint8_t>(shape.Step);
    out.StaffOctave = octave;

    BarMemory::Cell cell = memory.Read(e.Track, octave, shape.Step);
    Marks marks{0, shape.Alteration};
    if (!cell.NaturalWritten) {
        const int inForce = cell.LastAlteration != 0
                                ? cell.LastAlteration
                                : KeySignatureAlteration(signatureKey, shape.Step);
        marks = MarksFor(inForce, shape.Alteration);
    }
    if (clashes && marks.Naturals == 0 && marks.Glyph == 0)
        marks = shape.Alteration == 0 ? Marks{1, 0} : Marks{0, shape.Alteration};
    out.NaturalCount = static_cast<uint8_t>(marks.Naturals);
    out.Accidental = AccidentalOf(marks.Glyph);

    if (marks.Naturals > 0 && shape.Alteration == 0) cell.NaturalWritten = true;
    if (shape.Alteration != 0) cell.NaturalWritten = false;
    cell.LastAlteration = shape.Alteration;
    memory.Write(e.Track, octave, shape.Step, cell);
}

namespace {

// Rows searched each way for a clash: real chords are far fewer, and a file of thousands of
// notes at one tick must not make the walk quadratic.
constexpr int32_t kClashReach = 256;

// Whether another note of row r's staff, written octave and step starts at its tick with
// another alteration; rows of one tick stand together.
bool Clashes(const WritableRows& rows, int32_t r, const std::string& name) {
    const EventRow& e = rows.Row(r);
    const NameShape shape = ShapeOfName(name);
    const uint8_t octave = WrittenOctave(static_cast<uint8_t>(e.Type / 12), name);
    auto differs = [&](int32_t u) {
        const EventRow& o = rows.Row(u);
        if (!o.IsNote() || o.Track != e.Track) return false;
        const std::string& other = rows.Axre(u).NoteName;
        const NameShape s = ShapeOfName(other);
        return s.Step == shape.Step && s.Alteration != shape.Alteration &&
               WrittenOctave(static_cast<uint8_t>(o.Type / 12), other) == octave;
    };
    for (int32_t u = r - 1; u >= std::max(1, r - kClashReach) && rows.Row(u).Start == e.Start; --u)
        if (differs(u)) return true;
    for (int32_t u = r + 1;
         u <= std::min(rows.Count(), r + kClashReach) && rows.Row(u).Start == e.Start; ++u)
        if (differs(u)) return true;
    return false;
}

// A held note is written with one name from its first piece to its last: a piece tied from
// the row before takes that row's name (an F tied on stays an F where its chord would call it
// E sharp). Rows are tied within one staff, channel and key, end to start.
class TiedNames {
  public:
    // The name row r is written with.
    std::string NameOf(const WritableRows& rows, int32_t r) {
        const EventRow& e = rows.Row(r);
        while (!waiting_.empty() && std::get<0>(waiting_.begin()->first) < e.Start)
            waiting_.erase(waiting_.begin());
        std::string name = rows.Axre(r).NoteName;
        if (const auto found = waiting_.find(KeyOf(e, e.Start)); found != waiting_.end()) {
            name = std::move(found->second);
            waiting_.erase(found);
        }
        if (e.Legato == 1) waiting_[KeyOf(e, int64_t{e.Start} + e.Duration)] = name;
        return name;
    }

  private:
    using Key = std::tuple<int64_t, int32_t, int32_t, int32_t>; // tick, staff, channel, key
    static Key KeyOf(const EventRow& e, int64_t tick) { return {tick, e.Track, e.Kind, e.Type}; }
    std::map<Key, std::string> waiting_; // where a tied row ends -> the name it goes on with
};

} // namespace

void PlaceNotes(const Song& song, RoundedTable& table) {
    WritableRows rows(song, table);
    BarMemory memory;
    TiedNames tied;
    int signatureKey = 0;
    for (int32_t r = 1; r <= rows.Count(); ++r) {
        const EventRow& e = rows.Row(r);
        if (e.Is(kBarRow)) memory.Empty();
        // Key rows with a value outside the fifteen keys leave the signature as it was.
        if (e.Is(kKeyRow))
            if (const std::optional<int> key = KeyIndexOfValue(e.Value)) signatureKey = *key;
        if (!e.IsNote()) continue;
        const std::string name = tied.NameOf(rows, r);
        PlaceNote(table, r, name, signatureKey, memory, Clashes(rows, r, name));
    }
}

} // namespace korvel
