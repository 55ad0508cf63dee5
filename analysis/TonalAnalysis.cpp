#include "analysis/TonalAnalysis.h"

#include "analysis/TonalRows.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace korvel {

namespace {

using namespace tonal;

// --- the marks of the circle of fifths ----------------------------------------------------

// One mark for each sharp or flat of a signature, 1-based.
template <typename T> using SignMarks = std::array<T, kMaxKeySigns + 1>;

// Pitch classes of the circle-of-fifths marks.
constexpr SignMarks<int> kSharpPcs = {-1, 6, 1, 8, 3, 10, 5, 0};
constexpr SignMarks<int> kFlatPcs = {-1, 10, 3, 8, 1, 6, 11, 4};
constexpr SignMarks<int> kSharpCancelPcs = {-1, 5, 0, 7, 2, 9, 4, 11};
constexpr SignMarks<int> kFlatCancelPcs = {-1, 11, 4, 9, 2, 7, 0, 5};

// In C/a a black key may be the start of either way round the circle: it marks both.
struct NeutralMark {
    int Pc;
    int Sharp;
    int Flat;
};
constexpr std::array<NeutralMark, 5> kNeutralMarks = {
    {{6, 1, 5}, {1, 2, 4}, {8, 3, 3}, {3, 4, 2}, {10, 5, 1}}};

constexpr uint8_t kMaxOffKeyPcs = 100;

bool IsKeyRow(const EventRow& row) {
    return row.Is(kKeyRow);
}

// --- the pass -----------------------------------------------------------------------------

struct KeyMarks {
    SignMarks<bool> Sharps{};
    SignMarks<bool> Flats{};
    SignMarks<bool> SharpsCancelled{};
    SignMarks<bool> FlatsCancelled{};

    void ResetFrom(int k) {
        const int signs = AccidentalsOfKey(k);
        if (IsSharpKey(k))
            for (int i = 1; i <= kMaxKeySigns; ++i) Sharps[static_cast<size_t>(i)] = i <= signs;
        if (IsFlatKey(k))
            for (int i = 1; i <= kMaxKeySigns; ++i) Flats[static_cast<size_t>(i)] = i <= signs;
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
        const bool sharpKey = IsSharpKey(k);
        const auto& pcs = sharpKey ? kSharpPcs : kFlatPcs;
        const auto& cancelPcs = sharpKey ? kSharpCancelPcs : kFlatCancelPcs;
        auto& marks = sharpKey ? Sharps : Flats;
        auto& cancelled = sharpKey ? SharpsCancelled : FlatsCancelled;
        for (size_t i = 1; i < pcs.size(); ++i) {
            if (pcs[i] == q) marks[i] = true;
            if (cancelPcs[i] == q) cancelled[i] = true;
        }
    }

    // The key the marks point to from key k, if any.
    bool Candidate(int k, int& N) const {
        bool found = false;
        const auto run = [&](const SignMarks<bool>& set, int from, int to, int step, auto keyOf) {
            for (int i = from; i >= 1 && i <= kMaxKeySigns && (step > 0 ? i <= to : i >= to);
                 i += step) {
                if (!set[static_cast<size_t>(i)]) break;
                N = keyOf(i);
                found = true;
            }
        };
        // Marks on the signs past the key's own add them; cancelled signs, from its last one back,
        // take them away.
        const int signs = AccidentalsOfKey(k);
        if (k == 0) {
            run(Sharps, 1, kMaxKeySigns, 1, SharpKey);
            if (!found) run(Flats, 1, kMaxKeySigns, 1, FlatKey);
        } else if (IsSharpKey(k)) {
            run(Sharps, signs + 1, kMaxKeySigns, 1, SharpKey);
            if (!found) run(SharpsCancelled, signs, 1, -1, [](int i) { return SharpKey(i - 1); });
        } else {
            run(Flats, signs + 1, kMaxKeySigns, 1, FlatKey);
            if (!found) run(FlatsCancelled, signs, 1, -1, [](int i) { return FlatKey(i - 1); });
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
                    key_ = *key;
                    Out(j).TAOut.KeyLabel = KeyName(key_);
                }
                Out(j).TAOut.KeyMark = kKeyMarkSet;
                Out(j).TAOut.KeyIndex = static_cast<uint8_t>(key_);
                marks_.ResetFrom(key_);
                tonicKey_ = key_;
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
        const bool off = note && noteTones_.OffScale;
        if (off) RecordOffKey(j, b, beat);
        if (noteTones_.RaisedSeventh) Out(latestChord_).LeadingTone = 1;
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
        if (changeFound_ && candidateKey_ != key_) {
            Out(j).TAOut.KeyLabel = std::string("|") + KeyName(candidateKey_) + "|";
            Out(j).TAOut.KeyMark = kKeyMarkSet;
            Out(j).TAOut.KeyIndex = static_cast<uint8_t>(candidateKey_);
            key_ = candidateKey_;
            marks_.ResetFrom(key_);
            changeFound_ = false;
            tonicKey_ = key_;
        }
    }

    // Step 3: a dominant heard again in the next bar weighs the region so far.
    void WatchDominant(int32_t j, int32_t b, int64_t beat) {
        if (!DominantFollowsIn(rows_, Row(j).Type, b, key_)) return;
        dominant_ = {b, beat};
        const ModeWeights w = rows_.Weights(key_, regionStart_, j);
        minorPending_ = weighAgain_ = w.Major < w.Minor;
    }

    // Step 4.
    void TakeNote(int32_t j) {
        noteRow_ = j;
        noteTones_ = KeyToneFlags(Row(j).Type, key_);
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
        const int previous = key_;
        if (const auto key = KeyIndexOfValue(Row(j).Value)) key_ = *key;
        if (key_ == previous) {
            sameKeyRow_ = true;
            return;
        }
        Out(j).TAOut.KeyLabel = KeyName(key_);
        marks_.ResetFrom(key_);
        tonicKey_ = key_;
    }

    struct Resolution {
        bool Mixed = true;
        bool Up = false;
        bool Down = false;
    };

    // Step 9: where note n goes in its voice on its beat and the next one.
    Resolution Resolve(bool off) {
        Resolution res;
        if (!((off && noteTones_.RaisedSeventh) || weighAgain_)) return res;
        weighAgain_ = false;
        const EventRow& n = Row(noteRow_);
        const int64_t key = n.Type;
        const auto look = [&](BeatPos pos, int32_t after) {
            if (rows_.KeyAtBeat(pos, meter_, n.Kind, key + 1, after)) res.Up = true;
            if (rows_.KeyAtBeat(pos, meter_, n.Kind, key - 1, after)) res.Down = true;
        };
        look(dominant_, noteRow_);
        look(FollowingBeat(dominant_, meter_), -1);
        res.Mixed = res.Up == res.Down;
        return res;
    }

    void SetMode(const char* label, int mode) {
        AXRE& out = Out(labelRow_);
        out.TAOut.KeyModeLabel = label;
        out.Tonic = static_cast<uint8_t>(TonicOf(mode, tonicKey_));
        out.Mode = static_cast<uint8_t>(mode);
    }

    // Step 10: the label row of the region gets its mode.
    void Label(int32_t j, const Resolution& res) {
        if (majorDue_) {
            SetMode("Maj**", kMajorMode);
            majorDue_ = false;
            return;
        }
        if (regionClosed_) return;
        if (res.Mixed) {
            const ModeWeights w = rows_.Weights(key_, regionStart_, j);
            if (w.Minor > w.Major) return SetMode("min", kMinorMode);
            if (w.Minor < w.Major) return SetMode("Maj", kMajorMode);
            Out(labelRow_).TAOut.KeyModeLabel = w.Minor < 2 ? "TX" : "min/Maj";
            Out(labelRow_).ModeOpen = 1;
            return;
        }
        const int pc = PitchClassOf(Row(noteRow_).Type);
        const int neighbour = PitchClassAdd(pc, res.Up ? -1 : 1);
        if (rows_.NoteWithPcIn(neighbour, labelRow_, noteRow_)) return SetMode("Maj*", kMajorMode);
        if (res.Up) return SetMode("min*", kMinorMode);
        SetMode("Maj*", kMajorMode);
    }

    // Step 11: a confirmed foreign note moves the marks and maybe names a new key.
    void CheckChange(int32_t j, int32_t b, int64_t beat) {
        KeyChangeQuery q;
        q.ChordRow = latestChord_;
        q.ChordCode = latestCode_;
        q.Bar = b;
        q.Key = key_;
        q.Meter = meter_;
        q.NoteRow = noteRow_;
        q.RaisedSixth = noteTones_.RaisedSixth;
        q.NoteBeat = beat;
        if (!KeyChangeCheckIn(rows_, q)) return;
        marks_.Mark(key_, PitchClassOf(Row(noteRow_).Type));
        changeFound_ = marks_.Candidate(key_, candidateKey_);
        if (!regionClosed_ && !changeFound_) Out(j).TAOut.KeyModeLabel = "TX";
    }

    RoundedTable& table_;
    TonalRows rows_;
    WritableRows records_;
    PercentGate gate_;
    TonalMeter meter_;
    int64_t barStart_ = 0;

    int key_ = 0;          // the key in force, 0..14
    int tonicKey_ = 0;     // the key the region's tonic is taken from: the last one set or found
    KeyMarks marks_;       // foreign tones seen since key_ was set
    int candidateKey_ = 0; // where the marks point, when changeFound_
    bool changeFound_ = false;
    int32_t regionStart_ = 0;
    int32_t labelRow_ = 0;
    int32_t latestChord_ = 0;
    int latestCode_ = 0;
    int32_t noteRow_ = 0; // the latest note row, and how its key stands to key_
    KeyTones noteTones_;
    BeatPos dominant_{};
    bool regionClosed_ = true;
    bool minorPending_ = false;
    bool weighAgain_ = false;
    bool majorDue_ = false;
    bool sameKeyRow_ = false;
};

} // namespace

int TonicOf(int mode, int key) {
    const KeyFacts* facts = FactsOf(key);
    if (!facts) return kNoTonic;
    return mode == kMajorMode ? facts->MajorTonic : facts->MinorTonic;
}

void TonalAnalysis(const Song& song, RoundedTable& table, const AnalysisOptions&,
                   Progress& progress) {
    // Found key changes are always applied; the hidden option has no say in them.
    progress.Begin("Generate Tonal Analysis ...");
    TonalWalk(song, table, progress).Run();
}

} // namespace korvel
