#include "analysis/TonalAnalysis.h"

#include "rounding/TableRows.h"

#include <algorithm>
#include <array>
#include <string>
#include <tuple>
#include <vector>

namespace korvel {

namespace {

// --- tables -----------------------------------------------------------------------------

struct KeyFacts {
    std::array<int, 5> OffScale;
    int RaisedSeventh; // of the relative minor
    int RaisedSixth;
    int MajorTonic;
    int MinorTonic;
    int Dominant;
};

constexpr std::array<KeyFacts, 15> kKeys = {{
    {{1, 3, 6, 8, 10}, 8, 6, 0, 9, 7},   // 0 C/a
    {{1, 3, 5, 8, 10}, 3, 1, 7, 4, 2},   // 1 G/e
    {{0, 3, 5, 8, 10}, 10, 8, 2, 11, 9}, // 2 D/h
    {{0, 3, 5, 7, 10}, 5, 3, 9, 6, 4},   // 3 A/fis
    {{0, 2, 5, 7, 10}, 0, 10, 4, 1, 11}, // 4 E/cis
    {{0, 2, 5, 7, 9}, 7, 5, 11, 8, 6},   // 5 H/gis
    {{0, 2, 4, 7, 9}, 2, 0, 6, 3, 1},    // 6 Fis/dis
    {{2, 4, 7, 9, 11}, 9, 7, 1, 10, 8},  // 7 Cis/ais
    {{1, 3, 6, 8, 11}, 1, 11, 5, 2, 0},  // 8 F/d
    {{1, 4, 6, 8, 11}, 6, 4, 10, 7, 5},  // 9 B/g
    {{1, 4, 6, 9, 11}, 11, 9, 3, 0, 10}, // 10 Es/c
    {{2, 4, 6, 9, 11}, 4, 2, 8, 5, 3},   // 11 As/f
    {{2, 4, 7, 9, 11}, 9, 7, 1, 10, 8},  // 12 Des/b
    {{0, 2, 4, 7, 9}, 2, 0, 6, 3, 1},    // 13 Ges/es
    {{0, 2, 5, 7, 9}, 7, 5, 11, 8, 6},   // 14 Ces/as
}};

// Pitch classes of the circle-of-fifths marks, 1-based.
constexpr std::array<int, 8> kSharpPcs = {-1, 6, 1, 8, 3, 10, 5, 0};
constexpr std::array<int, 8> kFlatPcs = {-1, 10, 3, 8, 1, 6, 11, 4};
constexpr std::array<int, 8> kSharpCancelPcs = {-1, 5, 0, 7, 2, 9, 4, 11};
constexpr std::array<int, 8> kFlatCancelPcs = {-1, 11, 4, 9, 2, 7, 0, 5};

// In C/a a black key may be the start of either way round the circle: it marks both.
struct NeutralMark {
    int Pc;
    int Sharp;
    int Flat;
};
constexpr std::array<NeutralMark, 5> kNeutralMarks = {
    {{6, 1, 5}, {1, 2, 4}, {8, 3, 3}, {3, 4, 2}, {10, 5, 1}}};

constexpr uint8_t kKeyMarkSet = 254;
constexpr uint8_t kNoTonic = 255;
constexpr uint8_t kNoRoot = 255;
constexpr uint8_t kMaxOffKeyPcs = 100;

const KeyFacts* FactsOf(int key) {
    return key >= 0 && key < static_cast<int>(kKeys.size()) ? &kKeys[static_cast<size_t>(key)]
                                                            : nullptr;
}

bool IsKeyRow(const EventRow& row) {
    return row.Is(kKeyRow);
}

struct BeatPos {
    int64_t Bar = 0;
    int64_t Beat = 0;
};

// The beat after `pos`: the next beat of the bar, or beat 1 of the next bar after the last.
BeatPos FollowingBeat(BeatPos pos, const TonalMeter& meter) {
    if (pos.Beat < meter.BeatsPerBar) return {pos.Bar, pos.Beat + 1};
    return {pos.Bar + 1, 1};
}

// --- lookups over the rows ----------------------------------------------------------------

// The rows, bars and chord records the pass reads, with indexes that keep its per-row
// questions about regions and bars from rescanning them.
class TonalRows {
  public:
    using Range = TableRows::Range;

    TonalRows(const Song& song, const RoundedTable& table)
        : song_(song), table_(table), rows_(song, table, RowReach::ThroughEndRow),
          lastRow_(rows_.Last()) {
        IndexChords();
        IndexNotes();
        IndexBarPcs();
    }

    int32_t LastRow() const { return lastRow_; }
    const EventRow& Row(int32_t n) const { return rows_.Row(n); }
    const AAOutRecord& Chord(int32_t n) const { return rows_.Axre(n).AAOut; }
    bool Readable(int32_t n) const { return rows_.InReach(n); }
    int64_t BarTableEnd() const { return rows_.BarTableEnd(); }

    // A bar at or beyond LastBar has no rows.
    Range BarRange(int64_t bar) const {
        if (bar < 1 || bar >= table_.LastBar || bar + 1 >= rows_.BarTableEnd()) return {};
        return rows_.BarRange(bar);
    }
    int64_t BarStart(int64_t bar) const {
        const Range r = BarRange(bar);
        return r.First <= r.Last ? Row(r.First).Start : 0;
    }
    int64_t BeatOf(int32_t n, int64_t barStart, const TonalMeter& meter) const {
        return BeatOfTick(Row(n).Start, song_.TicksPerQuarter, meter.BeatsPerBar, barStart,
                          meter.Denominator);
    }

    ModeWeights Weights(int key, int32_t first, int32_t last) const {
        const KeyFacts* facts = FactsOf(key);
        if (!facts) return {};
        if (first == 0) first = 1;
        const auto sum = [&](const WeightList& list) {
            const auto lo = std::lower_bound(list.Rows.begin(), list.Rows.end(), first);
            const auto hi = std::upper_bound(list.Rows.begin(), list.Rows.end(), last);
            if (hi <= lo) return int64_t{0};
            return list.Sums[static_cast<size_t>(hi - list.Rows.begin())] -
                   list.Sums[static_cast<size_t>(lo - list.Rows.begin())];
        };
        return {sum(major_[static_cast<size_t>(facts->MajorTonic)]),
                sum(minor_[static_cast<size_t>(facts->MinorTonic)])};
    }

    // Some note row first..last has pitch class pc.
    bool NoteWithPcIn(int pc, int32_t first, int32_t last) const {
        if (pc < 0 || pc > 11) return false;
        const auto& rows = notesByPc_[static_cast<size_t>(pc)];
        const auto it = std::lower_bound(rows.begin(), rows.end(), first);
        return it != rows.end() && *it <= last;
    }

    bool BarHasPc(int64_t bar, int pc) const {
        if (bar < 1 || bar >= static_cast<int64_t>(barPcs_.size()) || pc < 0 || pc > 11)
            return false;
        return (barPcs_[static_cast<size_t>(bar)] >> pc) & 1u;
    }

    // Some note row of the bar has the key number.
    bool BarHasKey(int64_t bar, int64_t keyNumber) {
        if (bar != keysBar_) {
            keysBar_ = bar;
            barKeys_.clear();
            const Range r = BarRange(bar);
            for (int32_t n = r.First; n <= r.Last; ++n)
                if (Row(n).IsNote()) barKeys_.push_back(Row(n).Type);
            std::sort(barKeys_.begin(), barKeys_.end());
        }
        return std::binary_search(barKeys_.begin(), barKeys_.end(), keyNumber);
    }

    // Some note row of the bar, after row `after`, of channel `kind`, at the beat, has the
    // key number.
    bool KeyAtBeat(BeatPos pos, const TonalMeter& meter, int32_t kind, int64_t keyNumber,
                   int32_t after) {
        const BeatIndex& index = IndexOf(pos.Bar, meter);
        const auto probe = std::make_tuple(pos.Beat, kind, keyNumber, after + int64_t{1});
        const auto it = std::lower_bound(index.ByKey.begin(), index.ByKey.end(), probe);
        return it != index.ByKey.end() && std::get<0>(*it) == pos.Beat &&
               std::get<1>(*it) == kind && std::get<2>(*it) == keyNumber;
    }

    bool PcAtBeat(BeatPos pos, const TonalMeter& meter, int32_t kind, int pc) {
        const BeatIndex& index = IndexOf(pos.Bar, meter);
        return std::binary_search(index.ByPc.begin(), index.ByPc.end(),
                                  std::make_tuple(pos.Beat, kind, pc));
    }

  private:
    struct WeightList {
        std::vector<int32_t> Rows;
        std::vector<int64_t> Sums{0}; // Sums[i]: weight of the first i rows
        void Add(int32_t row, int64_t weight) {
            Rows.push_back(row);
            Sums.push_back(Sums.back() + weight);
        }
    };

    // The note rows of one bar by beat, channel and key number (or pitch class), under one
    // meter.
    struct BeatIndex {
        int64_t Bar = -1;
        TonalMeter Meter{};
        std::vector<std::tuple<int64_t, int32_t, int64_t, int64_t>> ByKey; // ..., row
        std::vector<std::tuple<int64_t, int32_t, int>> ByPc;
    };

    void IndexChords() {
        for (int32_t n = 1; n <= lastRow_; ++n) {
            const AAOutRecord& c = Chord(n);
            if (c.ChordRoot == kNoRoot) continue;
            const int weight = c.OnBarStart ? 2 : 1;
            const size_t pc = static_cast<size_t>(c.ChordRoot % 12);
            if (c.ChordCode == kMajor || c.ChordCode == kAugmented) major_[pc].Add(n, weight);
            if (c.ChordCode == kMinor || c.ChordCode == kDiminished) minor_[pc].Add(n, weight);
        }
    }

    void IndexNotes() {
        for (int32_t n = 0; n <= lastRow_; ++n)
            if (Row(n).IsNote())
                notesByPc_[static_cast<size_t>(PitchClassOf(Row(n).Type))].push_back(n);
    }

    void IndexBarPcs() {
        const int64_t bars = std::min<int64_t>(table_.LastBar, rows_.BarTableEnd());
        barPcs_.assign(static_cast<size_t>(std::max<int64_t>(bars, 0)), 0);
        for (int64_t b = 1; b < bars; ++b) {
            const Range r = BarRange(b);
            for (int32_t n = r.First; n <= r.Last; ++n)
                if (Row(n).IsNote())
                    barPcs_[static_cast<size_t>(b)] |=
                        static_cast<uint16_t>(1u << PitchClassOf(Row(n).Type));
        }
    }

    const BeatIndex& IndexOf(int64_t bar, const TonalMeter& meter) {
        for (const BeatIndex& index : beatIndexes_)
            if (index.Bar == bar && index.Meter.BeatsPerBar == meter.BeatsPerBar &&
                index.Meter.Denominator == meter.Denominator)
                return index;
        BeatIndex& index = beatIndexes_[nextSlot_];
        nextSlot_ = (nextSlot_ + 1) % beatIndexes_.size();
        index = BeatIndex{bar, meter, {}, {}};
        const Range r = BarRange(bar);
        const int64_t start = BarStart(bar);
        for (int32_t n = r.First; n <= r.Last; ++n) {
            const EventRow& row = Row(n);
            if (!row.IsNote()) continue;
            const int64_t beat = BeatOf(n, start, meter);
            index.ByKey.emplace_back(beat, row.Kind, row.Type, n);
            index.ByPc.emplace_back(beat, row.Kind, PitchClassOf(row.Type));
        }
        std::sort(index.ByKey.begin(), index.ByKey.end());
        std::sort(index.ByPc.begin(), index.ByPc.end());
        return index;
    }

    const Song& song_;
    const RoundedTable& table_;
    TableRows rows_;
    int32_t lastRow_ = -1;
    std::array<WeightList, 12> major_;
    std::array<WeightList, 12> minor_;
    std::array<std::vector<int32_t>, 12> notesByPc_;
    std::vector<uint16_t> barPcs_;
    int64_t keysBar_ = -1;
    std::vector<int64_t> barKeys_;
    std::array<BeatIndex, 3> beatIndexes_;
    size_t nextSlot_ = 0;
};

// --- the rules, over the lookups ------------------------------------------------------------

bool DominantFollowsIn(TonalRows& rows, int64_t keyNumber, int32_t bar, int key) {
    const KeyFacts* facts = FactsOf(key);
    if (!facts) return false;
    const int pc = PitchClassOf(keyNumber);
    return pc == facts->Dominant && rows.BarHasPc(int64_t{bar} + 1, pc);
}

bool KeyChangeCheckIn(TonalRows& rows, const KeyChangeQuery& q) {
    if (!rows.Readable(q.NoteRow) || !rows.Readable(q.ChordRow) || !FactsOf(q.Key)) return false;
    const EventRow& n = rows.Row(q.NoteRow);
    const int64_t key = n.Type;
    const int pc = PitchClassOf(key);

    // The foreign note must belong to the chord before it.
    bool ok = IsUnstackedCode(q.ChordCode) ? false
                                           : ChordTonesHold(rows.Chord(q.ChordRow).ChordTones, pc);

    // It must come back in the next bar, and no semitone neighbour may stand there.
    const int64_t next = int64_t{q.Bar} + 1;
    if (rows.BarHasKey(next, key - 1) || rows.BarHasKey(next, key + 1)) ok = false;
    const bool recurs = rows.BarHasKey(next, key) && KeyToneFlags(key, q.Key).OffScale;

    // A raised sixth climbing a whole tone to the raised seventh is melodic minor.
    if (q.RaisedSixth) {
        const KeyFacts& facts = *FactsOf(q.Key);
        const int r7 = facts.RaisedSeventh;
        const BeatPos after = FollowingBeat({q.Bar, q.NoteBeat}, q.Meter);
        if (KeyToneFlags(r7, q.Key).OffScale && PitchClassOf(int64_t{r7} - pc) == 2 &&
            rows.PcAtBeat(after, q.Meter, n.Kind, r7))
            ok = false;
    }
    return ok && recurs;
}

// --- the pass -----------------------------------------------------------------------------

struct KeyMarks {
    std::array<bool, 8> Sharps{}; // 1-based
    std::array<bool, 8> Flats{};
    std::array<bool, 8> SharpsCancelled{};
    std::array<bool, 8> FlatsCancelled{};

    void ResetFrom(int k) {
        if (k >= 1 && k <= 7)
            for (int i = 1; i <= 7; ++i) Sharps[static_cast<size_t>(i)] = i <= k;
        if (k >= 8 && k <= 14)
            for (int i = 1; i <= 7; ++i) Flats[static_cast<size_t>(i)] = i <= k - 7;
        if (k == 0) {
            Sharps.fill(false);
            Flats.fill(false);
        }
        SharpsCancelled.fill(false);
        FlatsCancelled.fill(false);
    }

    // Records the foreign pitch class q against key k.
    void Mark(int k, int q) {
        if (k == 0) {
            for (const NeutralMark& m : kNeutralMarks)
                if (m.Pc == q)
                    Sharps[static_cast<size_t>(m.Sharp)] = Flats[static_cast<size_t>(m.Flat)] =
                        true;
            return;
        }
        const bool sharpKey = k <= 7;
        const auto& pcs = sharpKey ? kSharpPcs : kFlatPcs;
        const auto& cancelPcs = sharpKey ? kSharpCancelPcs : kFlatCancelPcs;
        auto& marks = sharpKey ? Sharps : Flats;
        auto& cancelled = sharpKey ? SharpsCancelled : FlatsCancelled;
        for (size_t i = 1; i <= 7; ++i) {
            if (pcs[i] == q) marks[i] = true;
            if (cancelPcs[i] == q) cancelled[i] = true;
        }
    }

    // The key the marks point to from key k, if any.
    bool Candidate(int k, int& N) const {
        bool found = false;
        const auto run = [&](const std::array<bool, 8>& set, int from, int to, int step,
                             auto keyOf) {
            for (int i = from; i >= 1 && i <= 7 && (step > 0 ? i <= to : i >= to); i += step) {
                if (!set[static_cast<size_t>(i)]) break;
                N = keyOf(i);
                found = true;
            }
        };
        if (k == 0) {
            run(Sharps, 1, 7, 1, [](int i) { return i; });
            if (!found) run(Flats, 1, 7, 1, [](int i) { return i + 7; });
        } else if (k <= 7) {
            run(Sharps, k + 1, 7, 1, [](int i) { return i; });
            if (!found) run(SharpsCancelled, k, 1, -1, [](int i) { return i - 1; });
        } else {
            const int f = k - 7;
            run(Flats, f + 1, 7, 1, [](int i) { return i + 7; });
            if (!found) run(FlatsCancelled, f, 1, -1, [](int i) { return i == 1 ? 0 : i + 6; });
        }
        return found;
    }
};

class TonalWalk {
  public:
    TonalWalk(const Song& song, RoundedTable& table, Progress& progress)
        : table_(table), rows_(song, table), records_(song, table, RowReach::ThroughEndRow),
          gate_(progress) {}

    void Run() {
        if (rows_.LastRow() < 0) return;
        ReadFirstKey();
        meter_ = {table_.FirstMeterNum, table_.FirstMeterDen};
        for (int32_t b = 1; b < table_.LastBar; ++b) {
            if (b + 1 >= rows_.BarTableEnd()) break; // no rows left
            gate_.ShowShare(b, table_.LastBar);
            WalkBar(b);
        }
    }

  private:
    AXRE& Out(int32_t n) { return records_.Axre(n); }
    const EventRow& Row(int32_t n) const { return rows_.Row(n); }

    // The first key row before any note sets the key the song starts in.
    void ReadFirstKey() {
        for (int32_t j = 1; j <= rows_.LastRow(); ++j) {
            const EventRow& row = Row(j);
            if (IsKeyRow(row)) {
                const auto key = KeyIndexOfValue(row.Value);
                if (key) {
                    K_ = *key;
                    Out(j).TAOut.KeyLabel = KeyName(K_);
                }
                Out(j).TAOut.KeyMark = kKeyMarkSet;
                Out(j).TAOut.KeyIndex = static_cast<uint8_t>(K_);
                marks_.ResetFrom(K_);
                T_ = K_;
                return;
            }
            if (row.IsNote()) return;
        }
    }

    void WalkBar(int32_t b) {
        const TonalRows::Range range = rows_.BarRange(b);
        for (int32_t j = range.First; j <= range.Last; ++j)
            if (Row(j).Is(kMeterRow)) meter_ = {Row(j).Value, Row(j).Duration};
        barStart_ = rows_.BarStart(b);
        for (int32_t j = range.First; j <= range.Last; ++j) WalkRow(j, b);
    }

    void WalkRow(int32_t j, int32_t b) {
        const EventRow& row = Row(j);
        const bool note = row.IsNote();
        const int64_t beat = note ? rows_.BeatOf(j, barStart_, meter_) : 0;
        TakeChordRow(j);
        if (note) StartRegion(j, b, beat);
        if (note) WatchDominant(j, b, beat);
        if (note) TakeNote(j);
        const bool off = note && nTones_.OffScale;
        if (off) RecordOffKey(j, b, beat);
        if (nTones_.RaisedSeventh) Out(latestChord_).LeadingTone = 1;
        const bool keyRow = IsKeyRow(row) && j > 2;
        if (!(keyRow || off || j == table_.LastNoteRow || minorPending_)) return;
        if (keyRow) ApplyKeyRow(j);
        const Resolution res = Resolve(off);
        Label(j, res);
        if (off) CheckChange(j, b, beat);
        if (sameKeyRow_)
            sameKeyRow_ = false;
        else
            regionClosed_ = true;
    }

    // Step 1: every walked row loses its tonic; chord rows become the latest chord.
    void TakeChordRow(int32_t j) {
        Out(j).Tonic = kNoTonic;
        const uint8_t code = Out(j).AAOut.ChordCode;
        if (IsChordCode(code)) latestChord_ = j, latestCode_ = code;
    }

    // Step 2: a note opens a region after a close or a weighed dominant, unless it stands
    // on the dominant's own beat.
    void StartRegion(int32_t j, int32_t b, int64_t beat) {
        if (!(minorPending_ || regionClosed_)) return;
        if (dominant_.Bar == b && dominant_.Beat == beat) return;
        if (minorPending_) majorDue_ = true;
        minorPending_ = regionClosed_ = false;
        Out(j).TAOut.KeyLabel.clear();
        labelRow_ = latestChord_;
        regionStart_ = j;
        if (changeFound_ && N_ != K_) {
            Out(j).TAOut.KeyLabel = std::string("|") + KeyName(N_) + "|";
            Out(j).TAOut.KeyMark = kKeyMarkSet;
            Out(j).TAOut.KeyIndex = static_cast<uint8_t>(N_);
            K_ = N_;
            marks_.ResetFrom(K_);
            changeFound_ = false;
            T_ = K_;
        }
    }

    // Step 3: a dominant heard again in the next bar weighs the region so far.
    void WatchDominant(int32_t j, int32_t b, int64_t beat) {
        if (!DominantFollowsIn(rows_, Row(j).Type, b, K_)) return;
        dominant_ = {b, beat};
        const ModeWeights w = rows_.Weights(K_, regionStart_, j);
        minorPending_ = weighAgain_ = w.Major < w.Minor;
    }

    // Step 4.
    void TakeNote(int32_t j) {
        n_ = j;
        nTones_ = KeyToneFlags(Row(j).Type, K_);
    }

    // Step 5: the foreign note is recorded on the latest chord row.
    void RecordOffKey(int32_t j, int32_t b, int64_t beat) {
        dominant_ = {b, beat};
        AXRE& chord = Out(latestChord_);
        chord.OffKeyTone = 1;
        if (chord.OffKeyCount < kMaxOffKeyPcs) {
            ++chord.OffKeyCount;
            chord.OffKeyPcs[chord.OffKeyCount] = static_cast<uint8_t>(PitchClassOf(Row(j).Type));
        }
    }

    // Step 8: a later key row sets the key; repeating the key keeps the region open.
    void ApplyKeyRow(int32_t j) {
        const int previous = K_;
        if (const auto key = KeyIndexOfValue(Row(j).Value)) K_ = *key;
        if (K_ == previous) {
            sameKeyRow_ = true;
            return;
        }
        Out(j).TAOut.KeyLabel = KeyName(K_);
        marks_.ResetFrom(K_);
        T_ = K_;
    }

    struct Resolution {
        bool Mixed = true;
        bool Up = false;
        bool Down = false;
    };

    // Step 9: where note n goes in its voice on its beat and the next one.
    Resolution Resolve(bool off) {
        Resolution res;
        if (!((off && nTones_.RaisedSeventh) || weighAgain_)) return res;
        weighAgain_ = false;
        const EventRow& n = Row(n_);
        const int64_t key = n.Type;
        const auto look = [&](BeatPos pos, int32_t after) {
            if (rows_.KeyAtBeat(pos, meter_, n.Kind, key + 1, after)) res.Up = true;
            if (rows_.KeyAtBeat(pos, meter_, n.Kind, key - 1, after)) res.Down = true;
        };
        look(dominant_, n_);
        look(FollowingBeat(dominant_, meter_), -1);
        res.Mixed = res.Up == res.Down;
        return res;
    }

    void SetMode(const char* label, int mode) {
        AXRE& out = Out(labelRow_);
        out.TAOut.KeyModeLabel = label;
        out.Tonic = static_cast<uint8_t>(TonicOf(mode, T_));
        out.Mode = static_cast<uint8_t>(mode);
    }

    // Step 10: the label row of the region gets its mode.
    void Label(int32_t j, const Resolution& res) {
        if (majorDue_) {
            SetMode("Maj**", 1);
            majorDue_ = false;
            return;
        }
        if (regionClosed_) return;
        if (res.Mixed) {
            const ModeWeights w = rows_.Weights(K_, regionStart_, j);
            if (w.Minor > w.Major) return SetMode("min", 2);
            if (w.Minor < w.Major) return SetMode("Maj", 1);
            Out(labelRow_).TAOut.KeyModeLabel = w.Minor < 2 ? "TX" : "min/Maj";
            Out(labelRow_).ModeOpen = 1;
            return;
        }
        const int pc = PitchClassOf(Row(n_).Type);
        const int neighbour = PitchClassAdd(pc, res.Up ? -1 : 1);
        if (rows_.NoteWithPcIn(neighbour, labelRow_, n_)) return SetMode("Maj*", 1);
        if (res.Up) return SetMode("min*", 2);
        SetMode("Maj*", 1);
    }

    // Step 11: a confirmed foreign note moves the marks and maybe names a new key.
    void CheckChange(int32_t j, int32_t b, int64_t beat) {
        KeyChangeQuery q;
        q.ChordRow = latestChord_;
        q.ChordCode = latestCode_;
        q.Bar = b;
        q.Key = K_;
        q.Meter = meter_;
        q.NoteRow = n_;
        q.RaisedSixth = nTones_.RaisedSixth;
        q.NoteBeat = beat;
        if (!KeyChangeCheckIn(rows_, q)) return;
        marks_.Mark(K_, PitchClassOf(Row(n_).Type));
        changeFound_ = marks_.Candidate(K_, N_);
        if (!regionClosed_ && !changeFound_) Out(j).TAOut.KeyModeLabel = "TX";
    }

    RoundedTable& table_;
    TonalRows rows_;
    WritableRows records_;
    PercentGate gate_;
    TonalMeter meter_;
    int64_t barStart_ = 0;

    int K_ = 0;
    int T_ = 0;
    KeyMarks marks_;
    int N_ = 0;
    bool changeFound_ = false;
    int32_t regionStart_ = 0;
    int32_t labelRow_ = 0;
    int32_t latestChord_ = 0;
    int latestCode_ = 0;
    int32_t n_ = 0;
    KeyTones nTones_;
    BeatPos dominant_{};
    bool regionClosed_ = true;
    bool minorPending_ = false;
    bool weighAgain_ = false;
    bool majorDue_ = false;
    bool sameKeyRow_ = false;
};

} // namespace

KeyTones KeyToneFlags(int64_t keyNumber, int key) {
    const KeyFacts* facts = FactsOf(key);
    if (!facts) return {};
    const int pc = PitchClassOf(keyNumber);
    const auto& off = facts->OffScale;
    return {std::find(off.begin(), off.end(), pc) != off.end(), pc == facts->RaisedSeventh,
            pc == facts->RaisedSixth};
}

ModeWeights ChordWeights(const Song& song, const RoundedTable& table, int key, int32_t first,
                         int32_t last) {
    return TonalRows(song, table).Weights(key, first, last);
}

int TonicOf(int mode, int key) {
    const KeyFacts* facts = FactsOf(key);
    if (!facts) return kNoTonic;
    return mode == 1 ? facts->MajorTonic : facts->MinorTonic;
}

bool DominantFollows(const Song& song, const RoundedTable& table, int64_t keyNumber, int32_t bar,
                     int key) {
    TonalRows rows(song, table);
    return DominantFollowsIn(rows, keyNumber, bar, key);
}

bool KeyChangeCheck(const Song& song, const RoundedTable& table, const KeyChangeQuery& query) {
    TonalRows rows(song, table);
    return KeyChangeCheckIn(rows, query);
}

void TonalAnalysis(const Song& song, RoundedTable& table, const AnalysisOptions&,
                   Progress& progress) {
    // Found key changes are always applied; the hidden option has no say in them.
    progress.Begin("Generate Tonal Analysis ...");
    TonalWalk(song, table, progress).Run();
}

} // namespace korvel
