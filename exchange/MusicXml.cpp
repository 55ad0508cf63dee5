#include "exchange/MusicXml.h"

#include "analysis/Harmony.h"
#include "exchange/GeneralMidi.h"
#include "notation/ChordGroups.h"
#include "notation/Measures.h"
#include "notation/NoteValues.h"
#include "notation/PlaceNote.h"
#include "rounding/RoundRows.h"
#include "rounding/TableRows.h"
#include "staff/Staves.h"
#include "util/KUtils.h"
#include "util/PageText.h"

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <optional>

namespace korvel {

namespace {

// The analysis texts as small as the pages write them.
constexpr int kAnalysisPoints = 8;
// A tempo change is shown as a metronome mark when it moves this many percent away from the
// mark shown before and holds for a quarter; the others only play. A player's rubato written
// as tempo rows would stack a mark over every beat.
constexpr int64_t kMarkedTempoPercent = 5;
// One no-break space: a text that takes a tempo change without showing it.
constexpr const char* kUnshownText = "\u00a0";

// ---- text ----

bool XmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || c >= 0x10000;
}

// ---- directions ----

// The analysis lines: chord, chord tones, mode, key, function.
constexpr size_t kAnalysisLines = 5;

struct Direction {
    WrittenDuration Pos; // into the measure
    int Tempo = 0;       // a tempo change when above 0
    bool Marked = false; // the tempo change shown as a metronome mark
    std::array<std::string, kAnalysisLines> Lines{};
    bool Sung = false; // written as lyrics of the note there
};

// The lines of the analysis row at one beat, each in its own line as on the pages. They go
// to the lowest staff as lyrics, which notation programs lay out in rows under the staff and
// make room for; separate texts were pushed down one below the other, off the page.
void AddAnalysis(const AXRE& a, const StaffOptions& options, WrittenDuration pos,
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

// The time signature a measure is written with.
struct Time {
    int64_t Beats = 0;
    int64_t BeatType = 0;
    friend bool operator==(const Time&, const Time&) = default;
};

// MusicXML's names of the beam marks, in their order.
constexpr const char* kBeamValues[] = {"begin", "continue", "end", "forward hook", "backward hook"};

// What a part carries from one measure to the next.
struct StaffWalk {
    StaffCarry Notes;            // the written notes that run on
    std::optional<Time> Written; // the time signature in force in the score
    std::optional<Time> Shown;   // the last one shown
    int Sounding = 0;            // the tempo the score plays
    int Marked = 0;              // the last tempo shown as a mark
};

class ScoreWriter {
  public:
    ScoreWriter(const Song& song, const RoundedTable& table, const StaffOptions& options)
        : rows_(song, table), options_(options), staves_(StavesOf(song)),
          staffCount_(int32_t(staves_.size()) - 1) {}

    void Write(const std::string& title, std::ostream& out) {
        index_ = IndexMeasures(rows_);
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

    const Measure& Bar(size_t b) const { return index_.Measures[b]; }
    WrittenDuration PosIn(int32_t t, const Measure& bar) const {
        return PosInMeasure(rows_, t, bar);
    }
    std::string Div(WrittenDuration d) const { return std::to_string(d / index_.Division); }

    // ---- the head ----

    void WriteHead(const std::string& title, std::ostream& out) const {
        pugi::xml_document doc;
        doc.append_child("work").append_child("work-title").text() = XmlText(title).c_str();
        doc.append_child("identification")
            .append_child("encoding")
            .append_child("software")
            .text() = "Korvel";
        auto list = doc.append_child("part-list");
        for (int32_t s = 1; s <= staffCount_; ++s) WriteScorePart(s, list);
        for (auto node : doc.children())
            node.print(out, "  ", pugi::format_default, pugi::encoding_utf8, 1);
    }

    // A part's name and instrument: notation programs play a part without a program as a piano
    // and show a part without a name as nameless.
    void WriteScorePart(int32_t s, pugi::xml_node list) const {
        const StaffInfo& staff = staves_[size_t(s)];
        const std::string name = PartName(staff);
        auto part = list.append_child("score-part");
        part.append_attribute("id") = PartId(s).c_str();
        part.append_child("part-name").text() = name.c_str();
        const std::string instrument = PartId(s) + "-I1";
        auto score = part.append_child("score-instrument");
        score.append_attribute("id") = instrument.c_str();
        score.append_child("instrument-name").text() = name.c_str();
        auto midi = part.append_child("midi-instrument");
        midi.append_attribute("id") = instrument.c_str();
        midi.append_child("midi-channel").text() = staff.Channel;
        if (staff.Program >= 0 && staff.Program < int(kGeneralMidiPrograms.size()))
            midi.append_child("midi-program").text() = staff.Program + 1;
    }

    // The track's name, else the General MIDI name of what it plays.
    static std::string PartName(const StaffInfo& staff) {
        const std::string named = XmlText(staff.Name);
        if (named.find_first_not_of(' ') != std::string::npos) return named;
        if (staff.Channel == kPercussionChannel) return "Percussion";
        const bool known = staff.Program >= 0 && staff.Program < int(kGeneralMidiPrograms.size());
        const int program = known ? staff.Program : 0;
        return kGeneralMidiPrograms[size_t(program)];
    }

    // ---- one part ----

    void WritePart(int32_t s, std::ostream& out) {
        out << "  <part id=\"" << PartId(s) << "\">\n";
        StaffWalk walk;
        walk.Notes.Staff = s;
        bool first = true;
        for (size_t b = 0; b < index_.Measures.size(); ++b) {
            // A bar that rounding left without length holds nothing to write.
            if (Bar(b).Length <= WrittenDuration{}) continue;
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

    static Time TimeOf(WrittenDuration length) {
        const WrittenDuration g = Gcd(length, kWholeNote);
        return {length / g, kWholeNote / g};
    }

    // A bar as long as its meter shows the meter; one that rounding made longer or shorter
    // (a meter whose bars fall between the grid's steps) is written with a time signature of
    // its own length, not shown, so that no bar holds more than its time signature.
    void WriteAttributes(StaffWalk& walk, size_t b, bool first, pugi::xml_node measure) {
        const Measure& bar = Bar(b);
        const bool kept = bar.Length == MeterLength(bar.InForce);
        const Time time =
            kept ? Time{bar.InForce.Numerator, bar.InForce.Denominator} : TimeOf(bar.Length);
        const bool shown = kept && (first || bar.NewMeter || walk.Shown != time);
        const bool hidden = !shown && walk.Written != time;
        if (!first && !bar.NewKey && !shown && !hidden) return;
        auto attributes = measure.append_child("attributes");
        if (first) attributes.append_child("divisions").text() = Div(kQuarterNote).c_str();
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
            const bool bass = staves_[size_t(walk.Notes.Staff)].Bass;
            clef.append_child("sign").text() = bass ? "F" : "G";
            clef.append_child("line").text() = bass ? 4 : 2;
        }
    }

    void WriteMeasure(StaffWalk& walk, size_t b, pugi::xml_node measure) {
        const Measure& bar = Bar(b);
        std::vector<Direction> analysis;
        if (walk.Notes.Staff == staffCount_ && options_.CheckBoxAnalysis)
            for (int32_t t = bar.FirstRow; t < bar.EndRow; ++t)
                AddAnalysis(rows_.Axre(t), options_, std::min(PosIn(t, bar), bar.Length), analysis);
        // The analysis goes under a rest of its own where a rest would hold its beat.
        std::vector<WrittenDuration> restStarts;
        for (const Direction& d : analysis) restStarts.push_back(d.Pos);
        const StaffMeasure notes = VoicesOfMeasure(rows_, index_, b, walk.Notes, restStarts);
        std::vector<Direction> directions;
        if (walk.Notes.Staff == 1) AddTempi(walk, b, directions);
        WrittenDuration cursor, reached;
        for (size_t v = 0; v < notes.Voices.size(); ++v) {
            const std::vector<WrittenNote>& events = notes.Voices[v];
            if (events.empty()) continue;
            if (cursor > WrittenDuration{}) Move(measure, "backup", cursor);
            cursor = {};
            for (const WrittenNote& e : events) {
                if (e.Pos > cursor) Move(measure, "forward", e.Pos - cursor);
                for (size_t k = 0; k < e.Pieces.size(); ++k) {
                    auto note = WriteNote(e, k, int(v) + 1, measure);
                    if (k == 0) WriteLyrics(analysis, e.Pos, note);
                }
                cursor = e.End();
            }
            reached = std::max(reached, cursor);
        }
        if (!notes.Filling.empty()) {
            for (const WrittenNote& e : notes.Filling)
                WriteLyrics(analysis, e.Pos, WriteNote(e, 0, 1, measure));
            cursor = bar.Length;
        } else if (reached < bar.Length) {
            Move(measure, "forward", bar.Length - cursor);
            cursor = bar.Length;
        }
        for (const Direction& d : analysis)
            if (!d.Sung) directions.push_back(d);
        WriteDirections(directions, cursor, measure);
    }

    // ---- directions ----

    // The tempo rows of a bar: every change played, the first and the lasting ones shown.
    void AddTempi(StaffWalk& walk, size_t b, std::vector<Direction>& directions) const {
        const Measure& bar = Bar(b);
        for (int32_t t = bar.FirstRow; t < bar.EndRow; ++t) {
            const EventRow& r = rows_.Row(t);
            if (!r.Is(kTempoRow) || r.Value <= 0) continue;
            // Rows of one tick: the last one holds.
            int32_t last = t;
            for (int32_t u = t + 1; u < bar.EndRow && rows_.Row(u).Start == r.Start; ++u)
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

    void Move(pugi::xml_node measure, const char* kind, WrittenDuration length) const {
        if (length / index_.Division <= 0) return;
        measure.append_child(kind).append_child("duration").text() = Div(length).c_str();
    }

    void WriteDirections(std::vector<Direction> directions, WrittenDuration cursor,
                         pugi::xml_node measure) const {
        if (directions.empty()) return;
        std::stable_sort(directions.begin(), directions.end(),
                         [](const Direction& a, const Direction& b) { return a.Pos < b.Pos; });
        Move(measure, "backup", cursor);
        cursor = {};
        for (const Direction& d : directions) {
            if (d.Pos > cursor) Move(measure, "forward", d.Pos - cursor);
            cursor = std::max(cursor, d.Pos);
            if (d.Tempo > 0)
                WriteTempo(d, measure);
            else
                WriteAnalysisTexts(d, measure);
        }
    }

    // A marked tempo as a metronome mark; an unmarked one as a blank text that plays it. A bare
    // <sound> or a mark with print-object="no" both show "♩ = N" in MuseScore 3, which makes a
    // visible tempo of every tempo it reads; a text of one no-break space shows nothing, in it and
    // in other readers, which would drop a text of spaces alone.
    static void WriteTempo(const Direction& d, pugi::xml_node measure) {
        auto direction = measure.append_child("direction");
        direction.append_attribute("placement") = "above";
        auto type = direction.append_child("direction-type");
        if (d.Marked) {
            auto metronome = type.append_child("metronome");
            metronome.append_child("beat-unit").text() = "quarter";
            metronome.append_child("per-minute").text() = d.Tempo;
        } else {
            type.append_child("words").text() = kUnshownText;
        }
        direction.append_child("sound").append_attribute("tempo") = d.Tempo;
    }

    // The analysis lines at a beat where no note or rest starts: a text of its own for each
    // line, in the order of the rows, which notation programs stack under the staff as rows.
    // One text of several lines was drawn askew, each line beside the one above.
    static void WriteAnalysisTexts(const Direction& d, pugi::xml_node measure) {
        for (const std::string& line : d.Lines) {
            if (line.empty()) continue;
            auto direction = measure.append_child("direction");
            direction.append_attribute("placement") = "below";
            auto words = direction.append_child("direction-type").append_child("words");
            words.append_attribute("font-size") = kAnalysisPoints;
            words.text() = XmlText(line).c_str();
        }
    }

    // ---- one note ----

    // A line's words apart by thin spaces: MuseScore 3 widens a measure for lyrics that hold
    // no space, and lets those with spaces run into each other ("4 7 11 2 54 7 11 2 5").
    static std::string LyricText(const std::string& line) {
        std::string text;
        for (char c : line) text += c == ' ' ? std::string("\u2009") : std::string(1, c);
        return text;
    }

    // The analysis at the onset as lyrics, one number for each line.
    void WriteLyrics(std::vector<Direction>& analysis, WrittenDuration pos,
                     pugi::xml_node note) const {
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
                text.text() = XmlText(LyricText(d.Lines[k])).c_str();
            }
        }
    }

    // Piece k of a written note; its first carries the beams.
    pugi::xml_node WriteNote(const WrittenNote& e, size_t k, int voice,
                             pugi::xml_node measure) const {
        const WrittenPiece& p = e.Pieces[k];
        auto note = measure.append_child("note");
        if (k > 0) note.append_child("chord");
        if (p.Note)
            WritePitch(p.Spelling(), note);
        else
            note.append_child("rest");
        note.append_child("duration").text() = Div(e.Length).c_str();
        if (p.TieStop()) note.append_child("tie").append_attribute("type") = "stop";
        if (p.TieStart()) note.append_child("tie").append_attribute("type") = "start";
        note.append_child("voice").text() = voice;
        WriteType(e.Shown(), note);
        if (p.Note && p.Signed) WriteAccidental(PitchOfRow(rows_, p.Spelling()).Alteration, note);
        if (e.Triplet >= 0) WriteTimeModification(note);
        if (!p.Note) {
            if (k == 0) WriteTuplet(e.TupletMarks, note);
            return note;
        }
        // The chord's stem is its first note's.
        if (e.Length < kWholeNote)
            note.append_child("stem").text() = StemUp(e.Pieces.front().Row) ? "up" : "down";
        for (size_t level = 0; k == 0 && level < e.Beams.size(); ++level) {
            auto b = note.append_child("beam");
            b.append_attribute("number") = int(level) + 1;
            b.text() = kBeamValues[static_cast<size_t>(e.Beams[level])];
        }
        if (p.TieStop() || p.TieStart()) {
            auto notations = note.append_child("notations");
            if (p.TieStop()) notations.append_child("tied").append_attribute("type") = "stop";
            if (p.TieStart()) notations.append_child("tied").append_attribute("type") = "start";
        }
        if (k == 0) WriteTuplet(e.TupletMarks, note);
        return note;
    }

    static void WriteTimeModification(pugi::xml_node note) {
        auto modification = note.append_child("time-modification");
        modification.append_child("actual-notes").text() = kTriplet.Actual;
        modification.append_child("normal-notes").text() = kTriplet.Normal;
    }

    // The triplet's bracket opened or closed at a note, in its notations.
    static void WriteTuplet(uint8_t marks, pugi::xml_node note) {
        if (!(marks & (kTupletStart | kTupletStop))) return;
        auto notations = note.child("notations");
        if (!notations) notations = note.append_child("notations");
        for (TupletMark mark : {kTupletStart, kTupletStop}) {
            if (!(marks & mark)) continue;
            auto tuplet = notations.append_child("tuplet");
            tuplet.append_attribute("type") = mark == kTupletStart ? "start" : "stop";
            if (mark == kTupletStart) {
                tuplet.append_attribute("bracket") = marks & kTupletBracket ? "yes" : "no";
                tuplet.append_attribute("placement") = "above";
            }
        }
    }

    void WritePitch(int32_t t, pugi::xml_node note) const {
        static constexpr const char* kSteps[7] = {"C", "D", "E", "F", "G", "A", "B"};
        const WrittenPitch written = PitchOfRow(rows_, t);
        auto pitch = note.append_child("pitch");
        pitch.append_child("step").text() = kSteps[written.Step];
        if (written.Alteration != 0) pitch.append_child("alter").text() = written.Alteration;
        pitch.append_child("octave").text() = written.Octave;
    }

    static void WriteType(WrittenDuration d, pugi::xml_node note) {
        const NoteValue* value = NoteValueOf(d);
        if (!value) return;
        note.append_child("type").text() = value->TypeName();
        for (int dot = 0; dot < value->Dots; ++dot) note.append_child("dot");
    }

    // The sign of an alteration -2..+2.
    static void WriteAccidental(int alteration, pugi::xml_node note) {
        static constexpr const char* kSigns[5] = {"flat-flat", "flat", "natural", "sharp",
                                                  "double-sharp"};
        note.append_child("accidental").text() = kSigns[std::clamp(alteration, -2, 2) + 2];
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
    MeasureIndex index_;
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
