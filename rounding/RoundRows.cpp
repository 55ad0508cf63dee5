// Building the rounded table from the loaded one: notes and rests on the grid, held-back
// notes, tied pieces, bar, tempo, meter and key rows, then the trim and the time order.
#include "rounding/RoundRows.h"

#include "rounding/RoundingRule.h"
#include "rounding/TripletPlan.h"
#include "song/Meter.h"

#include <algorithm>
#include <numeric>

namespace korvel {

namespace {

constexpr int64_t kNoNoteInBar = 5000000;

bool IsFrameRow(const EventRow& r) {
    return r.Is(kBarRow) || r.Is(kTempoRow) || r.Is(kMeterRow) || r.Is(kKeyRow);
}

// x raised to the next multiple of m (x itself when it is one, or when there is no bar).
int64_t RaiseToMultiple(int64_t x, int64_t m) {
    if (m <= 0 || x % m == 0) return x;
    return (x / m + 1) * m;
}

class Rounder {
  public:
    Rounder(Song& song, RoundedTable& table, const RoundingValues& values, Progress& progress)
        : song_(song), table_(table), values_(values), rows_(table.RoundedEvents),
          tie_(table.TiePiece), gate_(progress), q_(song.TicksPerQuarter),
          res_(song.ResolutionIndex), step_(GridStep(q_, res_)),
          tieBar_(static_cast<size_t>(song.SelectedCount) + 1), tieRow_(tieBar_.size()) {}

    void Run() {
        Reset();
        plan_ = TripletPlan::Make(song_);
        for (int32_t t = 1; t < song_.LoadedRowCount; ++t) {
            if (t % 10 == 0) gate_.ShowShare(t, song_.LoadedRowCount);
            const EventRow& L = Loaded(t);
            if (t == 2 && !L.Is(kKeyRow)) WriteNew({kOtherRow, 0, 0, 0, 0, kKeyRow, 0});
            Take(t, L);
        }
        Trim();
        SortByStart();
        FindLastNoteAndFirstMeter();
        table_.TupletSpans = plan_.Spans();
    }

  private:
    const EventRow& Loaded(int32_t t) const { return song_.LoadedEvents[static_cast<size_t>(t)]; }

    void Reset() {
        rows_.assign(1, EventRow{});
        tie_.assign(1, 0);
        rows_.reserve(static_cast<size_t>(song_.LoadedRowCount) * 2 + 1000);
        tie_.reserve(rows_.capacity());
        table_.AXREs.clear();
        EmptyChangeLists(table_);
        table_.BarRows.assign(1, 0);
        table_.LastNoteRow = 1;
        table_.TupletSpans.clear();
    }

    void Take(int32_t t, const EventRow& L) {
        if (L.IsNote()) {
            if (song_.SelectedRank[static_cast<size_t>(L.Track)] != -1) TakeNote(t, L);
        } else if (L.Is(kBarRow)) {
            TakeBar(L);
        } else if (L.Is(kTempoRow)) {
            WriteNew({kOtherRow, L.Track, Start(L.Start), 0, L.Value, kTempoRow, 0});
        } else if (L.Is(kMeterRow)) {
            WriteNew({L.Kind, L.Track, Start(barStart_), L.Duration, L.Value, kMeterRow, 0});
            meterNum_ = L.Value;
            meterDen_ = L.Duration;
        } else if (L.Is(kKeyRow)) {
            WriteNew({L.Kind, L.Track, Start(barStart_), 0, L.Value, kKeyRow, 0});
        }
    }

    // --- the grid and the bar ---

    int32_t Start(int64_t tick) const { return static_cast<int32_t>(RoundStart(tick, q_, res_)); }
    int32_t Length(int64_t ticks) const {
        return static_cast<int32_t>(RoundLength(ticks, q_, res_));
    }
    int64_t BarLength() const { return Round(4.0 / meterDen_ * q_ * meterNum_); }
    void Fold(int64_t length) { shortestInBar_ = std::min(shortestInBar_, length); }

    // A note's start on staff s: on its beat's triplet grid, or on the binary one.
    int64_t NoteStart(int32_t s, int64_t tick) const {
        return plan_.Active() ? plan_.Snap(s, tick) : RoundStart(tick, q_, res_);
    }
    // A note's length from rounded start h: its length rounded, or, where a triplet beat holds
    // its start or its end, to its end's grid point; 0 when nothing is left.
    int64_t NoteLength(int32_t s, int64_t h, const EventRow& L) const {
        const int64_t length = Length(L.Duration);
        if (!plan_.Active()) return length;
        if (!plan_.InTriplets(s, h) && !plan_.InTriplets(s, h + length)) return length;
        return std::max<int64_t>(plan_.Snap(s, int64_t{L.Start} + L.Duration) - h, 0);
    }
    // A length between two grid points: exact where triplets may lie between them.
    int32_t GapLength(int64_t ticks) const {
        return plan_.Active() ? static_cast<int32_t>(ticks) : Length(ticks);
    }
    int32_t StepAt(int32_t s, int64_t tick) const {
        return plan_.Active() ? plan_.StepAt(s, tick) : step_;
    }

    // --- rows: written at OutRow, taken back by lowering it ---

    void Reserve() {
        const int64_t most = song_.Limits.MaxRoundedRows;
        if (outRow_ >= most) throw SongTooLarge(PastLimitMessage("rounded rows", most));
        ++outRow_;
        if (rows_.size() <= static_cast<size_t>(outRow_)) {
            rows_.resize(static_cast<size_t>(outRow_) + 1);
            tie_.resize(rows_.size());
        }
    }
    void TakeBack() { --outRow_; }
    EventRow& Out() { return rows_[static_cast<size_t>(outRow_)]; }
    void Write(const EventRow& row) {
        Out() = row;
        tie_[static_cast<size_t>(outRow_)] = 0;
    }
    void WriteNew(const EventRow& row) {
        Reserve();
        Write(row);
    }

    // A rest row of staff s from where it is filled up to `to`, at the reserved row.
    void WriteRest(int32_t s, int64_t to) {
        int64_t from = lastEnd_[static_cast<size_t>(s)];
        Write({kOtherRow, s, static_cast<int32_t>(from), GapLength(to - from), 0, kRestRow, 0});
        Fold(Out().Duration);
        Split(false);
        Reserve();
    }

    // A bar of a meter like 66/1 splits each of its lengths into dozens of whole notes or
    // rests: rows the file does not hold.
    void CountWholePieces(int64_t sixtyFourths) {
        wholePieces_ += std::max<int64_t>(0, sixtyFourths / 64 - 1);
        const int64_t most = song_.Limits.MaxWholePieces;
        if (wholePieces_ > most)
            throw SongTooLarge(
                PastLimitMessage("whole notes and rests split from longer lengths", most));
    }

    // The pieces of note values a length is cut into, in ticks; empty when it stays one.
    std::vector<int32_t> BinaryPieces(int32_t duration) {
        const int64_t u = SixtyFourthsOf(duration, q_);
        if (values_.IsValue(u)) return {};
        CountWholePieces(u);
        std::vector<int32_t> pieces;
        for (int32_t p : SplitDuration(u, values_)) pieces.push_back(Length(int64_t{p} * q_ / 16));
        return pieces;
    }

    // On a grid with triplets the row is cut where it enters or leaves a span of triplets; in
    // a span a length is shown as the value half as long again (3 in the time of 2), unless it
    // fills the span.
    std::vector<int32_t> PiecesWithTriplets(const EventRow& row) {
        const int32_t s = row.Track;
        const int64_t end = int64_t{row.Start} + row.Duration;
        std::vector<int32_t> pieces;
        bool cut = false;
        for (int64_t at = row.Start; at < end;) {
            const TupletSpan* span = plan_.SpanAt(s, at);
            int64_t to = end;
            if (span)
                to = std::min(to, span->End);
            else if (const TupletSpan* next = plan_.SpanAfter(s, at))
                to = std::min(to, next->Start);
            cut = cut || to < end || at > row.Start;
            int64_t from = UnitsOfTick(at, q_);
            const int64_t units = UnitsOfTick(to, q_) - from;
            // A piece that fills its span is written plain.
            const bool triplet = span && WrittenAsTriplet(*span, at, to);
            const int64_t perShown = triplet ? 2 : 3; // units of a shown sixty-fourth
            if (units % perShown != 0) return BinaryPieces(row.Duration); // off both grids
            const int64_t shown = units / perShown;
            std::vector<int32_t> values{static_cast<int32_t>(shown)};
            if (!values_.IsValue(shown)) {
                CountWholePieces(shown);
                values = SplitDuration(shown, values_);
            }
            for (int32_t value : values) {
                const int64_t next = from + value * perShown;
                pieces.push_back(
                    static_cast<int32_t>(TickOfUnits(next, q_) - TickOfUnits(from, q_)));
                from = next;
            }
            at = to;
        }
        if (pieces.size() == 1 && !cut) return {};
        return pieces;
    }

    // A length that no single note value shows becomes tied pieces of note values.
    void Split(bool ties) {
        const std::vector<int32_t> pieces =
            plan_.Active() ? PiecesWithTriplets(Out()) : BinaryPieces(Out().Duration);
        if (pieces.empty()) return;
        for (size_t i = 0; i < pieces.size(); ++i) {
            if (i > 0) {
                EventRow previous = Out();
                Reserve();
                Out() = previous;
                Out().Start = previous.Start + previous.Duration;
            }
            Out().Duration = pieces[i];
            Fold(Out().Duration);
            const bool tiedOn = ties && i + 1 < pieces.size();
            if (ties) Out().Legato = tiedOn ? 1 : 0;
            tie_[static_cast<size_t>(outRow_)] = tiedOn ? 1 : 0;
        }
    }

    // --- notes ---

    void TakeNote(int32_t t, const EventRow& L) {
        const int32_t s = song_.SelectedRank[static_cast<size_t>(L.Track)];
        const int64_t H = NoteStart(s, L.Start);
        Reserve();
        if (lastEnd_[static_cast<size_t>(s)] < H) WriteRest(s, H);
        if (L.Legato == 1 && NoteLength(s, H, L) == 0) {
            // The rest of a tied note that rounds to nothing: the staff is filled to the bar.
            lastEnd_[static_cast<size_t>(s)] = RaiseToMultiple(L.Start, BarLength());
            TakeBack();
        } else if (H == barStart_ + BarLength()) {
            heldBack_.push_back(t); // written after the bar row it rounds onto
            lastEnd_[static_cast<size_t>(s)] = RaiseToMultiple(L.Start, BarLength());
            TakeBack();
        } else {
            WriteNote(s, H, L);
        }
    }

    void WriteNote(int32_t s, int64_t H, const EventRow& L) {
        const size_t k = static_cast<size_t>(L.Type);
        Write({L.Kind, s, static_cast<int32_t>(H), static_cast<int32_t>(NoteLength(s, H, L)),
               L.Value, L.Type, L.Legato});
        int32_t& tieRow = tieRow_[static_cast<size_t>(s)][k];
        int32_t& tieBar = tieBar_[static_cast<size_t>(s)][k];
        const bool vanished = barNumber_ > 1 && tieRow > 0 && L.Start == barStart_ &&
                              tieBar + 1 == barNumber_ && Out().Duration == 0 &&
                              rows_[static_cast<size_t>(tieRow)].Duration > 0;
        if (vanished) rows_[static_cast<size_t>(tieRow)].Legato = 0;
        if (Out().Duration == 0) Out().Duration = StepAt(s, H);
        if (!vanished) Fold(Out().Duration);
        if (Out().Legato == 1) {
            tieBar = barNumber_;
            tieRow = outRow_;
        }
        RaiseLastEnd(s, int64_t{Out().Start} + Out().Duration);
        Split(true);
        if (vanished) TakeBack();
    }

    void RaiseLastEnd(int32_t s, int64_t end) {
        int64_t& last = lastEnd_[static_cast<size_t>(s)];
        last = std::max(last, end);
    }

    // --- bar lines ---

    void TakeBar(const EventRow& L) {
        const int64_t B = RoundStart(L.Start, q_, res_);
        Reserve();
        for (int32_t s = 1; s <= song_.SelectedCount; ++s)
            if (lastEnd_[static_cast<size_t>(s)] < B) WriteRest(s, B);
        lastEnd_.fill(B);
        Write({kOtherRow, L.Track, static_cast<int32_t>(B), 0, L.Value, kBarRow, 0});
        if (shortestInBar_ == 0) shortestInBar_ = step_;
        rows_[static_cast<size_t>(lastBarRow_)].Duration = static_cast<int32_t>(shortestInBar_);
        barStart_ = B;
        barNumber_ = L.Value;
        if (L.Value >= 0) {
            auto& bars = table_.BarRows;
            if (bars.size() <= static_cast<size_t>(L.Value))
                bars.resize(static_cast<size_t>(L.Value) + 1, 0);
            bars[static_cast<size_t>(L.Value)] = outRow_;
        }
        table_.LastBar = L.Value;
        lastBarRow_ = outRow_;
        shortestInBar_ = kNoNoteInBar;
        WriteHeldBack();
    }

    void WriteHeldBack() {
        for (int32_t t : heldBack_) {
            const EventRow& L = Loaded(t);
            const int32_t s = song_.SelectedRank[static_cast<size_t>(L.Track)];
            const int64_t start = NoteStart(s, L.Start);
            const int32_t length = static_cast<int32_t>(NoteLength(s, start, L));
            WriteNew({L.Kind, s, static_cast<int32_t>(start),
                      length == 0 ? StepAt(s, start) : length, L.Value, L.Type, L.Legato});
            Fold(Out().Duration);
            RaiseLastEnd(s, int64_t{Out().Start} + Out().Duration);
            Split(true);
        }
        heldBack_.clear();
    }

    // --- the end ---

    void Trim() {
        while (outRow_ >= 1 && IsFrameRow(rows_[static_cast<size_t>(outRow_)])) --outRow_;
        song_.EventCount = outRow_;
        const size_t size = static_cast<size_t>(outRow_) + 2;
        rows_.resize(size);
        tie_.resize(size);
        table_.AXREs.assign(size, AXRE{});
    }

    // An insertion sort over rows 3.., which never compares rows 1 and 2 by themselves.
    // When row 1 starts no later than row 2 that is a stable sort of all rows, which costs
    // far less on a long table; otherwise the rule is followed step by step.
    void SortByStart() {
        const int32_t count = song_.EventCount;
        if (count >= 2 && rows_[1].Start > rows_[2].Start) {
            for (int32_t i = 3; i <= count; ++i)
                for (int32_t j = i; j > 1 && rows_[j - 1].Start > rows_[j].Start; --j)
                    SwapRows(j - 1, j);
            return;
        }
        std::vector<int32_t> order(static_cast<size_t>(count));
        std::iota(order.begin(), order.end(), 1);
        std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
            return rows_[static_cast<size_t>(a)].Start < rows_[static_cast<size_t>(b)].Start;
        });
        std::vector<EventRow> rows(rows_);
        std::vector<uint8_t> tie(tie_);
        for (int32_t i = 0; i < count; ++i) {
            rows_[static_cast<size_t>(i) + 1] = rows[static_cast<size_t>(order[i])];
            tie_[static_cast<size_t>(i) + 1] = tie[static_cast<size_t>(order[i])];
        }
    }

    void SwapRows(int32_t a, int32_t b) {
        std::swap(rows_[static_cast<size_t>(a)], rows_[static_cast<size_t>(b)]);
        std::swap(tie_[static_cast<size_t>(a)], tie_[static_cast<size_t>(b)]);
    }

    void FindLastNoteAndFirstMeter() {
        const int32_t count = song_.EventCount;
        table_.LastNoteRow = 1;
        for (int32_t n = count; n >= 1; --n) {
            if (rows_[static_cast<size_t>(n)].IsNote()) {
                table_.LastNoteRow = n;
                break;
            }
        }
        table_.FirstMeterNum = 4;
        table_.FirstMeterDen = 4;
        for (int32_t n = 1; n <= count; ++n) {
            const EventRow& r = rows_[static_cast<size_t>(n)];
            if (!r.Is(kMeterRow)) continue;
            table_.FirstMeterNum = r.Value;
            table_.FirstMeterDen = r.Duration;
            break;
        }
    }

    Song& song_;
    RoundedTable& table_;
    const RoundingValues& values_;
    std::vector<EventRow>& rows_;
    std::vector<uint8_t>& tie_;
    PercentGate gate_;
    const int32_t q_;
    const int res_;
    const int32_t step_;
    int32_t outRow_ = 0;
    std::array<int64_t, kMaxTracks + 1> lastEnd_{}; // per staff: filled up to this tick
    int64_t barStart_ = 0;
    int32_t barNumber_ = 1;
    int32_t meterNum_ = 4;
    int32_t meterDen_ = 4;
    int32_t lastBarRow_ = 1;
    int64_t shortestInBar_ = 500000;
    int64_t wholePieces_ = 0; // whole notes and rests added by splitting
    TripletPlan plan_;
    std::vector<int32_t> heldBack_;
    std::vector<std::array<int32_t, kKeySlots>> tieBar_; // [chosen staff][key]
    std::vector<std::array<int32_t, kKeySlots>> tieRow_;
};

// Every chosen staff gets a row at least in every bar, a rest where it is silent: that cost
// is known before rounding.
void CheckStaffBars(const Song& song) {
    int64_t bars = -1; // the last bar line closes the song
    for (int32_t t = 1; t < song.LoadedRowCount; ++t)
        if (song.LoadedEvents[static_cast<size_t>(t)].Is(kBarRow)) ++bars;
    bars = std::max<int64_t>(bars, 0);
    const int64_t staffBars = bars * song.SelectedCount;
    if (staffBars > song.Limits.MaxStaffBars)
        throw SongTooLarge(LimitMessage(WithThousands(bars) + " bars on " +
                                            std::to_string(song.SelectedCount) + " staves, " +
                                            WithThousands(staffBars),
                                        "staff bars", song.Limits.MaxStaffBars));
}

// The chord analysis reads every beat of every bar, and a bar of a large meter holds many: a
// short file in 255/1 asks for millions.
void CheckBeats(const Song& song) {
    int64_t beats = 0, beatsPerBar = 4;
    bool inBar = false;
    for (int32_t t = 1; t < song.LoadedRowCount; ++t) {
        const EventRow& r = song.LoadedEvents[static_cast<size_t>(t)];
        if (r.Is(kMeterRow)) beatsPerBar = std::max<int64_t>(r.Value, 1);
        if (!r.Is(kBarRow)) continue;
        if (inBar) beats += beatsPerBar; // a bar line closes the bar before it
        inBar = true;
    }
    if (beats > song.Limits.MaxBeats)
        throw SongTooLarge(LimitMessage(WithThousands(beats), "beats", song.Limits.MaxBeats));
}

} // namespace

void RoundRows(Song& song, RoundedTable& table, const RoundingValues& values, Progress& progress) {
    try {
        CheckStaffBars(song);
        CheckBeats(song);
        Rounder(song, table, values, progress).Run();
    } catch (const SongTooLarge&) {
        table = RoundedTable{};
        table.RoundedEvents.resize(2);
        table.TiePiece.resize(2);
        table.AXREs.resize(2);
        song.EventCount = 0;
        throw;
    }
}

} // namespace korvel
