#include "notation/Measures.h"

#include "notation/NoteValues.h"
#include "notation/PlaceNote.h"
#include "notation/Tuplets.h"

#include <algorithm>
#include <queue>
#include <tuple>

namespace korvel {

namespace {

// Rounding closes the song with a bar line after its last note; a table whose notes run on
// further gets this many bars more at most.
constexpr size_t kMostBarsAfterTheLast = 16;
// A length is written as tied note values up to the longest bar a meter can ask for (255/1);
// a longer one, which only a broken table holds, stays one note without a value.
constexpr WrittenDuration kMostTiedLength = kWholeNote * 256;

// The mode the tonal analysis names first from row t on, before the next key row.
int ModeFrom(const TableRows& rows, int32_t t) {
    for (int32_t j = t; j <= rows.Count(); ++j) {
        if (j > t && rows.Row(j).Is(kKeyRow)) break;
        if (rows.Axre(j).Mode != 0) return rows.Axre(j).Mode;
    }
    return 0;
}

WrittenDuration LengthOf(const TableRows& rows, int32_t t) {
    return RowLength(rows, t);
}

// What a tie joins: one key of one channel (a staff can hold several channels, whose notes of
// one key are not one note held).
int64_t TieKey(const EventRow& r) {
    return int64_t{r.Type} * 32 + r.Kind;
}

// A note or rest of staff s that the score writes.
bool OfStaff(const TableRows& rows, int32_t t, int32_t s) {
    const EventRow& r = rows.Row(t);
    return (r.IsNote() || r.Is(kRestRow)) && r.Track == s && LengthOf(rows, t) > WrittenDuration{};
}

// ---- the measures ----

std::vector<Measure> MeasuresOfBars(const TableRows& rows) {
    std::vector<Measure> bars(1);
    bool barSeen = false;
    for (int32_t t = 1; t <= rows.Count(); ++t) {
        if (!rows.Row(t).Is(kBarRow)) continue;
        if (barSeen) bars.emplace_back();
        bars.back().Tick = rows.Row(t).Start;
        barSeen = true;
    }
    size_t b = 0;
    for (int32_t t = 1; t <= rows.Count(); ++t) {
        const EventRow& r = rows.Row(t);
        while (b + 1 < bars.size() && bars[b + 1].Tick <= r.Start) bars[++b].FirstRow = t;
        if (r.Is(kMeterRow) && r.Value > 0 && r.Duration > 0) {
            bars[b].InForce = MeterOfRow(r);
            bars[b].NewMeter = true;
        } else if (r.Is(kKeyRow) && KeyOfRow(r)) {
            bars[b].NewKey = KeyOfRow(r);
            bars[b].Mode = ModeFrom(rows, t);
        }
    }
    while (++b < bars.size()) bars[b].FirstRow = rows.Count() + 1;
    Meter meter = InitialMeter(rows);
    int key = 0;
    for (Measure& bar : bars) {
        if (bar.NewMeter) meter = bar.InForce;
        bar.InForce = meter;
        key = bar.NewKey.value_or(key);
        bar.Key = key;
        bar.Start = WrittenTime(rows, bar.Tick);
    }
    bars.front().NewMeter = true;
    for (size_t k = 0; k < bars.size(); ++k)
        bars[k].EndRow = k + 1 < bars.size() ? bars[k + 1].FirstRow : rows.Count() + 1;
    for (size_t k = 0; k + 1 < bars.size(); ++k)
        bars[k].Length = std::max(bars[k + 1].Start - bars[k].Start, WrittenDuration{});
    bars.back().Length = MeterLength(bars.back().InForce);
    return bars;
}

// The coarsest division that holds every length and onset, and the end of the last note.
std::pair<WrittenDuration, WrittenDuration> DivisionAndEnd(const TableRows& rows,
                                                           const std::vector<Measure>& bars) {
    WrittenDuration g = kQuarterNote, end;
    for (const Measure& bar : bars) {
        g = Gcd(Gcd(g, bar.Length), MeterLength(bar.InForce));
        for (int32_t t = bar.FirstRow; t < bar.EndRow; ++t) {
            g = Gcd(g, PosInMeasure(rows, t, bar));
            const EventRow& r = rows.Row(t);
            if (!r.IsNote() && !r.Is(kRestRow)) continue;
            g = Gcd(g, LengthOf(rows, t));
            if (r.IsNote())
                end = std::max(end, bar.Start + PosInMeasure(rows, t, bar) + LengthOf(rows, t));
        }
    }
    return {g, end};
}

void AddBarsUpTo(WrittenDuration end, int32_t endRow, std::vector<Measure>& bars) {
    const Measure last = bars.back();
    const size_t inTable = bars.size();
    for (WrittenDuration at = last.Start + last.Length;
         at < end && bars.size() < inTable + kMostBarsAfterTheLast; at += last.Length) {
        Measure more = last;
        more.Start = at;
        more.NewMeter = false;
        more.NewKey.reset();
        more.FirstRow = endRow;
        more.EndRow = endRow;
        bars.push_back(more);
    }
}

// ---- the voices of one staff in one measure ----

using Voices = std::array<std::vector<WrittenNote>, kVoices>;

struct LaterPiece {
    bool operator()(const PendingPiece& a, const PendingPiece& b) const {
        return std::tie(a.Pos, a.Rank, a.Seq) > std::tie(b.Pos, b.Rank, b.Seq);
    }
};

WrittenDuration EndOf(const std::vector<WrittenNote>& events) {
    return events.empty() ? WrittenDuration{} : events.back().End();
}

// The event of the voice that starts at pos, or -1.
ptrdiff_t EventAt(const std::vector<WrittenNote>& events, WrittenDuration pos) {
    for (ptrdiff_t i = ptrdiff_t(events.size()) - 1; i >= 0 && events[size_t(i)].End() > pos; --i)
        if (events[size_t(i)].Pos == pos) return i;
    return -1;
}

// Cuts event i of a voice in two at `at`, its notes tied over.
void CutEvent(std::vector<WrittenNote>& events, size_t i, WrittenDuration at) {
    WrittenNote& e = events[i];
    WrittenNote after{at, e.End() - at, e.Rest, true, {}, {}};
    for (WrittenPiece& p : e.Pieces) {
        auto [before, rest] = p.Cut();
        p = before;
        after.Pieces.push_back(rest);
    }
    e.Length = at - e.Pos;
    e.Cut = true;
    events.insert(events.begin() + ptrdiff_t(i) + 1, after);
}

// Events one after the other in at most four voices: a piece tied from before goes to the
// voice of the piece it is tied from, a beamed note to the voice of the note its beam comes
// from, a note of a chord's onset and length into that chord, any other note or rest to the
// first voice free; when four voices sound, a note joins one of them, cutting what would not
// fit into tied pieces. Every note is kept.
class VoiceFiller {
  public:
    VoiceFiller(const TableRows& rows, WrittenDuration length, StaffCarry& carry)
        : rows_(rows), length_(length), carry_(carry) {}

    Voices Fill(const Measure& bar) {
        std::vector<PendingPiece> carried;
        carried.swap(carry_.Carried);
        for (PendingPiece& item : carried) Wait(item);
        for (int32_t t = bar.FirstRow; t < bar.EndRow; ++t)
            if (OfStaff(rows_, t, carry_.Staff)) Wait(ItemOf(t, bar));
        while (!queue_.empty()) {
            PendingPiece item = queue_.top();
            queue_.pop();
            if (item.P.Note)
                PlaceNote(item);
            else
                PlaceRest(item);
        }
        return v_;
    }

  private:
    void Wait(PendingPiece item) {
        item.Seq = carry_.Seq++;
        if (item.Pos >= length_) {
            // After the bar line: the next bar takes it up.
            item.Pos -= length_;
            if (item.Voice >= 0) item.Rank = 0;
            carry_.Carried.push_back(item);
        } else {
            queue_.push(item);
        }
    }

    // A row as an item, with its ties: a row marked as tied is tied to a row of its key and
    // channel on its staff that starts where it ends, when there is one no other row is tied
    // to; the row tied to is written as the row its tie began with is spelled.
    PendingPiece ItemOf(int32_t t, const Measure& bar) const {
        const EventRow& r = rows_.Row(t);
        PendingPiece item{PosInMeasure(rows_, t, bar), LengthOf(rows_, t),
                          WrittenPiece{t, r.IsNote()}};
        item.Rank = r.IsNote() ? 1 : 2;
        if (!r.IsNote()) return item;
        if (auto claim = carry_.Claims.find({TieKey(r), r.Start}); claim != carry_.Claims.end()) {
            item.P.ContinuesRow = true;
            item.P.SpelledAs = claim->second.front();
            item.Rank = 0;
            claim->second.pop_front();
            if (claim->second.empty()) carry_.Claims.erase(claim);
        }
        if (r.Legato == 1) {
            const int64_t end = int64_t{r.Start} + r.Duration;
            std::deque<int32_t>& claims = carry_.Claims[{TieKey(r), end}];
            if (ContinuationsOf(t, end) > claims.size()) {
                claims.push_back(item.P.Spelling());
                item.P.TiesOn = true;
            } else if (claims.empty()) {
                carry_.Claims.erase({TieKey(r), end});
            }
        }
        return item;
    }

    size_t ContinuationsOf(int32_t t, int64_t end) const {
        const EventRow& r = rows_.Row(t);
        size_t found = 0;
        for (int32_t u = t + 1; u <= rows_.Count() && rows_.Row(u).Start <= end; ++u) {
            const EventRow& next = rows_.Row(u);
            found += next.IsNote() && next.Start == end && TieKey(next) == TieKey(r) &&
                     OfStaff(rows_, u, r.Track);
        }
        return found;
    }

    void PlaceRest(const PendingPiece& item) {
        for (auto& events : v_) {
            if (EndOf(events) > item.Pos) continue;
            // A rest is only what no note fills: past the bar line it is left out.
            const WrittenDuration length = std::min(item.Length, length_ - item.Pos);
            events.push_back({item.Pos, length, true, false, {item.P}, {}});
            return;
        }
        // Four voices sound here: the rest is not needed.
    }

    void PlaceNote(PendingPiece item) {
        if (item.Voice < 0 && item.P.First && item.P.ContinuesRow) item.Voice = TiedVoice(item);
        const int v = item.Voice >= 0 ? item.Voice : VoiceFor(item);
        std::vector<WrittenNote>& events = v_[size_t(v)];
        const WrittenDuration pos = item.Pos;
        if (EventAt(events, pos) < 0) {
            // It joins a voice that sounds on over its onset: what sounds there is cut.
            for (size_t i = events.size(); i-- > 0 && events[i].End() > pos;) {
                if (events[i].Pos >= pos) continue;
                if (events[i].Rest)
                    events[i].Length = pos - events[i].Pos;
                else
                    CutEvent(events, i, pos);
                break;
            }
        }
        ptrdiff_t at = EventAt(events, pos);
        if (at >= 0 && events[size_t(at)].Rest) {
            events.erase(events.begin() + at, events.end());
            at = -1;
        }
        if (at < 0) {
            if (pos + item.Length > length_) CutItem(item, length_ - pos, v);
            events.push_back({pos, item.Length, false, !item.P.Whole(), {item.P}, {}});
        } else {
            WrittenNote& e = events[size_t(at)];
            if (e.Length > item.Length)
                CutEvent(events, size_t(at), pos + item.Length);
            else if (e.Length < item.Length)
                CutItem(item, e.Length, v);
            WrittenNote& joined = events[size_t(at)];
            joined.Pieces.push_back(item.P);
            joined.Cut = joined.Cut || !item.P.Whole();
        }
        if (item.P.Last && item.P.TiesOn) {
            const EventRow& r = rows_.Row(item.P.Row);
            carry_.TiedVoices[{TieKey(r), int64_t{r.Start} + r.Duration}].push_back(v);
        }
    }

    // Keeps the first `length` of the item; the rest waits, tied, in the same voice.
    void CutItem(PendingPiece& item, WrittenDuration length, int v) {
        auto [before, after] = item.P.Cut();
        Wait(PendingPiece{item.Pos + length, item.Length - length, after, v, 0});
        item.P = before;
        item.Length = length;
    }

    int TiedVoice(const PendingPiece& item) {
        const EventRow& r = rows_.Row(item.P.Row);
        auto found = carry_.TiedVoices.find({TieKey(r), r.Start});
        if (found == carry_.TiedVoices.end()) return -1;
        const int v = found->second.front();
        found->second.pop_front();
        if (found->second.empty()) carry_.TiedVoices.erase(found);
        return v;
    }

    // Whether voice v sounds the item's key somewhere in the item's stretch: a chord cannot
    // hold one key twice (MuseScore plays one of the two), so a unison takes another voice.
    bool SoundsKey(int v, const PendingPiece& item) const {
        const int32_t key = rows_.Row(item.P.Row).Type;
        const std::vector<WrittenNote>& events = v_[size_t(v)];
        for (size_t i = events.size(); i-- > 0 && events[i].End() > item.Pos;) {
            if (events[i].Pos >= item.Pos + item.Length || events[i].Rest) continue;
            for (const WrittenPiece& p : events[i].Pieces)
                if (p.Note && rows_.Row(p.Row).Type == key) return true;
        }
        return false;
    }

    int VoiceFor(const PendingPiece& item) const {
        // Where the beam comes from, when that voice can take the note.
        if (const int v = BeamVoice(item); v >= 0 && !SoundsKey(v, item)) return v;
        const int v = VoiceOf(item, true);
        return v >= 0 ? v : VoiceOf(item, false);
    }

    // A chord of the item's onset and length, else a free voice, else, when four sound, the
    // chord starting here closest in length, a voice resting, the one that ends first; with
    // `apart`, only voices that do not sound its key (-1 when none is left).
    int VoiceOf(const PendingPiece& item, bool apart) const {
        const WrittenDuration pos = item.Pos;
        auto open = [&](int v) { return !apart || !SoundsKey(v, item); };
        auto chordAt = [&](int v) -> const WrittenNote* {
            const ptrdiff_t i = EventAt(v_[size_t(v)], pos);
            return i >= 0 && !v_[size_t(v)][size_t(i)].Rest ? &v_[size_t(v)][size_t(i)] : nullptr;
        };
        for (int v = 0; v < kVoices; ++v)
            if (const WrittenNote* e = chordAt(v); e && e->Length == item.Length && open(v))
                return v;
        for (int v = 0; v < kVoices; ++v)
            if (EndOf(v_[size_t(v)]) <= pos) return v;
        int best = -1;
        for (int v = 0; v < kVoices; ++v)
            if (const WrittenNote* e = chordAt(v);
                e && open(v) &&
                (best < 0 ||
                 Abs(e->Length - item.Length) < Abs(chordAt(best)->Length - item.Length)))
                best = v;
        if (best >= 0) return best;
        for (int v = 0; v < kVoices; ++v)
            if (v_[size_t(v)].back().Rest && open(v)) return v;
        for (int v = 0; v < kVoices; ++v)
            if (open(v) && (best < 0 || EndOf(v_[size_t(v)]) < EndOf(v_[size_t(best)]))) best = v;
        return best;
    }

    // The voice of the note the item's beam comes from, when it ends where the item starts
    // and is free there or holds a chord of the item's length.
    int BeamVoice(const PendingPiece& item) const;

    const TableRows& rows_;
    const WrittenDuration length_;
    StaffCarry& carry_;
    Voices v_;
    std::priority_queue<PendingPiece, std::vector<PendingPiece>, LaterPiece> queue_;
};

// ---- beams ----

// The row that holds the beam of an event: its chord's leader.
int32_t BeamRow(const TableRows& rows, const WrittenNote& e) {
    if (e.Rest || e.Cut) return 0;
    for (const WrittenPiece& p : e.Pieces)
        if (rows.Beam(p.Row).Beamed) return p.Row;
    return 0;
}

int VoiceFiller::BeamVoice(const PendingPiece& item) const {
    const BeamLink& link = rows_.Beam(item.P.Row);
    if (!item.P.Whole() || !link.Beamed || !rows_.InTable(link.PrevRow)) return -1;
    for (int v = 0; v < kVoices; ++v) {
        const std::vector<WrittenNote>& events = v_[size_t(v)];
        for (ptrdiff_t i = ptrdiff_t(events.size()) - 1; i >= 0; --i) {
            const WrittenNote& e = events[size_t(i)];
            if (e.End() < item.Pos) break;
            if (e.End() != item.Pos || BeamRow(rows_, e) != link.PrevRow) continue;
            const ptrdiff_t at = EventAt(events, item.Pos);
            if (EndOf(events) <= item.Pos ||
                (at >= 0 && !events[size_t(at)].Rest && events[size_t(at)].Length == item.Length))
                return v;
        }
    }
    return -1;
}

int Beams(WrittenDuration d) {
    const NoteValue* value = NoteValueOf(d);
    return value ? value->Beams : 0;
}

// A beam joins two events of one voice that follow each other when their rows are linked
// both ways; within a voice it cannot run on into another.
bool Beamed(const TableRows& rows, const WrittenNote& a, const WrittenNote& b) {
    const int32_t ra = BeamRow(rows, a), rb = BeamRow(rows, b);
    return ra && rb && a.End() == b.Pos && a.Triplet == b.Triplet && rows.Beam(ra).NextRow == rb &&
           rows.Beam(rb).PrevRow == ra && Beams(a.Shown()) > 0 && Beams(b.Shown()) > 0;
}

std::vector<BeamMark> BeamsOf(const TableRows& rows, const std::vector<WrittenNote>& events,
                              size_t i) {
    const WrittenNote& e = events[i];
    const bool prev = i > 0 && Beamed(rows, events[i - 1], e);
    const bool next = i + 1 < events.size() && Beamed(rows, e, events[i + 1]);
    if (!prev && !next) return {};
    const int own = Beams(e.Shown()), before = prev ? Beams(events[i - 1].Shown()) : 0,
              after = next ? Beams(events[i + 1].Shown()) : 0;
    std::vector<BeamMark> marks;
    for (int level = 1; level <= own; ++level) {
        const bool left = prev && (level == 1 || before >= level);
        const bool right = next && (level == 1 || after >= level);
        marks.push_back(left && right ? BeamMark::Continue
                        : left        ? BeamMark::End
                        : right       ? BeamMark::Begin
                        : prev        ? BeamMark::BackwardHook
                                      : BeamMark::ForwardHook);
    }
    return marks;
}

// ---- note values ----

// Lengths no note value shows (a piece cut at a bar line) as tied note values.
std::vector<WrittenNote> InNoteValues(const std::vector<WrittenNote>& events) {
    std::vector<WrittenNote> out;
    for (const WrittenNote& e : events) {
        if (e.Length <= WrittenDuration{}) continue;
        if (IsNoteValue(e.Shown()) || e.Length > kMostTiedLength) {
            out.push_back(e);
            continue;
        }
        std::vector<WrittenDuration> values = SplitIntoNoteValues(e.Shown());
        if (e.Triplet >= 0)
            for (WrittenDuration& d : values) d = PlayedInTriplet(d);
        WrittenDuration pos = e.Pos;
        for (size_t k = 0; k < values.size(); ++k) {
            WrittenNote piece{pos, values[k], e.Rest, true, e.Pieces, {}};
            piece.Triplet = e.Triplet;
            for (WrittenPiece& p : piece.Pieces) {
                if (k > 0) p.First = false;
                if (k + 1 < values.size()) p.Last = false;
            }
            out.push_back(piece);
            pos += values[k];
        }
    }
    return out;
}

// ---- rests ----

// Meters of three beats a beat: a rest there may be a dotted value.
bool Compound(const Meter& meter) {
    return meter.Numerator > 3 && meter.Numerator % 3 == 0;
}

// A rest from pos to end as engravers split it: each value the longest that starts on a
// multiple of its own length, so that a rest never hides a beat (a sixteenth in, a half rest
// is a sixteenth, an eighth, a quarter and a half); dotted values only in compound meters.
std::vector<WrittenDuration> RestValues(WrittenDuration pos, WrittenDuration end, bool compound) {
    std::vector<WrittenDuration> values;
    while (pos < end) {
        WrittenDuration found;
        for (size_t i = kNoteValues.size(); i-- > 0;) {
            const NoteValue& v = kNoteValues[i];
            if (v.Tuplet != kNoTuplet || v.Dots > (compound ? 1 : 0)) continue;
            if (v.Length <= end - pos && pos % v.Length == WrittenDuration{} && v.Length > found)
                found = v.Length;
        }
        if (found <= WrittenDuration{}) {
            // A length off the grid of plain values: as they add up.
            for (WrittenDuration d : SplitIntoNoteValues(end - pos)) values.push_back(d);
            break;
        }
        values.push_back(found);
        pos += found;
    }
    return values;
}

// Rest values from pos to end, in a triplet as three in the time of two from its start.
std::vector<WrittenDuration> RestValuesIn(WrittenDuration pos, WrittenDuration end,
                                          const Measure& bar,
                                          const std::vector<TripletStretch>& triplets) {
    for (const TripletStretch& t : triplets) {
        if (pos < t.From || pos >= t.To) continue;
        std::vector<WrittenDuration> values =
            RestValues(ShownInTriplet(pos - t.From), ShownInTriplet(end - t.From), false);
        for (WrittenDuration& d : values) d = PlayedInTriplet(d);
        return values;
    }
    return RestValues(pos, end, Compound(bar.InForce));
}

// Every stretch of the first voice a note or a rest: what nothing fills gets a rest.
void FillFirstVoice(std::vector<WrittenNote>& events, WrittenDuration length) {
    std::vector<WrittenNote> filled;
    WrittenDuration at;
    for (const WrittenNote& e : events) {
        if (e.Pos > at) filled.push_back({at, e.Pos - at, true, true, {WrittenPiece{}}, {}});
        filled.push_back(e);
        at = std::max(at, e.End());
    }
    if (at < length) filled.push_back({at, length - at, true, true, {WrittenPiece{}}, {}});
    events.swap(filled);
}

// Rests that follow each other as one: the table's rest rows come cut as rounding cut them.
std::vector<WrittenNote> JoinRests(const std::vector<WrittenNote>& events) {
    std::vector<WrittenNote> joined;
    for (const WrittenNote& e : events) {
        if (e.Rest && !joined.empty() && joined.back().Rest && joined.back().End() == e.Pos)
            joined.back().Length += e.Length;
        else
            joined.push_back(e);
    }
    return joined;
}

// The rests of a voice joined, cut where a text needs a rest to start, then into rest values;
// a rest of the whole bar that no text cuts stays one, and so does one longer than any bar (a
// broken table's).
std::vector<WrittenNote> SplitRests(const std::vector<WrittenNote>& events, const Measure& bar,
                                    const std::vector<WrittenDuration>& restStarts,
                                    const std::vector<TripletStretch>& triplets) {
    std::vector<WrittenNote> out;
    for (const WrittenNote& e : JoinRests(events)) {
        std::vector<WrittenDuration> cuts{e.Pos};
        for (WrittenDuration at : restStarts)
            if (at > e.Pos && at < e.End()) cuts.push_back(at);
        for (const TripletStretch& t : triplets)
            for (WrittenDuration at : {t.From, t.To})
                if (at > e.Pos && at < e.End()) cuts.push_back(at);
        const bool wholeBar = e.Pos == WrittenDuration{} && e.Length == bar.Length;
        if (!e.Rest || (wholeBar && cuts.size() == 1) || e.Length > kMostTiedLength) {
            out.push_back(e);
            continue;
        }
        std::sort(cuts.begin(), cuts.end());
        cuts.push_back(e.End());
        for (size_t k = 0; k + 1 < cuts.size(); ++k) {
            WrittenDuration pos = cuts[k];
            for (WrittenDuration d : RestValuesIn(pos, cuts[k + 1], bar, triplets)) {
                out.push_back({pos, d, true, true, e.Pieces, {}});
                pos += d;
            }
        }
    }
    return out;
}

// ---- triplets ----

// The spans of triplets of a staff within a measure.
std::vector<TripletStretch> TripletsOf(const TableRows& rows, int32_t staff, const Measure& bar) {
    std::vector<TripletStretch> out;
    const std::vector<TupletSpan>& spans = rows.TupletSpans();
    // Spans never cross a bar line: the bar's own start at its tick or after it.
    auto it = SpanAfter(spans, staff, bar.Tick - 1);
    const WrittenDuration end = bar.Start + bar.Length;
    for (; it != spans.end() && it->Staff == staff; ++it) {
        const WrittenDuration from = WrittenTime(rows, it->Start), to = WrittenTime(rows, it->End);
        if (from >= end) break;
        if (from >= bar.Start && to <= end) out.push_back({from - bar.Start, to - bar.Start});
    }
    return out;
}

// Events cut where a triplet starts or ends, so that each lies in one or in none.
std::vector<WrittenNote> CutAtTriplets(std::vector<WrittenNote> events,
                                       const std::vector<TripletStretch>& triplets) {
    for (size_t i = 0; i < events.size(); ++i)
        for (const TripletStretch& t : triplets)
            for (WrittenDuration at : {t.From, t.To})
                if (at > events[i].Pos && at < events[i].End()) CutEvent(events, i, at);
    return events;
}

// An event in a triplet is written as one, unless it fills it.
bool FillsTriplet(const WrittenNote& e, const TripletStretch& t) {
    return !WrittenAsTriplet({0, t.From.Units(), t.To.Units()}, e.Pos.Units(), e.End().Units());
}

// A voice after the first holds a triplet only as a whole: rests where it has none of it.
void FillTriplets(std::vector<WrittenNote>& events, const std::vector<TripletStretch>& triplets) {
    for (const TripletStretch& t : triplets) {
        std::vector<WrittenNote> inside;
        for (const WrittenNote& e : events)
            if (e.Pos >= t.From && e.Pos < t.To) inside.push_back(e);
        if (inside.empty() || FillsTriplet(inside.front(), t)) continue;
        WrittenDuration at = t.From;
        for (const WrittenNote& e : inside) {
            if (e.Pos > at) events.push_back({at, e.Pos - at, true, true, {WrittenPiece{}}, {}});
            at = std::max(at, e.End());
        }
        if (at < t.To) events.push_back({at, t.To - at, true, true, {WrittenPiece{}}, {}});
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const WrittenNote& a, const WrittenNote& b) { return a.Pos < b.Pos; });
}

void MarkTriplets(std::vector<WrittenNote>& events, const std::vector<TripletStretch>& triplets) {
    for (WrittenNote& e : events) {
        e.Triplet = -1;
        for (size_t k = 0; k < triplets.size(); ++k)
            if (e.Pos >= triplets[k].From && e.Pos < triplets[k].To &&
                !FillsTriplet(e, triplets[k]))
                e.Triplet = int(k);
    }
}

// Each triplet of a voice opens at its first event and closes at its last, with a bracket
// where its notes are not beamed as one.
void MarkTupletBrackets(std::vector<WrittenNote>& events) {
    for (size_t i = 0; i < events.size();) {
        size_t end = i + 1;
        if (events[i].Triplet < 0) {
            i = end;
            continue;
        }
        while (end < events.size() && events[end].Triplet == events[i].Triplet) ++end;
        bool beamed = true;
        for (size_t k = i; k < end; ++k)
            beamed = beamed && !events[k].Rest && !events[k].Beams.empty() &&
                     (k + 1 == end || events[k].Beams.front() != BeamMark::End);
        events[i].TupletMarks |= kTupletStart;
        events[end - 1].TupletMarks |= kTupletStop;
        if (!beamed) events[i].TupletMarks |= kTupletBracket;
        i = end;
    }
}

// ---- accidentals ----

// A note struck or tied over at Pos, as its accidental needs it.
struct Sounding {
    WrittenDuration Pos;
    WrittenPiece* Piece;
    WrittenPitch Pitch;
    bool Struck() const { return Piece->First && !Piece->ContinuesRow; }
    bool SamePlace(const Sounding& o) const {
        return Pitch.Octave == o.Pitch.Octave && Pitch.Step == o.Pitch.Step;
    }
};

// The notes of a staff's measure across its voices, in the order of time.
std::vector<Sounding> SoundingNotes(const TableRows& rows, StaffMeasure& measure) {
    std::vector<Sounding> notes;
    for (auto& events : measure.Voices)
        for (WrittenNote& e : events)
            for (WrittenPiece& p : e.Pieces)
                if (p.Note) notes.push_back({e.Pos, &p, PitchOfRow(rows, p.Spelling())});
    std::stable_sort(notes.begin(), notes.end(),
                     [](const Sounding& a, const Sounding& b) { return a.Pos < b.Pos; });
    return notes;
}

// Accidentals as engravers set them, on one staff across its voices: a struck note shows one
// when its alteration is not the one in force at its place (the last one sounded there in the
// bar, a note tied over included, else the key's), and so do notes of one place at one onset
// that differ (B and B flat together); a note tied over shows none.
void MarkAccidentals(const TableRows& rows, int key, StaffMeasure& measure) {
    std::vector<Sounding> notes = SoundingNotes(rows, measure);
    std::map<std::pair<int, int>, int> inForce; // (octave, step) -> alteration
    for (size_t i = 0; i < notes.size();) {
        size_t end = i;
        while (end < notes.size() && notes[end].Pos == notes[i].Pos) ++end;
        for (size_t k = i; k < end; ++k) {
            const Sounding& n = notes[k];
            if (!n.Struck()) continue;
            const auto found = inForce.find({n.Pitch.Octave, n.Pitch.Step});
            const int alteration =
                found != inForce.end() ? found->second : KeySignatureAlteration(key, n.Pitch.Step);
            bool shows = n.Pitch.Alteration != alteration;
            for (size_t j = i; j < end; ++j)
                shows = shows ||
                        (n.SamePlace(notes[j]) && notes[j].Pitch.Alteration != n.Pitch.Alteration);
            n.Piece->Signed = shows;
        }
        for (size_t k = i; k < end; ++k)
            inForce[{notes[k].Pitch.Octave, notes[k].Pitch.Step}] = notes[k].Pitch.Alteration;
        i = end;
    }
}

} // namespace

WrittenPitch PitchOfRow(const TableRows& rows, int32_t t) {
    static constexpr int kSharpStep[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
    static constexpr int kSharpAlter[12] = {0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0};
    static constexpr int kStepPitchClass[7] = {0, 2, 4, 5, 7, 9, 11};
    const int64_t key = std::clamp<int64_t>(rows.Row(t).Type, 0, 127);
    const std::string& name = rows.Axre(t).NoteName;
    NameShape shape{kSharpStep[key % 12], kSharpAlter[key % 12]};
    if (!name.empty() && PitchClassOfName(name) == key % 12) shape = ShapeOfName(name);
    const int64_t octave = (key - shape.Alteration - kStepPitchClass[shape.Step]) / 12 - 1;
    return {shape.Step, shape.Alteration, int(std::clamp<int64_t>(octave, 0, 9))};
}

WrittenDuration PosInMeasure(const TableRows& rows, int32_t t, const Measure& m) {
    return std::max(WrittenTime(rows, rows.Row(t).Start) - m.Start, WrittenDuration{});
}

WrittenDuration MeterLength(const Meter& meter) {
    if (meter.Numerator <= 0 || meter.Denominator <= 0) return kWholeNote;
    const int64_t perWhole = kWholeNote / kSixtyFourthNote;
    return kSixtyFourthNote *
           std::max<int64_t>(1, int64_t{meter.Numerator} * perWhole / meter.Denominator);
}

MeasureIndex IndexMeasures(const TableRows& rows) {
    MeasureIndex index{MeasuresOfBars(rows), {}};
    const auto [division, end] = DivisionAndEnd(rows, index.Measures);
    index.Division = division;
    AddBarsUpTo(end, rows.Count() + 1, index.Measures);
    return index;
}

StaffMeasure VoicesOfMeasure(const TableRows& rows, const MeasureIndex& index, size_t b,
                             StaffCarry& carry, const std::vector<WrittenDuration>& restStarts) {
    const Measure& bar = index.Measures[b];
    Voices voices = VoiceFiller(rows, bar.Length, carry).Fill(bar);
    StaffMeasure measure;
    bool empty = true;
    for (auto& events : voices) empty = empty && events.empty();
    if (!empty) FillFirstVoice(voices[0], bar.Length);
    const std::vector<TripletStretch> triplets = TripletsOf(rows, carry.Staff, bar);
    for (size_t v = 0; v < voices.size(); ++v) {
        std::vector<WrittenNote>& events = measure.Voices[v];
        events = CutAtTriplets(voices[v], triplets);
        if (v > 0) FillTriplets(events, triplets);
        events = SplitRests(events, bar, restStarts, triplets);
        MarkTriplets(events, triplets);
        events = InNoteValues(events);
        for (size_t i = 0; i < events.size(); ++i) events[i].Beams = BeamsOf(rows, events, i);
        MarkTupletBrackets(events);
    }
    measure.Triplets = triplets;
    MarkAccidentals(rows, bar.Key, measure);
    if (empty) {
        const WrittenNote rest{{}, bar.Length, true, true, {WrittenPiece{}}, {}};
        measure.Filling = InNoteValues(SplitRests({rest}, bar, restStarts, {}));
    }
    return measure;
}

} // namespace korvel
