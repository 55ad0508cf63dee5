#include "exchange/MusicXml.h"

#include "analysis/Harmony.h"
#include "notation/ChordGroups.h"
#include "notation/PlaceNote.h"
#include "rounding/RoundRows.h"
#include "rounding/RoundingRule.h"
#include "rounding/TableRows.h"
#include "staff/StaffLayout.h"
#include "staff/Staves.h"
#include "util/KUtils.h"
#include "util/PageText.h"

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <numeric>
#include <optional>
#include <queue>
#include <tuple>

namespace korvel {

namespace {

// One division is a sixty-fourth at most; the score takes the coarsest that holds every
// length and onset.
constexpr int64_t kSixtyFourthsPerQuarter = 16;
// The analysis texts as small as the pages write them.
constexpr int kAnalysisPoints = 8;
// Notation programs keep four voices on a staff: MuseScore drops a fifth.
constexpr int kVoices = 4;
// A tempo change is shown as a metronome mark when it moves this many percent away from the
// mark shown before and holds for a quarter; the others only play. A player's rubato written
// as tempo rows would stack a mark over every beat.
constexpr int64_t kMarkedTempoPercent = 5;
// Rounding closes the song with a bar line after its last note; a table whose notes run on
// further gets this many bars more at most.
constexpr size_t kMostBarsAfterTheLast = 16;
// A length is written as tied note values up to the longest bar a meter can ask for (255/1);
// a longer one, which only a broken table holds, stays one note without a value.
constexpr int64_t kMostTiedLength = 256 * 64;

// ---- text ----

bool XmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || c >= 0x10000;
}

// ---- the bars ----

// The analysis lines: chord, chord tones, mode, key, function.
constexpr size_t kAnalysisLines = 5;

struct Direction {
    int64_t Pos = 0;     // sixty-fourths into the measure
    int Tempo = 0;       // a tempo change when above 0
    bool Marked = false; // the tempo change shown as a metronome mark
    std::array<std::string, kAnalysisLines> Lines{};
    bool Sung = false; // written as lyrics of the note there

    std::string Text() const {
        std::string text;
        for (const std::string& line : Lines)
            if (!line.empty()) text += (text.empty() ? "" : "\n") + line;
        return text;
    }
};

// The lines of the analysis row at one beat, each in its own line as on the pages. They go
// to the lowest staff as lyrics, which notation programs lay out in rows under the staff and
// make room for; separate texts were pushed down one below the other, off the page.
void AddAnalysis(const AXRE& a, const StaffOptions& options, int64_t pos,
                 std::vector<Direction>& analysis) {
    const std::pair<bool, const std::string*> lines[kAnalysisLines] = {
        {options.CheckBoxAA, &a.AAOut.ChordLabel},
        {options.CheckBoxAA && a.AAOut.ChordCode == kComplex && !a.AAOut.ChordLabel.empty(),
         &a.AAOut.ChordTones},
        {options.CheckBoxTA, &a.TAOut.KeyModeLabel},
        {options.CheckBoxTA, &a.TAOut.KeyLabel},
        {options.CheckBoxFA, &a.FunctionLabel}};
    for (size_t k = 0; k < kAnalysisLines; ++k) {
        const auto& [shown, text] = lines[k];
        if (!shown || text->empty()) continue;
        if (analysis.empty() || analysis.back().Pos != pos) analysis.push_back({pos});
        std::string& line = analysis.back().Lines[k];
        line += (line.empty() ? "" : " ") + *text;
    }
}

// The mode the tonal analysis names first from row t on, before the next key row.
int ModeFrom(const TableRows& rows, int32_t t) {
    for (int32_t j = t; j <= rows.Count(); ++j) {
        if (j > t && rows.Row(j).Is(kKeyRow)) break;
        if (rows.Axre(j).Mode != 0) return rows.Axre(j).Mode;
    }
    return 0;
}

int64_t MeterLength(const Meter& meter) {
    if (meter.Numerator <= 0 || meter.Denominator <= 0) return 64;
    return std::max<int64_t>(1, int64_t{meter.Numerator} * 64 / meter.Denominator);
}

// A bar as the pages count it, from its bar row to the next. Only this index is kept for the
// whole score; the notes are gathered again bar by bar as each part is written.
struct Bar {
    int64_t Tick = 0;   // of its bar row
    int64_t Start = 0;  // sixty-fourths from the song's start
    int64_t Length = 0; // sixty-fourths to the next bar; the meter's for the last
    Meter InForce;
    bool NewMeter = false;
    std::optional<int> NewKey; // key index 0..14
    int Mode = 0;              // kMinorMode: the tonal analysis calls the new key minor
    int32_t FirstRow = 1;      // its rows run up to the next bar's first row
};

// The time signature a measure is written with.
struct Time {
    int64_t Beats = 0;
    int64_t BeatType = 0;
    friend bool operator==(const Time&, const Time&) = default;
};

// ---- the voices of one staff in one measure ----

// A note's or rest's stretch in one voice: its whole row, or a piece where the row had to be
// cut (at a bar line, to share a chord, into note values), tied to the next piece.
struct Piece {
    int32_t Row = 0;
    bool Note = false;
    bool First = true;         // starts where its row starts
    bool Last = true;          // ends where its row ends
    bool ContinuesRow = false; // the row is tied from the row before it
    bool TiesOn = false;       // the row is tied to the next

    bool TieStop() const { return Note && (!First || ContinuesRow); }
    bool TieStart() const { return Note && (!Last || TiesOn); }
    bool Whole() const { return First && Last; }
    std::pair<Piece, Piece> Cut() const {
        Piece before = *this, after = *this;
        before.Last = false;
        after.First = false;
        return {before, after};
    }
};

// A rest, a note or a chord of one voice.
struct Event {
    int64_t Pos = 0;
    int64_t Length = 0;
    bool Rest = false;
    bool Cut = false; // made by cutting: it keeps no beam
    std::vector<Piece> Pieces;
    int64_t End() const { return Pos + Length; }
};

// A piece waiting for its voice.
struct Item {
    int64_t Pos = 0;
    int64_t Length = 0;
    Piece P;
    int Voice = -1; // the voice it must go to: that of the piece it is tied from
    int Rank = 1;   // at one position: pieces tied from before first, then notes, then rests
    int64_t Seq = 0;
};

struct LaterItem {
    bool operator()(const Item& a, const Item& b) const {
        return std::tie(a.Pos, a.Rank, a.Seq) > std::tie(b.Pos, b.Rank, b.Seq);
    }
};

using Voices = std::array<std::vector<Event>, kVoices>;

// What a part carries from one measure to the next.
struct StaffWalk {
    int32_t Staff = 0;
    std::vector<Item> Carried; // pieces that run over the bar line, and rows placed after it
    // (key, end tick) -> rows tied on to a row starting there that has not come yet
    std::map<std::pair<int32_t, int64_t>, int32_t> Claims;
    // (key, end tick) -> the voices their last pieces went to
    std::map<std::pair<int32_t, int64_t>, std::deque<int>> TiedVoices;
    std::optional<Time> Written; // the time signature in force in the score
    std::optional<Time> Shown;   // the last one shown
    int Sounding = 0;            // the tempo the score plays
    int Marked = 0;              // the last tempo shown as a mark
    int64_t Seq = 0;
};

class ScoreWriter {
  public:
    ScoreWriter(const Song& song, const RoundedTable& table, const StaffOptions& options)
        : rows_(song, table), options_(options), staves_(StavesOf(song)),
          staffCount_(int32_t(staves_.size()) - 1) {}

    void Write(const std::string& title, std::ostream& out) {
        IndexBars();
        ChooseDivisions();
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 4.0 Partwise//EN\" "
               "\"http://www.musicxml.org/dtds/partwise.dtd\">\n"
               "<score-partwise version=\"4.0\">\n";
        WriteHead(title, out);
        for (int32_t s = 1; s <= staffCount_; ++s) WritePart(s, out);
        out << "</score-partwise>\n";
    }

  private:
    static std::string PartId(int32_t s) { return "P" + std::to_string(s); }

    // Sixty-fourths from the song's start: every position and end is rounded from ticks
    // alone, so that pieces meeting in ticks meet in the score.
    int64_t At(int64_t tick) const {
        const int64_t q = rows_.TicksPerQuarter();
        return q > 0 ? RoundRatio(tick * kSixtyFourthsPerQuarter, q) : 0;
    }
    int64_t LengthOf(int32_t t) const {
        const EventRow& r = rows_.Row(t);
        return At(int64_t{r.Start} + r.Duration) - At(r.Start);
    }
    int64_t PosIn(int32_t t, const Bar& bar) const {
        return std::max<int64_t>(At(rows_.Row(t).Start) - bar.Start, 0);
    }
    // A note or rest of staff s that the score writes.
    bool OfStaff(int32_t t, int32_t s) const {
        const EventRow& r = rows_.Row(t);
        return (r.IsNote() || r.Is(kRestRow)) && r.Track == s && LengthOf(t) > 0;
    }
    int32_t EndRow(size_t b) const {
        return b + 1 < bars_.size() ? bars_[b + 1].FirstRow : rows_.Count() + 1;
    }

    // ---- the head ----

    void WriteHead(const std::string& title, std::ostream& out) const {
        pugi::xml_document doc;
        doc.append_child("work").append_child("work-title").text() = XmlText(title).c_str();
        doc.append_child("identification")
            .append_child("encoding")
            .append_child("software")
            .text() = "Korvel";
        auto list = doc.append_child("part-list");
        for (int32_t s = 1; s <= staffCount_; ++s) {
            auto part = list.append_child("score-part");
            part.append_attribute("id") = PartId(s).c_str();
            part.append_child("part-name").text() = XmlText(staves_[size_t(s)].Name).c_str();
            // Notation programs look for the part's instrument to play it.
            const std::string instrument = PartId(s) + "-I1";
            auto score = part.append_child("score-instrument");
            score.append_attribute("id") = instrument.c_str();
            score.append_child("instrument-name").text() = XmlText(staves_[size_t(s)].Name).c_str();
            auto midi = part.append_child("midi-instrument");
            midi.append_attribute("id") = instrument.c_str();
            midi.append_child("midi-channel").text() = staves_[size_t(s)].Channel;
        }
        for (auto node : doc.children())
            node.print(out, "  ", pugi::format_default, pugi::encoding_utf8, 1);
    }

    // ---- the bars ----

    // The bars as the pages count them, the rows before the first bar line with the first
    // bar; every row to the bar its tick falls in, so a row that the table places before the
    // bar row at the bar's own tick belongs to the bar that starts there.
    void IndexBars() {
        bars_.assign(1, Bar{});
        bool barSeen = false;
        for (int32_t t = 1; t <= rows_.Count(); ++t) {
            if (!rows_.Row(t).Is(kBarRow)) continue;
            if (barSeen) bars_.emplace_back();
            bars_.back().Tick = rows_.Row(t).Start;
            barSeen = true;
        }
        size_t b = 0;
        for (int32_t t = 1; t <= rows_.Count(); ++t) {
            const EventRow& r = rows_.Row(t);
            while (b + 1 < bars_.size() && bars_[b + 1].Tick <= r.Start) bars_[++b].FirstRow = t;
            if (r.Is(kMeterRow) && r.Value > 0 && r.Duration > 0) {
                bars_[b].InForce = MeterOfRow(r);
                bars_[b].NewMeter = true;
            } else if (r.Is(kKeyRow) && KeyOfRow(r)) {
                bars_[b].NewKey = KeyOfRow(r);
                bars_[b].Mode = ModeFrom(rows_, t);
            }
        }
        while (++b < bars_.size()) bars_[b].FirstRow = rows_.Count() + 1;
        Meter meter = InitialMeter(rows_);
        for (Bar& bar : bars_) {
            if (bar.NewMeter) meter = bar.InForce;
            bar.InForce = meter;
            bar.Start = At(bar.Tick);
        }
        bars_.front().NewMeter = true;
        for (size_t k = 0; k + 1 < bars_.size(); ++k)
            bars_[k].Length = std::max<int64_t>(bars_[k + 1].Start - bars_[k].Start, 0);
        bars_.back().Length = MeterLength(bars_.back().InForce);
    }

    // The coarsest division that holds every length and onset, and the bars that notes
    // running on past the last bar line need.
    void ChooseDivisions() {
        int64_t g = kSixtyFourthsPerQuarter, end = 0;
        for (size_t b = 0; b < bars_.size(); ++b) {
            const Bar& bar = bars_[b];
            g = std::gcd(std::gcd(g, bar.Length), MeterLength(bar.InForce));
            for (int32_t t = bar.FirstRow; t < EndRow(b); ++t) {
                g = std::gcd(g, PosIn(t, bar));
                const EventRow& r = rows_.Row(t);
                if (!r.IsNote() && !r.Is(kRestRow)) continue;
                g = std::gcd(g, LengthOf(t));
                if (r.IsNote()) end = std::max(end, bar.Start + PosIn(t, bar) + LengthOf(t));
            }
        }
        unit_ = std::max<int64_t>(g, 1);
        const Bar last = bars_.back();
        const size_t inTable = bars_.size();
        for (int64_t at = last.Start + last.Length;
             at < end && bars_.size() < inTable + kMostBarsAfterTheLast; at += last.Length) {
            Bar more = last;
            more.Start = at;
            more.NewMeter = false;
            more.NewKey.reset();
            more.FirstRow = rows_.Count() + 1;
            bars_.push_back(more);
        }
    }
    std::string Div(int64_t sixtyfourths) const { return std::to_string(sixtyfourths / unit_); }

    // ---- one part ----

    void WritePart(int32_t s, std::ostream& out) {
        out << "  <part id=\"" << PartId(s) << "\">\n";
        StaffWalk walk;
        walk.Staff = s;
        bool first = true;
        for (size_t b = 0; b < bars_.size(); ++b) {
            // A bar that rounding left without length holds nothing to write.
            if (bars_[b].Length <= 0) continue;
            pugi::xml_document doc;
            auto measure = doc.append_child("measure");
            measure.append_attribute("number") = std::to_string(b + 1).c_str();
            WriteAttributes(walk, b, first, measure);
            first = false;
            WriteMeasure(walk, b, measure);
            measure.print(out, "  ", pugi::format_default, pugi::encoding_utf8, 2);
        }
        out << "  </part>\n";
    }

    static Time TimeOf(int64_t sixtyfourths) {
        const int64_t g = std::gcd(sixtyfourths, int64_t{64});
        return {sixtyfourths / g, 64 / g};
    }

    // A bar as long as its meter shows the meter; one that rounding made longer or shorter
    // (a meter whose bars fall between the grid's steps) is written with a time signature of
    // its own length, not shown, so that no bar holds more than its time signature.
    void WriteAttributes(StaffWalk& walk, size_t b, bool first, pugi::xml_node measure) {
        const Bar& bar = bars_[b];
        const bool kept = bar.Length == MeterLength(bar.InForce);
        const Time time =
            kept ? Time{bar.InForce.Numerator, bar.InForce.Denominator} : TimeOf(bar.Length);
        const bool shown = kept && (first || bar.NewMeter || walk.Shown != time);
        const bool hidden = !shown && walk.Written != time;
        if (!first && !bar.NewKey && !shown && !hidden) return;
        auto attributes = measure.append_child("attributes");
        if (first) attributes.append_child("divisions").text() = Div(16).c_str();
        if (first || bar.NewKey) {
            const int key = bar.NewKey.value_or(0);
            auto k = attributes.append_child("key");
            k.append_child("fifths").text() = FifthsOfKey(key);
            k.append_child("mode").text() = bar.Mode == kMinorMode ? "minor" : "major";
        }
        if (shown || hidden) {
            auto t = attributes.append_child("time");
            if (hidden) t.append_attribute("print-object") = "no";
            t.append_child("beats").text() = std::to_string(time.Beats).c_str();
            t.append_child("beat-type").text() = std::to_string(time.BeatType).c_str();
            walk.Written = time;
            if (shown) walk.Shown = time;
        }
        if (first) {
            auto clef = attributes.append_child("clef");
            const bool bass = staves_[size_t(walk.Staff)].Bass;
            clef.append_child("sign").text() = bass ? "F" : "G";
            clef.append_child("line").text() = bass ? 4 : 2;
        }
    }

    void WriteMeasure(StaffWalk& walk, size_t b, pugi::xml_node measure) {
        const Bar& bar = bars_[b];
        Voices voices = VoicesOf(walk, b);
        std::vector<Direction> directions;
        if (walk.Staff == 1) AddTempi(walk, b, directions);
        std::vector<Direction> analysis;
        if (walk.Staff == staffCount_ && options_.CheckBoxAnalysis)
            for (int32_t t = bar.FirstRow; t < EndRow(b); ++t)
                AddAnalysis(rows_.Axre(t), options_, std::min(PosIn(t, bar), bar.Length), analysis);
        int64_t cursor = 0, reached = 0;
        for (size_t v = 0; v < voices.size(); ++v) {
            const std::vector<Event> events = InNoteValues(voices[v]);
            if (events.empty()) continue;
            if (cursor > 0) Move(measure, "backup", cursor);
            cursor = 0;
            for (size_t i = 0; i < events.size(); ++i) {
                const Event& e = events[i];
                if (e.Pos > cursor) Move(measure, "forward", e.Pos - cursor);
                const std::vector<std::string> beams = BeamsOf(events, i);
                for (size_t k = 0; k < e.Pieces.size(); ++k) {
                    auto note = WriteNote(e, k, int(v) + 1,
                                          k == 0 ? beams : std::vector<std::string>{}, measure);
                    if (k == 0) WriteLyrics(analysis, e.Pos, note);
                }
                cursor = e.End();
            }
            reached = std::max(reached, cursor);
        }
        // A bar no row reaches to its end (one added after the last bar line) is filled.
        if (reached == 0) {
            Event rest{0, bar.Length, true, true, {Piece{}}};
            for (const Event& e : InNoteValues({rest})) WriteNote(e, 0, 1, {}, measure);
            cursor = bar.Length;
        } else if (reached < bar.Length) {
            Move(measure, "forward", bar.Length - cursor);
            cursor = bar.Length;
        }
        for (const Direction& d : analysis)
            if (!d.Sung) directions.push_back(d);
        WriteDirections(directions, cursor, measure);
    }

    // ---- voices ----

    struct MeasureWork {
        StaffWalk& Walk;
        int64_t Length;
        Voices V;
        std::priority_queue<Item, std::vector<Item>, LaterItem> Queue;
    };

    void Wait(MeasureWork& w, Item item) const {
        item.Seq = w.Walk.Seq++;
        if (item.Pos >= w.Length) {
            // After the bar line: the next bar takes it up.
            item.Pos -= w.Length;
            if (item.Voice >= 0) item.Rank = 0;
            w.Walk.Carried.push_back(item);
        } else {
            w.Queue.push(item);
        }
    }

    // Events one after the other in at most four voices: a piece tied from before goes to
    // the voice of the piece it is tied from, a beamed note to the voice of the note its beam
    // comes from, a note of a chord's onset and length into that chord, any other note or rest
    // to the first voice free; when four voices sound, a note joins one of them, cutting
    // what would not fit into tied pieces. Every note is kept.
    Voices VoicesOf(StaffWalk& walk, size_t b) {
        const Bar& bar = bars_[b];
        MeasureWork w{walk, bar.Length, {}, {}};
        std::vector<Item> carried;
        carried.swap(walk.Carried);
        for (Item& item : carried) Wait(w, item);
        for (int32_t t = bar.FirstRow; t < EndRow(b); ++t)
            if (OfStaff(t, walk.Staff)) Wait(w, ItemOf(walk, t, bar));
        while (!w.Queue.empty()) {
            Item item = w.Queue.top();
            w.Queue.pop();
            if (item.P.Note)
                PlaceNote(w, item);
            else
                PlaceRest(w, item);
        }
        return w.V;
    }

    // A row as an item, with its ties: a row marked as tied is tied to a row of its key on its
    // staff that starts where it ends, when there is one no other row is tied to.
    Item ItemOf(StaffWalk& walk, int32_t t, const Bar& bar) const {
        const EventRow& r = rows_.Row(t);
        Item item{PosIn(t, bar), LengthOf(t), Piece{t, r.IsNote()}};
        item.Rank = r.IsNote() ? 1 : 2;
        if (!r.IsNote()) return item;
        if (auto claim = walk.Claims.find({r.Type, r.Start}); claim != walk.Claims.end()) {
            item.P.ContinuesRow = true;
            item.Rank = 0;
            if (--claim->second == 0) walk.Claims.erase(claim);
        }
        if (r.Legato == 1) {
            const int64_t end = int64_t{r.Start} + r.Duration;
            int32_t& claims = walk.Claims[{r.Type, end}];
            if (ContinuationsOf(t, end) > claims) {
                ++claims;
                item.P.TiesOn = true;
            } else if (claims == 0) {
                walk.Claims.erase({r.Type, end});
            }
        }
        return item;
    }

    int32_t ContinuationsOf(int32_t t, int64_t end) const {
        const EventRow& r = rows_.Row(t);
        int32_t found = 0;
        for (int32_t u = t + 1; u <= rows_.Count() && rows_.Row(u).Start <= end; ++u) {
            const EventRow& next = rows_.Row(u);
            found +=
                next.IsNote() && next.Start == end && next.Type == r.Type && OfStaff(u, r.Track);
        }
        return found;
    }

    static int64_t EndOf(const std::vector<Event>& events) {
        return events.empty() ? 0 : events.back().End();
    }
    // The event of the voice that starts at pos, or -1.
    static ptrdiff_t EventAt(const std::vector<Event>& events, int64_t pos) {
        for (ptrdiff_t i = ptrdiff_t(events.size()) - 1; i >= 0 && events[size_t(i)].End() > pos;
             --i)
            if (events[size_t(i)].Pos == pos) return i;
        return -1;
    }

    // Cuts event i of a voice in two at `at`, its notes tied over.
    static void CutEvent(std::vector<Event>& events, size_t i, int64_t at) {
        Event& e = events[i];
        Event after{at, e.End() - at, e.Rest, true, {}};
        for (Piece& p : e.Pieces) {
            auto [before, rest] = p.Cut();
            p = before;
            after.Pieces.push_back(rest);
        }
        e.Length = at - e.Pos;
        e.Cut = true;
        events.insert(events.begin() + ptrdiff_t(i) + 1, after);
    }

    void PlaceRest(MeasureWork& w, Item item) const {
        for (auto& events : w.V) {
            if (EndOf(events) > item.Pos) continue;
            // A rest is only what no note fills: past the bar line it is left out.
            const int64_t length = std::min(item.Length, w.Length - item.Pos);
            events.push_back({item.Pos, length, true, false, {item.P}});
            return;
        }
        // Four voices sound here: the rest is not needed.
    }

    void PlaceNote(MeasureWork& w, Item item) const {
        if (item.Voice < 0 && item.P.First && item.P.ContinuesRow) item.Voice = TiedVoice(w, item);
        const int v = item.Voice >= 0 ? item.Voice : VoiceFor(w, item);
        std::vector<Event>& events = w.V[size_t(v)];
        const int64_t pos = item.Pos;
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
            if (pos + item.Length > w.Length) CutItem(w, item, w.Length - pos, v);
            events.push_back({pos, item.Length, false, !item.P.Whole(), {item.P}});
        } else {
            Event& e = events[size_t(at)];
            if (e.Length > item.Length)
                CutEvent(events, size_t(at), pos + item.Length);
            else if (e.Length < item.Length)
                CutItem(w, item, e.Length, v);
            Event& joined = events[size_t(at)];
            joined.Pieces.push_back(item.P);
            joined.Cut = joined.Cut || !item.P.Whole();
        }
        if (item.P.Last && item.P.TiesOn) {
            const EventRow& r = rows_.Row(item.P.Row);
            w.Walk.TiedVoices[{r.Type, int64_t{r.Start} + r.Duration}].push_back(v);
        }
    }

    // Keeps the first `length` of the item; the rest waits, tied, in the same voice.
    void CutItem(MeasureWork& w, Item& item, int64_t length, int v) const {
        auto [before, after] = item.P.Cut();
        Wait(w, Item{item.Pos + length, item.Length - length, after, v, 0});
        item.P = before;
        item.Length = length;
    }

    int TiedVoice(MeasureWork& w, const Item& item) const {
        const EventRow& r = rows_.Row(item.P.Row);
        auto found = w.Walk.TiedVoices.find({r.Type, r.Start});
        if (found == w.Walk.TiedVoices.end()) return -1;
        const int v = found->second.front();
        found->second.pop_front();
        if (found->second.empty()) w.Walk.TiedVoices.erase(found);
        return v;
    }

    int VoiceFor(const MeasureWork& w, const Item& item) const {
        const int64_t pos = item.Pos;
        // Where the beam comes from, when that voice can take the note.
        if (const int v = BeamVoice(w, item); v >= 0) return v;
        auto chordAt = [&](int v) -> const Event* {
            const ptrdiff_t i = EventAt(w.V[size_t(v)], pos);
            return i >= 0 && !w.V[size_t(v)][size_t(i)].Rest ? &w.V[size_t(v)][size_t(i)] : nullptr;
        };
        for (int v = 0; v < kVoices; ++v)
            if (const Event* e = chordAt(v); e && e->Length == item.Length) return v;
        for (int v = 0; v < kVoices; ++v)
            if (EndOf(w.V[size_t(v)]) <= pos) return v;
        // Four voices sound: the chord starting here closest in length, else a voice resting,
        // else the one that ends first.
        int best = -1;
        for (int v = 0; v < kVoices; ++v)
            if (const Event* e = chordAt(v);
                e && (best < 0 || std::abs(e->Length - item.Length) <
                                      std::abs(chordAt(best)->Length - item.Length)))
                best = v;
        if (best >= 0) return best;
        for (int v = 0; v < kVoices; ++v)
            if (w.V[size_t(v)].back().Rest) return v;
        for (int v = 0; v < kVoices; ++v)
            if (best < 0 || EndOf(w.V[size_t(v)]) < EndOf(w.V[size_t(best)])) best = v;
        return best;
    }

    // The voice of the note the item's beam comes from, when it ends where the item starts
    // and is free there or holds a chord of the item's length.
    int BeamVoice(const MeasureWork& w, const Item& item) const {
        const BeamLink& link = rows_.Beam(item.P.Row);
        if (!item.P.Whole() || !link.Beamed || !rows_.InTable(link.PrevRow)) return -1;
        for (int v = 0; v < kVoices; ++v) {
            const std::vector<Event>& events = w.V[size_t(v)];
            for (ptrdiff_t i = ptrdiff_t(events.size()) - 1; i >= 0; --i) {
                const Event& e = events[size_t(i)];
                if (e.End() < item.Pos) break;
                if (e.End() != item.Pos || BeamRow(e) != link.PrevRow) continue;
                const ptrdiff_t at = EventAt(events, item.Pos);
                if (EndOf(events) <= item.Pos || (at >= 0 && !events[size_t(at)].Rest &&
                                                  events[size_t(at)].Length == item.Length))
                    return v;
            }
        }
        return -1;
    }

    // Lengths no note value shows (a piece cut at a bar line) as tied note values.
    static std::vector<Event> InNoteValues(const std::vector<Event>& events) {
        std::vector<Event> out;
        for (const Event& e : events) {
            if (e.Length <= 0) continue;
            if (IsNoteValue(e.Length) || e.Length > kMostTiedLength) {
                out.push_back(e);
                continue;
            }
            const std::vector<int32_t> values = SplitDuration(e.Length);
            int64_t pos = e.Pos;
            for (size_t k = 0; k < values.size(); ++k) {
                Event piece{pos, values[k], e.Rest, true, e.Pieces};
                for (Piece& p : piece.Pieces) {
                    if (k > 0) p.First = false;
                    if (k + 1 < values.size()) p.Last = false;
                }
                out.push_back(piece);
                pos += values[k];
            }
        }
        return out;
    }

    // ---- beams ----

    // The row that holds the beam of an event: its chord's leader.
    int32_t BeamRow(const Event& e) const {
        if (e.Rest || e.Cut) return 0;
        for (const Piece& p : e.Pieces)
            if (rows_.Beam(p.Row).Beamed) return p.Row;
        return 0;
    }

    static int Beams(int64_t u) {
        const NoteValue* value = NoteValueOf(u);
        return value ? value->Beams : 0;
    }

    // A beam joins two events of one voice that follow each other when their rows are linked
    // both ways; within a voice it cannot run on into another.
    bool Beamed(const Event& a, const Event& b) const {
        const int32_t ra = BeamRow(a), rb = BeamRow(b);
        return ra && rb && a.End() == b.Pos && rows_.Beam(ra).NextRow == rb &&
               rows_.Beam(rb).PrevRow == ra && Beams(a.Length) > 0 && Beams(b.Length) > 0;
    }

    std::vector<std::string> BeamsOf(const std::vector<Event>& events, size_t i) const {
        const Event& e = events[i];
        const bool prev = i > 0 && Beamed(events[i - 1], e);
        const bool next = i + 1 < events.size() && Beamed(e, events[i + 1]);
        if (!prev && !next) return {};
        const int own = Beams(e.Length), before = prev ? Beams(events[i - 1].Length) : 0,
                  after = next ? Beams(events[i + 1].Length) : 0;
        std::vector<std::string> values;
        for (int level = 1; level <= own; ++level) {
            const bool left = prev && (level == 1 || before >= level);
            const bool right = next && (level == 1 || after >= level);
            values.push_back(left && right ? "continue"
                             : left        ? "end"
                             : right       ? "begin"
                             : prev        ? "backward hook"
                                           : "forward hook");
        }
        return values;
    }

    // ---- directions ----

    // The tempo rows of a bar: every change played, the first and the lasting ones shown.
    void AddTempi(StaffWalk& walk, size_t b, std::vector<Direction>& directions) const {
        const Bar& bar = bars_[b];
        for (int32_t t = bar.FirstRow; t < EndRow(b); ++t) {
            const EventRow& r = rows_.Row(t);
            if (!r.Is(kTempoRow) || r.Value <= 0) continue;
            // Rows of one tick: the last one holds.
            int32_t last = t;
            for (int32_t u = t + 1; u < EndRow(b) && rows_.Row(u).Start == r.Start; ++u)
                if (rows_.Row(u).Is(kTempoRow) && rows_.Row(u).Value > 0) last = u;
            const int tempo = rows_.Row(last).Value;
            t = last;
            if (tempo == walk.Sounding) continue;
            walk.Sounding = tempo;
            const bool marked = walk.Marked == 0 || (std::abs(int64_t{tempo} - walk.Marked) * 100 >=
                                                         kMarkedTempoPercent * walk.Marked &&
                                                     Holds(last, r.Start, tempo));
            if (marked) walk.Marked = tempo;
            Direction d{std::min(PosIn(t, bar), bar.Length), tempo, marked};
            directions.push_back(d);
        }
    }

    // Whether the tempo set at `tick` (by row `last`) is still the tempo a quarter later.
    bool Holds(int32_t last, int64_t tick, int tempo) const {
        const int64_t until = tick + rows_.TicksPerQuarter();
        int64_t groupTick = tick;
        int groupTempo = tempo;
        for (int32_t u = last + 1; u <= rows_.Count() && rows_.Row(u).Start < until; ++u) {
            const EventRow& r = rows_.Row(u);
            if (!r.Is(kTempoRow) || r.Value <= 0) continue;
            if (r.Start != groupTick && groupTempo != tempo) return false;
            groupTick = r.Start;
            groupTempo = r.Value;
        }
        return groupTempo == tempo;
    }

    void Move(pugi::xml_node measure, const char* kind, int64_t sixtyfourths) const {
        if (sixtyfourths / unit_ <= 0) return;
        measure.append_child(kind).append_child("duration").text() = Div(sixtyfourths).c_str();
    }

    void WriteDirections(std::vector<Direction> directions, int64_t cursor,
                         pugi::xml_node measure) const {
        if (directions.empty()) return;
        std::stable_sort(directions.begin(), directions.end(),
                         [](const Direction& a, const Direction& b) { return a.Pos < b.Pos; });
        Move(measure, "backup", cursor);
        cursor = 0;
        for (const Direction& d : directions) {
            if (d.Pos > cursor) Move(measure, "forward", d.Pos - cursor);
            cursor = std::max(cursor, d.Pos);
            if (d.Tempo > 0 && !d.Marked) {
                // Played, not shown.
                measure.append_child("sound").append_attribute("tempo") = d.Tempo;
                continue;
            }
            auto direction = measure.append_child("direction");
            direction.append_attribute("placement") = d.Tempo > 0 ? "above" : "below";
            auto type = direction.append_child("direction-type");
            if (d.Tempo > 0) {
                auto metronome = type.append_child("metronome");
                metronome.append_child("beat-unit").text() = "quarter";
                metronome.append_child("per-minute").text() = d.Tempo;
                direction.append_child("sound").append_attribute("tempo") = d.Tempo;
            } else {
                auto words = type.append_child("words");
                words.append_attribute("font-size") = kAnalysisPoints;
                words.text() = XmlText(d.Text()).c_str();
            }
        }
    }

    // ---- one note ----

    // The analysis at the onset as lyrics, one number for each line.
    void WriteLyrics(std::vector<Direction>& analysis, int64_t pos, pugi::xml_node note) const {
        for (Direction& d : analysis) {
            if (d.Pos != pos || d.Sung) continue;
            d.Sung = true;
            for (size_t k = 0; k < kAnalysisLines; ++k) {
                if (d.Lines[k].empty()) continue;
                auto lyric = note.append_child("lyric");
                lyric.append_attribute("number") = int(k) + 1;
                lyric.append_attribute("placement") = "below";
                lyric.append_child("syllabic").text() = "single";
                auto text = lyric.append_child("text");
                text.append_attribute("font-size") = kAnalysisPoints;
                text.text() = XmlText(d.Lines[k]).c_str();
            }
        }
    }

    pugi::xml_node WriteNote(const Event& e, size_t k, int voice,
                             const std::vector<std::string>& beams, pugi::xml_node measure) const {
        const Piece& p = e.Pieces[k];
        auto note = measure.append_child("note");
        if (k > 0) note.append_child("chord");
        if (p.Note)
            WritePitch(p.Row, note);
        else
            note.append_child("rest");
        note.append_child("duration").text() = Div(e.Length).c_str();
        if (p.TieStop()) note.append_child("tie").append_attribute("type") = "stop";
        if (p.TieStart()) note.append_child("tie").append_attribute("type") = "start";
        note.append_child("voice").text() = voice;
        WriteType(e.Length, note);
        if (!p.Note) return note;
        // A piece tied on from before keeps the accidental its row shows.
        if (p.First) WriteAccidental(rows_.Axre(p.Row), note);
        // The chord's stem is its first note's.
        if (e.Length < 64)
            note.append_child("stem").text() = StemUp(e.Pieces.front().Row) ? "up" : "down";
        for (size_t level = 0; level < beams.size(); ++level) {
            auto b = note.append_child("beam");
            b.append_attribute("number") = int(level) + 1;
            b.text() = beams[level].c_str();
        }
        if (p.TieStop() || p.TieStart()) {
            auto notations = note.append_child("notations");
            if (p.TieStop()) notations.append_child("tied").append_attribute("type") = "stop";
            if (p.TieStart()) notations.append_child("tied").append_attribute("type") = "start";
        }
        return note;
    }

    // The German name's step and alteration; a name that does not sound the key is
    // replaced by the key's sharp spelling, so the pitch is always the one played.
    void WritePitch(int32_t t, pugi::xml_node note) const {
        static constexpr const char* kSteps[7] = {"C", "D", "E", "F", "G", "A", "B"};
        static constexpr int kSharpStep[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
        static constexpr int kSharpAlter[12] = {0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0};
        const int64_t key = std::clamp<int64_t>(rows_.Row(t).Type, 0, 127);
        const AXRE& a = rows_.Axre(t);
        NameShape shape{kSharpStep[key % 12], kSharpAlter[key % 12]};
        if (!a.NoteName.empty() && PitchClassOfName(a.NoteName) == key % 12)
            shape = ShapeOfName(a.NoteName);
        // The octave of the written step, so "His" sits an octave below the C it sounds.
        static constexpr int kStepPitchClass[7] = {0, 2, 4, 5, 7, 9, 11};
        const int64_t octave = (key - shape.Alteration - kStepPitchClass[shape.Step]) / 12 - 1;
        auto pitch = note.append_child("pitch");
        pitch.append_child("step").text() = kSteps[shape.Step];
        if (shape.Alteration != 0) pitch.append_child("alter").text() = shape.Alteration;
        pitch.append_child("octave").text() = std::clamp<int64_t>(octave, 0, 9);
    }

    static void WriteType(int64_t u, pugi::xml_node note) {
        static const std::map<int64_t, std::pair<const char*, bool>> kTypes{
            {1, {"64th", false}},   {2, {"32nd", false}},     {3, {"32nd", true}},
            {4, {"16th", false}},   {6, {"16th", true}},      {8, {"eighth", false}},
            {12, {"eighth", true}}, {16, {"quarter", false}}, {24, {"quarter", true}},
            {32, {"half", false}},  {48, {"half", true}},     {64, {"whole", false}}};
        auto found = kTypes.find(u);
        if (found == kTypes.end()) return;
        note.append_child("type").text() = found->second.first;
        if (found->second.second) note.append_child("dot");
    }

    static void WriteAccidental(const AXRE& a, pugi::xml_node note) {
        const char* sign = nullptr;
        switch (a.Accidental) {
        case Accidental::Sharp:
            sign = a.NaturalCount > 0 ? "natural-sharp" : "sharp";
            break;
        case Accidental::DoubleSharp:
            sign = "double-sharp";
            break;
        case Accidental::Flat:
            sign = a.NaturalCount > 0 ? "natural-flat" : "flat";
            break;
        case Accidental::DoubleFlat:
            sign = "flat-flat";
            break;
        default:
            if (a.NaturalCount > 0) sign = "natural";
        }
        if (sign) note.append_child("accidental").text() = sign;
    }

    // As the pages draw it: a beam's direction, a chord's or a shared staff's, else the
    // mean-key rule of a lone note.
    bool StemUp(int32_t t) const {
        const ChordGroup& group = rows_.Group(t);
        if (rows_.Beam(t).Beamed) return rows_.Beam(t).StemUp != 0;
        if (group.IsChord && rows_.Beam(group.Leader).Beamed)
            return rows_.Beam(group.Leader).StemUp != 0;
        if (group.IsChord || group.SharedStaff) return group.StemUp != 0;
        const int32_t s = rows_.Row(t).Track;
        return StemUpByMean(TrebleKey(rows_.Row(t).Type, staves_[size_t(s)].Bass));
    }

    const TableRows rows_;
    const StaffOptions& options_;
    const std::vector<StaffInfo> staves_;
    const int32_t staffCount_;
    std::vector<Bar> bars_;
    int64_t unit_ = 1; // sixty-fourths per division
};

} // namespace

std::string XmlText(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    ForEachPageCharacter(bytes, [&](char32_t c) {
        if (XmlChar(c)) AppendUtf8(out, c);
    });
    return out;
}

std::string ScoreTitle(const SongViews& views, const std::string& firstTrackName) {
    for (size_t i = 1; i < views.InfoTitle.size(); ++i)
        if (!views.InfoTitle[i].empty()) return views.InfoTitle[i];
    return firstTrackName;
}

void CheckScoreSize(const Song& song, const RoundedTable& table) {
    const TableRows rows(song, table);
    int64_t notes = 0, rests = 0;
    for (int32_t t = 1; t <= rows.Count(); ++t) {
        const EventRow& r = rows.Row(t);
        if (r.Track < 1 || r.Track > song.SelectedCount || r.Duration <= 0) continue;
        notes += r.IsNote();
        rests += r.Is(kRestRow);
    }
    const SongLimits& limits = song.Limits;
    const int64_t most = limits.MaxScoreRests + limits.MaxScoreRestsPerNote * notes;
    if (rests > most)
        throw SongTooLarge("the score has " + WithThousands(rests) + " rests and " +
                           WithThousands(notes) + " notes; at most " + WithThousands(most) +
                           " rests can be written (" + WithThousands(limits.MaxScoreRests) +
                           " and " + std::to_string(limits.MaxScoreRestsPerNote) +
                           " for each note)");
}

void WriteMusicXml(const Song& song, const RoundedTable& table, const StaffOptions& options,
                   const std::string& title, std::ostream& out) {
    CheckScoreSize(song, table);
    ScoreWriter(song, table, options).Write(title, out);
}

std::string MusicXmlFileName(const std::string& name) {
    const std::string ext = kMusicXmlExtension;
    const bool named =
        name.size() >= ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0;
    return named ? name : name + ext;
}

std::string SaveMusicXml(const Song& song, const RoundedTable& table, const StaffOptions& options,
                         const std::string& title, const std::string& name) {
    const std::string file = MusicXmlFileName(name);
    const std::string reason = ReplaceFileWith(
        file, [&](std::ostream& out) { WriteMusicXml(song, table, options, title, out); });
    return reason.empty() ? "" : "Cannot write file " + file + ": " + reason;
}

} // namespace korvel
