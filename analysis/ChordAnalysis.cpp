#include "analysis/ChordAnalysis.h"

#include "analysis/Harmony.h"
#include "rounding/TableRows.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace korvel {
namespace {

constexpr int kNoChordType = 8; // a beat without a sounding note

// ---- the pass ----

// Carried from beat to beat and across bar lines.
struct RunState {
    PitchClassSet CarryPcs{};
    int CarryLowest = kNoKey;
    bool CarryActive = false;
    bool MergeOpen = false;
    int32_t MergeStart = 0;
    int32_t ChordRow = 1;
    friend bool operator==(const RunState&, const RunState&) = default;
};

// What one beat hears.
struct BeatInput {
    SoundingNotes Sounding{};
    PitchClassSet Set{};
    int Lowest = kNoKey;
    PitchClassSet Next{};
    std::optional<int32_t> OwnRow;
};

// A note row of the bar and the beats 1..beats per bar in which it sounds.
struct NoteSpan {
    int32_t Row;
    int Key;
    int64_t StartBeat;
    int64_t First;
    int64_t Last;
};

// Key counts of the notes sounding at a beat, moved forward beat by beat.
class SoundingSweep {
  public:
    explicit SoundingSweep(const std::vector<NoteSpan>& spans) {
        for (const NoteSpan& s : spans) {
            byFirst_.push_back(&s);
            byLast_.push_back(&s);
        }
        std::sort(byFirst_.begin(), byFirst_.end(),
                  [](const NoteSpan* a, const NoteSpan* b) { return a->First < b->First; });
        std::sort(byLast_.begin(), byLast_.end(),
                  [](const NoteSpan* a, const NoteSpan* b) { return a->Last < b->Last; });
    }

    void AdvanceTo(int64_t beat) {
        for (; in_ < byFirst_.size() && byFirst_[in_]->First <= beat; ++in_)
            ++keys_[static_cast<size_t>(byFirst_[in_]->Key)];
        for (; out_ < byLast_.size() && byLast_[out_]->Last < beat; ++out_)
            --keys_[static_cast<size_t>(byLast_[out_]->Key)];
    }

    bool Sounds(int key) const { return keys_[static_cast<size_t>(key)] > 0; }

  private:
    std::vector<const NoteSpan*> byFirst_, byLast_;
    size_t in_ = 0, out_ = 0;
    std::array<int32_t, kTopKey + 1> keys_{};
};

PitchClassSet PitchClassesOf(const SoundingSweep& sweep) {
    PitchClassSet set{};
    for (int k = 0; k <= kTopKey; ++k)
        if (sweep.Sounds(k)) set[static_cast<size_t>(k % 12)] = true;
    return set;
}

// The beats of one bar: what sounds in each, what follows it, which row starts it.
class BarBeats {
  public:
    BarBeats(std::vector<NoteSpan> spans, int64_t beatsPerBar, const PitchClassSet& nextBar)
        : spans_(std::move(spans)), beatsPerBar_(beatsPerBar), nextBar_(nextBar), now_(spans_),
          ahead_(spans_) {
        for (const NoteSpan& s : spans_)
            if (s.StartBeat == s.First) starts_.emplace_back(s.StartBeat, s.Row);
        std::sort(starts_.begin(), starts_.end());
        eventful_ = {1, 2, beatsPerBar_};
        for (const NoteSpan& s : spans_)
            for (int64_t m : {s.First - 1, s.First, s.First + 1, s.Last, s.Last + 1})
                eventful_.push_back(m);
        std::sort(eventful_.begin(), eventful_.end());
        eventful_.erase(std::unique(eventful_.begin(), eventful_.end()), eventful_.end());
    }

    BarBeats(const BarBeats&) = delete; // the sweeps point into spans_
    BarBeats& operator=(const BarBeats&) = delete;

    // Beats are read in rising order.
    BeatInput InputAt(int64_t n) {
        BeatInput in;
        now_.AdvanceTo(n);
        for (int k = 0; k <= kTopKey; ++k) {
            if (!now_.Sounds(k)) continue;
            in.Sounding[static_cast<size_t>(k)] = true;
            in.Set[static_cast<size_t>(k % 12)] = true;
            in.Lowest = std::min(in.Lowest, k);
        }
        while (nextStart_ < starts_.size() && starts_[nextStart_].first < n) ++nextStart_;
        if (nextStart_ < starts_.size() && starts_[nextStart_].first == n)
            in.OwnRow = starts_[nextStart_].second;
        if (n < beatsPerBar_) {
            ahead_.AdvanceTo(n + 1);
            in.Next = PitchClassesOf(ahead_);
        } else {
            in.Next = nextBar_;
        }
        return in;
    }

    // The first beat after n whose input may differ from the beat before it; every beat in
    // between hears what beat n heard.
    int64_t EventfulAfter(int64_t n) const {
        const auto later = std::upper_bound(eventful_.begin(), eventful_.end(), n);
        return later == eventful_.end() ? beatsPerBar_ + 1 : *later;
    }

  private:
    std::vector<NoteSpan> spans_;
    int64_t beatsPerBar_;
    PitchClassSet nextBar_;
    SoundingSweep now_, ahead_;
    std::vector<std::pair<int64_t, int32_t>> starts_; // (start beat, row): the chord rows
    size_t nextStart_ = 0;
    std::vector<int64_t> eventful_;
};

// Beats whose tones were carried on take the label the carry run ends with.
bool IsCarriedLabel(uint8_t code) {
    return code == kThirdOnly || code == kFifthOnly || code == kUnrecognised;
}

class ChordPass {
  public:
    ChordPass(const Song& song, RoundedTable& table)
        : song_(song), table_(table), rows_(song, table, RowReach::ThroughEndRow),
          beatsPerBar_(table.FirstMeterNum), denominator_(table.FirstMeterDen) {}

    void Run(Progress& progress) {
        progress.Begin("Generate Chord Analysis ...");
        PercentGate gate(progress);
        const int64_t bars = static_cast<int64_t>(table_.LastBar) - 1;
        // A bar without a recorded bar row has no rows and, with no carry crossing a bar
        // line, changes nothing.
        const int64_t walked = std::min<int64_t>(bars, rows_.BarTableEnd() - 1);
        for (int64_t b = 1; b <= walked; ++b) {
            gate.ShowShare(static_cast<double>(b), table_.LastBar);
            AnalyseBar(b);
        }
        if (walked < bars && bars >= 1) gate.ShowShare(static_cast<double>(bars), table_.LastBar);
    }

  private:
    const EventRow& RowAt(int64_t n) const { return rows_.Row(n); }

    int64_t BeatOf(int64_t tick, int64_t barStart) const {
        return BeatOfTick(tick, song_.TicksPerQuarter, beatsPerBar_, barStart, denominator_);
    }

    static bool IsUsableNote(const EventRow& row) {
        return row.IsNote() && row.Type >= 0 && row.Type <= kTopKey;
    }

    void ApplyMeterRows(TableRows::Range bar) {
        for (int64_t n = bar.First; n <= bar.Last; ++n) {
            const EventRow& row = RowAt(n);
            if (!row.Is(kMeterRow)) continue;
            beatsPerBar_ = row.Value;
            denominator_ = row.Duration;
        }
    }

    std::vector<NoteSpan> NoteSpans(TableRows::Range bar, int64_t barStart) const {
        std::vector<NoteSpan> spans;
        for (int64_t n = bar.First; n <= bar.Last; ++n) {
            const EventRow& row = RowAt(n);
            if (!IsUsableNote(row)) continue;
            const int64_t s = BeatOf(row.Start, barStart);
            const int64_t e = BeatOf(static_cast<int64_t>(row.Start) + row.Duration - 1, barStart);
            const int64_t firstBeat = std::max<int64_t>(s, 1);
            const int64_t lastBeat = std::min<int64_t>(e, beatsPerBar_);
            if (firstBeat <= lastBeat)
                spans.push_back({static_cast<int32_t>(n), row.Type, s, firstBeat, lastBeat});
        }
        return spans;
    }

    // Pitch classes of the next bar's notes that start on its first beat, counted against
    // this bar's start and meter.
    PitchClassSet NextBarOpening(int64_t b, int64_t barStart) const {
        PitchClassSet set{};
        if (b >= static_cast<int64_t>(table_.LastBar) - 1) return set;
        const TableRows::Range next = rows_.BarRange(b + 1);
        for (int64_t n = next.First; n <= next.Last; ++n) {
            const EventRow& row = RowAt(n);
            if (IsUsableNote(row) && BeatOf(row.Start, barStart) == 1)
                set[static_cast<size_t>(row.Type % 12)] = true;
        }
        return set;
    }

    void AnalyseBar(int64_t b) {
        const TableRows::Range bar = rows_.BarRange(b);
        const int64_t barStart = RowAt(rows_.BarRow(b)).Start;
        ApplyMeterRows(bar);
        if (beatsPerBar_ <= 0) return;

        BarBeats beats(NoteSpans(bar, barStart), beatsPerBar_, NextBarOpening(b, barStart));
        for (int64_t n = 1; n <= beatsPerBar_;) {
            const RunState before = run_;
            AnalyseBeat(beats.InputAt(n), n == 1, n == beatsPerBar_);
            // Unchanged state and unchanged input: the beats up to the next eventful one
            // would write the same again.
            n = run_ == before ? beats.EventfulAfter(n) : n + 1;
        }
    }

    // One beat: merge the carry, name what sounds, carry what leads on, relabel the run.
    void AnalyseBeat(BeatInput in, bool firstBeat, bool lastBeat) {
        if (in.OwnRow) run_.ChordRow = *in.OwnRow;
        MergeCarry(in);
        run_.CarryActive = false;
        ChordGrid grid{};
        int type = kNoChordType;
        if (CountOf(in.Set) > 0) {
            const ChordRecognition found = RecogniseChord(in.Sounding, in.Set, in.Lowest, grid);
            type = found.Type;
            if (!found.Recognised) {
                grid = {};
                type = SettleUnrecognised(in.Set, in.Next, in.Lowest, type, lastBeat);
            }
            WriteChord(run_.ChordRow, NameChord(type, grid), ChordToneList(grid), firstBeat);
        }
        RelabelCarriedBeats(type, grid);
    }

    void MergeCarry(BeatInput& in) {
        if (run_.CarryActive) {
            for (size_t p = 0; p < 12; ++p) in.Set[p] = in.Set[p] || run_.CarryPcs[p];
            in.Lowest = std::min(in.Lowest, run_.CarryLowest);
        }
        run_.CarryPcs = {};
    }

    void OpenMerge() {
        if (run_.MergeOpen) return;
        run_.MergeOpen = true;
        run_.MergeStart = run_.ChordRow;
    }

    void Carry(int lowest, bool lastBeat) {
        if (lastBeat) return;
        run_.CarryActive = true;
        run_.CarryLowest = lowest;
        OpenMerge();
    }

    // The type of a beat whose tones did not stack; may carry them into the next beat.
    int SettleUnrecognised(PitchClassSet& set, const PitchClassSet& next, int lowest, int type,
                           bool lastBeat) {
        const int count = CountOf(set);
        if (count > 2) {
            for (size_t p = 0; p < 12; ++p) set[p] = set[p] && !next[p];
            if (KeepLinkedTones(set)) return ApplyLinkRule(set, next, lowest, type, lastBeat);
            return 0;
        }
        if (count == 2 && HasThirdOrFifthAbove(set))
            return ApplyLinkRule(set, next, lowest, type, lastBeat);
        if (!lastBeat) run_.CarryPcs = set;
        Carry(lowest, lastBeat);
        return type;
    }

    static bool HasThirdOrFifthAbove(const PitchClassSet& set) {
        for (int p = 0; p < 12; ++p)
            if (set[static_cast<size_t>(p)] &&
                (Holds(set, p + 3) || Holds(set, p + 4) || Holds(set, p + 7)))
                return true;
        return false;
    }

    static bool LinkedTo(const PitchClassSet& set, int p) {
        return Holds(set, p + 3) || Holds(set, p - 3) || Holds(set, p + 4) || Holds(set, p - 4) ||
               Holds(set, p + 7) || Holds(set, p - 7);
    }

    // Keeps the tones that have a third or fifth left in the set; true when one was kept.
    static bool KeepLinkedTones(PitchClassSet& set) {
        bool kept = false;
        for (int p = 0; p < 12; ++p) {
            if (!set[static_cast<size_t>(p)]) continue;
            if (LinkedTo(set, p))
                kept = true;
            else
                set[static_cast<size_t>(p)] = false;
        }
        return kept;
    }

    // Tones leading by a third or fifth into the next beat are carried there; without any,
    // a bare third or fifth names the beat.
    int ApplyLinkRule(const PitchClassSet& set, const PitchClassSet& next, int lowest, int type,
                      bool lastBeat) {
        bool linked = false;
        for (int p = 0; p < 12; ++p) {
            if (set[static_cast<size_t>(p)] && LinkedTo(next, p)) {
                run_.CarryPcs[static_cast<size_t>(p)] = true;
                linked = true;
            }
        }
        if (linked) {
            Carry(lowest, lastBeat);
            return type;
        }
        for (int p = 0; p < 12; ++p) {
            if (!set[static_cast<size_t>(p)]) continue;
            if (Holds(set, p + 3) || Holds(set, p + 4)) type = 1;
            if (Holds(set, p + 7)) type = 2;
        }
        return type;
    }

    void WriteChord(int64_t row, const ChordName& name, const std::string& tones, bool onBarStart) {
        if (row < 1 || !rows_.InReach(row)) return;
        AAOutRecord& out = rows_.Axre(row).AAOut;
        out.ChordTones = tones;
        out.ChordLabel = name.Label;
        out.ChordRoot = name.Root;
        if (name.Code) out.ChordCode = *name.Code;
        out.OnBarStart = onBarStart ? 1 : 0;
    }

    // The beats carried into this one take its label once the carry run ends.
    void RelabelCarriedBeats(int type, const ChordGrid& grid) {
        if (run_.CarryActive || !run_.MergeOpen) return;
        run_.MergeOpen = false;
        const ChordName name = NameChord(type, grid);
        const std::string tones = ChordToneList(grid);
        const int64_t from = std::max<int64_t>(run_.MergeStart, 1);
        const int64_t to = std::min<int64_t>(static_cast<int64_t>(run_.ChordRow) - 1, rows_.Last());
        for (int64_t k = from; k <= to; ++k)
            if (IsCarriedLabel(rows_.Axre(k).AAOut.ChordCode)) WriteChord(k, name, tones, false);
    }

    const Song& song_;
    RoundedTable& table_;
    WritableRows rows_;
    int64_t beatsPerBar_;
    int64_t denominator_;
    RunState run_;
};

} // namespace

void ChordAnalysis(const Song& song, RoundedTable& table, Progress& progress) {
    ChordPass(song, table).Run(progress);
}

} // namespace korvel