// The loading walk over the song's ticks: bar lines, tempo, meter and key rows, and note
// rows cut at bar lines with their continuations.
//
// It gives the rows that visiting every tick from 0 to the song length gives, but jumps
// from one tick that has something (an event or a bar line) to the next.
#include "song/Loading.h"
#include "util/PageText.h"

#include <algorithm>
#include <array>
#include <set>
#include <string_view>
#include <utility>

namespace korvel {

namespace {

struct MeterInForce {
    MeterInForce(const Meter& m, int64_t tick, int64_t bar, int32_t q)
        : meter(m), beginTick(tick), beginBar(bar), beat(BeatTicks(q, m)), bar(BarTicks(q, m)) {}
    Meter meter;
    int64_t beginTick;
    int64_t beginBar;
    int64_t beat; // ticks, never 0: such meters are not taken
    int64_t bar;
};

// A cut note's rest after the next bar line. The piece's own fields are kept, not its row
// index: a meter or key row moved back to its bar line shifts the rows after it.
struct PendingNote {
    int32_t remaining = -1;
    EventRow piece;
};

std::string Decimal(int64_t n) {
    return std::to_string(n);
}

// A line of the file's texts as the info window shows it: a longer one says how much of it
// is left out.
std::string InfoLine(std::string_view text, int64_t most) {
    if (text.size() <= static_cast<size_t>(most)) return std::string(text);
    int64_t characters = 0;
    ForEachPageCharacter(text, [&](char32_t) { ++characters; });
    if (characters <= most) return std::string(text);
    return LeadingPageText(text, static_cast<size_t>(most)) + " ... (" +
           WithThousands(characters - most) + " more characters)";
}

// The event at index of a track as the comments list it; the reader never computes an
// mtime, so it is always 0.
std::string SysExLine(const TMidiTrack& track, int index) {
    const TMidiEvent& e = *track.EventAt(index);
    std::string line = "sysEx: data1 " + Decimal(e.data1) + "   data2  " + Decimal(e.data2) +
                       "   dticks " + Decimal(track.DeltaAt(index)) + "   time " + Decimal(e.time) +
                       "   mtime 0   len " + Decimal(e.len) + "   str ";
    return line.append(track.Payload(e));
}

class Walk {
  public:
    Walk(const TMidiFile& file, const StartingMeter& start, Song& song, SongViews& views,
         Progress& progress)
        : file_(file), song_(song), views_(views), gate_(progress), q_(file.TicksPerQuarter()),
          multi_(file.NumberOfTracks() > 1), meterRowAtZero_(start.rowAtZeroFromFile),
          startMeter_(start.meter), inForce_(start.meter, 0, 1, q_),
          pending_(static_cast<size_t>(song.ListedCount) + 1) {
        size_t events = 0;
        for (int t = 0; t < UsableTracks(file); ++t) {
            tracks_.push_back(&file.TrackAt(t));
            events += static_cast<size_t>(tracks_.back()->Count());
        }
        cursors_.assign(tracks_.size(), 0);
        // About a row per event: growing by doubling would copy the table over and over.
        song_.LoadedEvents.reserve(std::min(events + 1000, MaxRows()));
    }

    void Run() {
        const int64_t end = song_.SongLengthTicks;
        for (int64_t u = 0; u <= end; u = NextTick(u)) {
            ShowProgress(u);
            Tick(static_cast<int32_t>(u));
            if (RowsWritten() > MaxRows())
                throw MidiReadError(file_.Filename(),
                                    PastLimitMessage("rows", song_.Limits.MaxLoadedRows));
        }
        Flush();
        if (sysExEvents_ > song_.Limits.MaxSysExLines)
            views_.InfoComments.push_back(NotListedLine(
                "sysEx", sysExEvents_ - song_.Limits.MaxSysExLines, song_.Limits.MaxSysExLines));
    }

  private:
    // A bar of one tick or a note held over every bar makes rows the file does not hold.
    size_t MaxRows() const { return static_cast<size_t>(song_.Limits.MaxLoadedRows); }

    // --- the walk's clock ---

    int64_t NextTick(int64_t u) const {
        const int64_t bar = inForce_.bar;
        int64_t next = inForce_.beginTick + ((u - inForce_.beginTick) / bar + 1) * bar;
        for (size_t t = 0; t < cursors_.size(); ++t) {
            if (const TMidiEvent* e = tracks_[t]->EventAt(cursors_[t]))
                next = std::min<int64_t>(next, e->time);
        }
        return std::max(next, u + 1);
    }

    void ShowProgress(int64_t u) {
        int64_t shown = u - u % 150; // the bar moves every 150 ticks
        gate_.ShowShare(static_cast<double>(shown), song_.SongLengthTicks);
    }

    void Tick(int32_t u) {
        barLineHere_ = OnBarLine(u);
        if (barLineHere_) WriteBarLine(u);
        for (int t = 0; t < static_cast<int>(cursors_.size()); ++t) TakeEvents(t, u);
        if (barLineHere_) WriteContinuations(u);
    }

    // --- bar arithmetic of the meter in force ---

    bool OnBarLine(int64_t t) const { return (t - inForce_.beginTick) % inForce_.bar == 0; }

    int64_t BarIndex(int64_t t) const {
        return ((t - inForce_.beginTick) / inForce_.beat) / inForce_.meter.Numerator;
    }

    int64_t EndOfCurrentBar() const {
        const Meter& m = inForce_.meter;
        double bars = double(barCounter_ - inForce_.beginBar + 1);
        return inForce_.beginTick + Round(q_ * bars * BeatFactor(m.Denominator) * m.Numerator);
    }

    // --- writing rows ---
    //
    // Rows of the current bar are kept apart from the finished ones: `moved_` holds the
    // meter and key rows taken back to the bar line (each one goes where the previous one
    // ended, right after the bar-line row), `body_` everything else in the order written.

    void WriteBarLine(int32_t u) {
        Flush();
        // Meters that change can make more bars than the length's count foresaw; the last
        // bar line only closes the song.
        if (++barCounter_ > song_.Limits.MaxBars + 1)
            throw MidiReadError(file_.Filename(), PastLimitMessage("bars", song_.Limits.MaxBars));
        lastBarTick_ = u;
        EventRow bar{kOtherRow, 0, u, 0, static_cast<int32_t>(barCounter_), kBarRow, 0};
        song_.LoadedEvents.push_back(bar);
        if (!meterRowAtZero_) {
            body_.push_back(
                {kOtherRow, 0, 0, startMeter_.Denominator, startMeter_.Numerator, kMeterRow, 0});
            meterRowAtZero_ = true;
        }
    }

    size_t RowsWritten() const { return song_.LoadedEvents.size() + moved_.size() + body_.size(); }

    void Flush() {
        auto& rows = song_.LoadedEvents;
        rows.insert(rows.end(), moved_.begin(), moved_.end());
        rows.insert(rows.end(), body_.begin(), body_.end());
        moved_.clear();
        body_.clear();
    }

    // A meter or key row off the bar line goes back to it.
    void WriteChangeRow(EventRow row) {
        if (lastBarTick_ < row.Start) {
            row.Start = static_cast<int32_t>(lastBarTick_);
            moved_.push_back(row);
        } else {
            body_.push_back(row);
        }
    }

    // --- the events of one track at tick u ---

    void TakeEvents(int t, int32_t u) {
        const TMidiTrack& track = *tracks_[static_cast<size_t>(t)];
        int& cursor = cursors_[static_cast<size_t>(t)];
        for (const TMidiEvent* e; (e = track.EventAt(cursor)) && e->time == u; ++cursor)
            TakeEvent(t, cursor, u);
    }

    void TakeEvent(int t, int index, int32_t u) {
        const TMidiTrack& track = *tracks_[static_cast<size_t>(t)];
        const TMidiEvent& e = *track.EventAt(index);
        if (IsLoadedNote(e)) {
            if (!multi_ || t != 0) WriteNote(t, e, u);
        } else if (e.status == 0xF0) {
            ListSysEx(t, index);
        } else if (e.status == 0xFF) {
            TakeMeta(t, e, track.Payload(e), u);
        }
    }

    // Past the limit a file of millions of them is only counted, for one line at the end.
    void ListSysEx(int t, int index) {
        if (++sysExEvents_ > song_.Limits.MaxSysExLines) return;
        const std::string line = SysExLine(*tracks_[static_cast<size_t>(t)], index);
        views_.InfoComments.push_back(InfoLine(multi_ ? Decimal(t) + " " + line : line));
    }

    void TakeMeta(int t, const TMidiEvent& e, std::string_view payload, int32_t u) {
        EventRow row{kOtherRow, 0, u, 0, 0, kRestRow, 0};
        switch (e.data1) {
        case 0x51:
            row.Type = kTempoRow;
            row.Value = MicrosecondsPerQuarter(payload) == 0
                            ? 0 // no tempo: the row says 0 rather than divide by it
                            : static_cast<int32_t>(60000000u / MicrosecondsPerQuarter(payload));
            body_.push_back(row);
            return;
        case 0x58:
            TakeMeter(payload, row);
            return;
        case 0x59:
            row.Type = kKeyRow;
            row.Value = PayloadByte(payload, 0);
            WriteChangeRow(row);
            return;
        default:
            break;
        }
        if (!multi_ || e.data1 < 1 || e.data1 > 21) return;
        body_.push_back(row); // a text row
        if (t != 0) return;
        if (e.data1 == 3) views_.InfoTitle.push_back(InfoLine(payload));
        if (e.data1 == 2) views_.InfoCopyrigth.push_back(InfoLine(payload));
        if (e.data1 == 1) views_.InfoComments.push_back(InfoLine(payload));
    }

    std::string InfoLine(std::string_view text) const {
        return korvel::InfoLine(text, song_.Limits.MaxInfoLineCharacters);
    }

    void TakeMeter(std::string_view payload, EventRow row) {
        auto meter = MeterOf(payload, q_);
        if (!meter) return; // not a meter: no row, and the meter in force stays
        if (*meter == inForce_.meter && row.Start != 0) return;
        row.Type = kMeterRow;
        row.Value = meter->Numerator;
        row.Duration = meter->Denominator;
        inForce_ = {*meter, std::min<int64_t>(row.Start, lastBarTick_), barCounter_, q_};
        WriteChangeRow(row);
    }

    void WriteNote(int t, const TMidiEvent& e, int32_t u) {
        int source = multi_ ? t : ChannelOf(e.status);
        int32_t k = song_.ListedRank[source];
        EventRow row{ChannelOf(e.status), k, u, e.len, e.data2, e.data1, 0};
        WritePiece(row);
    }

    // A note row or continuation row: counted, then cut at the bar line.
    void WritePiece(EventRow row) {
        PitchStat& stat = song_.PitchStats[row.Track];
        stat.Sum += row.Type;
        ++stat.Count;
        CutAtBarLine(row);
        body_.push_back(row);
    }

    bool CutAtBarLine(EventRow& row) {
        const int64_t s = row.Start, n = row.Duration;
        if (BarIndex(s) == BarIndex(s + n - 1)) return false;
        const int64_t inside = EndOfCurrentBar() - s;
        const int64_t outside = n - inside;
        // A meter moved back to its bar line can end the bar before the note starts.
        if (inside <= 0) return false;
        if (inside >= outside && outside < 8) return false;
        row.Duration = static_cast<int32_t>(inside);
        row.Legato = 1;
        PendingNote& p = pending_[static_cast<size_t>(row.Track)][static_cast<size_t>(row.Type)];
        p.remaining = static_cast<int32_t>(outside);
        p.piece = row;
        active_.insert({row.Track, row.Type});
        return true;
    }

    void WriteContinuations(int32_t u) {
        std::vector<std::pair<int32_t, int32_t>> due;
        for (const auto& slot : active_) {
            const PendingNote& p =
                pending_[static_cast<size_t>(slot.first)][static_cast<size_t>(slot.second)];
            if (p.piece.Start < u) due.push_back(slot);
        }
        // A note held over every bar of a long song is a row for each bar.
        pieces_ += static_cast<int64_t>(due.size());
        if (pieces_ > song_.Limits.MaxNotePieces)
            throw MidiReadError(file_.Filename(),
                                PastLimitMessage("pieces of notes held over bar lines",
                                                 song_.Limits.MaxNotePieces));
        for (const auto& [k, key] : due) {
            PendingNote& p = pending_[static_cast<size_t>(k)][static_cast<size_t>(key)];
            EventRow row{p.piece.Kind, k, u, p.remaining, p.piece.Value, p.piece.Type, 0};
            p.remaining = -1; // filled again if the continuation is cut once more
            active_.erase({k, key});
            WritePiece(row);
        }
    }

    const TMidiFile& file_;
    Song& song_;
    SongViews& views_;
    PercentGate gate_;
    const int32_t q_;
    const bool multi_;
    bool meterRowAtZero_;
    const Meter startMeter_;
    MeterInForce inForce_;
    int64_t barCounter_ = 0;
    int64_t pieces_ = 0;      // continuation rows written
    int64_t sysExEvents_ = 0; // listed among the comments or counted past the limit
    int64_t lastBarTick_ = 0;
    bool barLineHere_ = false;
    std::vector<const TMidiTrack*> tracks_; // the file tracks the walk takes events from
    std::vector<int> cursors_;
    // [listed track][key]; sized by the listed tracks, not the track table: a walk of a few
    // notes would otherwise clear 400 KB first.
    std::vector<std::array<PendingNote, kKeySlots>> pending_;
    std::set<std::pair<int32_t, int32_t>> active_; // the filled slots, in walk order
    std::vector<EventRow> moved_;
    std::vector<EventRow> body_;
};

} // namespace

void TickWalk(const TMidiFile& file, const StartingMeter& start, Song& song, SongViews& views,
              Progress& progress) {
    Walk(file, start, song, views, progress).Run();
}

} // namespace korvel
