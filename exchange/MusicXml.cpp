#include "exchange/MusicXml.h"

#include "analysis/Harmony.h"
#include "notation/ChordGroups.h"
#include "notation/PlaceNote.h"
#include "rounding/TableRows.h"
#include "staff/StaffLayout.h"
#include "staff/Staves.h"
#include "util/KUtils.h"
#include "util/Windows1250.h"

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <numeric>
#include <optional>

namespace korvel {

namespace {

// One division is a sixty-fourth at most; the score takes the coarsest that holds every
// length and onset.
constexpr int64_t kSixtyFourthsPerQuarter = 16;
// The analysis texts as small as the pages write them.
constexpr int kAnalysisPoints = 8;

// ---- text ----

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// The code points of valid UTF-8, or nothing.
std::optional<std::u32string> DecodeUtf8(const std::string& bytes) {
    std::u32string text;
    for (size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const int extra = b < 0x80         ? 0
                          : (b >> 5) == 6  ? 1
                          : (b >> 4) == 14 ? 2
                          : (b >> 3) == 30 ? 3
                                           : -1;
        if (extra < 0 || i + size_t(extra) >= bytes.size()) return {};
        char32_t c = extra == 0 ? b : b & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            const auto f = static_cast<unsigned char>(bytes[i + size_t(k)]);
            if ((f >> 6) != 2) return {};
            c = (c << 6) | (f & 0x3F);
        }
        static constexpr char32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
        if (c < kLeast[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {};
        text += c;
        i += size_t(extra) + 1;
    }
    return text;
}

bool XmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || c >= 0x10000;
}

// ---- what each staff is ----

// ---- the bars ----

// The analysis lines: chord, chord tones, mode, key, function.
constexpr size_t kAnalysisLines = 5;

struct Direction {
    int64_t Pos = 0; // sixty-fourths into the measure
    int Tempo = 0;   // a tempo mark when above 0
    std::array<std::string, kAnalysisLines> Lines{};
    bool Sung = false; // written as lyrics of the note there

    std::string Text() const {
        std::string text;
        for (const std::string& line : Lines)
            if (!line.empty()) text += (text.empty() ? "" : "\n") + line;
        return text;
    }
};

struct Measure {
    int64_t StartTick = 0;
    int64_t Length = 0; // sixty-fourths, from the meter in force
    std::optional<Meter> NewMeter;
    std::optional<int> NewKey; // key index 0..14
    int Mode = 0;              // kMinorMode: the tonal analysis calls the new key minor
    std::vector<Direction> Tempi;
    std::vector<Direction> Analysis;
    std::vector<int32_t> Rows; // note and rest rows of every staff: a song of many bars and
                               // staves holds no list per bar and staff
};

// The lines of the analysis row at one beat, each in its own line as on the pages. They go
// to the lowest staff as lyrics, which notation programs lay out in rows under the staff and
// make room for; separate texts were pushed down one below the other, off the page.
void AddAnalysis(const AXRE& a, const StaffOptions& options, int64_t pos, Measure& m) {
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
        if (m.Analysis.empty() || m.Analysis.back().Pos != pos) m.Analysis.push_back({pos});
        std::string& line = m.Analysis.back().Lines[k];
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

class ScoreWriter {
  public:
    ScoreWriter(const Song& song, const RoundedTable& table, const StaffOptions& options)
        : rows_(song, table), options_(options), staves_(StavesOf(song)),
          staffCount_(int32_t(staves_.size()) - 1) {}

    void Write(const std::string& title, pugi::xml_document& doc) {
        Gather();
        FindTies();
        ChooseDivisions();
        auto score = doc.append_child("score-partwise");
        score.append_attribute("version") = "4.0";
        score.append_child("work").append_child("work-title").text() = XmlText(title).c_str();
        score.append_child("identification")
            .append_child("encoding")
            .append_child("software")
            .text() = "Korvel";
        auto list = score.append_child("part-list");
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
        for (int32_t s = 1; s <= staffCount_; ++s) WritePart(s, score.append_child("part"));
    }

  private:
    static std::string PartId(int32_t s) { return "P" + std::to_string(s); }

    int64_t Sixtyfourths(int64_t ticks) const {
        const int64_t q = rows_.TicksPerQuarter();
        return q > 0 ? RoundRatio(ticks * kSixtyFourthsPerQuarter, q) : 0;
    }
    int64_t Pos(int32_t t, const Measure& m) const {
        return std::max<int64_t>(Sixtyfourths(rows_.Row(t).Start - m.StartTick), 0);
    }

    // Every row to its measure: the bars as the pages count them, the rows before the first
    // bar line with the first bar.
    void Gather() {
        Meter meter = InitialMeter(rows_);
        measures_.push_back(NewMeasure(0, meter));
        bool barSeen = false;
        for (int32_t t = 1; t <= rows_.Count(); ++t) {
            const EventRow& r = rows_.Row(t);
            if (r.Is(kBarRow)) {
                if (barSeen) measures_.push_back(NewMeasure(r.Start, meter));
                measures_.back().StartTick = r.Start;
                barSeen = true;
            }
            Measure& m = measures_.back();
            if (options_.CheckBoxAnalysis) AddAnalysis(rows_.Axre(t), options_, Pos(t, m), m);
            if (r.Is(kMeterRow) && r.Value > 0 && r.Duration > 0) {
                meter = MeterOfRow(r);
                m.NewMeter = meter;
                m.Length = MeasureLength(meter);
            } else if (r.Is(kKeyRow) && KeyOfRow(r)) {
                m.NewKey = KeyOfRow(r);
                m.Mode = ModeFrom(rows_, t);
            } else if (r.Is(kTempoRow) && r.Value > 0) {
                m.Tempi.push_back({Pos(t, m), r.Value});
            } else if ((r.IsNote() || r.Is(kRestRow)) && r.Track >= 1 && r.Track <= staffCount_ &&
                       rows_.Value64(t) > 0) {
                m.Rows.push_back(t);
            }
        }
        if (!measures_.front().NewMeter) measures_.front().NewMeter = meter;
    }

    Measure NewMeasure(int64_t start, const Meter& meter) const {
        Measure m;
        m.StartTick = start;
        m.Length = MeasureLength(meter);
        return m;
    }
    static int64_t MeasureLength(const Meter& meter) {
        if (meter.Numerator <= 0 || meter.Denominator <= 0) return 64;
        return std::max<int64_t>(1, int64_t{meter.Numerator} * 64 / meter.Denominator);
    }

    // A tied piece is continued by the next piece of its key on its staff starting where it ends.
    void FindTies() {
        std::map<std::pair<int32_t, int32_t>, int64_t> open; // (staff, key) -> end tick
        for (int32_t t = 1; t <= rows_.Count(); ++t) {
            const EventRow& r = rows_.Row(t);
            if (!r.IsNote()) continue;
            const auto place = std::make_pair(r.Track, r.Type);
            auto found = open.find(place);
            if (found != open.end() && found->second == r.Start) tieStops_.push_back(t);
            if (found != open.end()) open.erase(found);
            if (r.Legato == 1) open[place] = int64_t{r.Start} + r.Duration;
        }
        std::sort(tieStops_.begin(), tieStops_.end());
    }
    bool TieStop(int32_t t) const {
        return std::binary_search(tieStops_.begin(), tieStops_.end(), t);
    }

    void ChooseDivisions() {
        int64_t g = kSixtyFourthsPerQuarter;
        for (const Measure& m : measures_) {
            g = std::gcd(g, m.Length);
            for (int32_t t : m.Rows) g = std::gcd(std::gcd(g, rows_.Value64(t)), Pos(t, m));
            for (const auto* list : {&m.Tempi, &m.Analysis})
                for (const Direction& d : *list) g = std::gcd(g, d.Pos);
        }
        unit_ = std::max<int64_t>(g, 1);
    }
    std::string Div(int64_t sixtyfourths) const { return std::to_string(sixtyfourths / unit_); }

    // ---- one part ----

    void WritePart(int32_t s, pugi::xml_node part) {
        part.append_attribute("id") = PartId(s).c_str();
        for (size_t i = 0; i < measures_.size(); ++i) {
            auto measure = part.append_child("measure");
            measure.append_attribute("number") = std::to_string(i + 1).c_str();
            WriteAttributes(s, i, measure);
            const int64_t end = WriteVoices(s, measures_[i], measure);
            std::vector<Direction> directions;
            if (s == 1) directions = measures_[i].Tempi;
            if (s == staffCount_)
                for (const Direction& d : measures_[i].Analysis)
                    if (!d.Sung) directions.push_back(d);
            WriteDirections(directions, end, measure);
        }
    }

    void WriteAttributes(int32_t s, size_t i, pugi::xml_node measure) {
        const Measure& m = measures_[i];
        if (i > 0 && !m.NewKey && !m.NewMeter) return;
        auto attributes = measure.append_child("attributes");
        if (i == 0) attributes.append_child("divisions").text() = Div(16).c_str();
        if (i == 0 || m.NewKey) {
            const int key = m.NewKey.value_or(0);
            auto k = attributes.append_child("key");
            k.append_child("fifths").text() = FifthsOfKey(key);
            k.append_child("mode").text() = m.Mode == kMinorMode ? "minor" : "major";
        }
        if (m.NewMeter) {
            auto time = attributes.append_child("time");
            time.append_child("beats").text() = m.NewMeter->Numerator;
            time.append_child("beat-type").text() = m.NewMeter->Denominator;
        }
        if (i == 0) {
            auto clef = attributes.append_child("clef");
            const bool bass = staves_[size_t(s)].Bass;
            clef.append_child("sign").text() = bass ? "F" : "G";
            clef.append_child("line").text() = bass ? 4 : 2;
        }
    }

    // An event of one voice: a rest, a note, or the notes of a chord.
    struct Event {
        int64_t Pos = 0;
        int64_t Length = 0;
        std::vector<int32_t> Rows;
    };

    // Events one after the other in voices: a note that starts before the voice is free
    // goes to the next voice that is. Returns where the last voice ended.
    int64_t WriteVoices(int32_t s, Measure& m, pugi::xml_node measure) {
        std::vector<int32_t> staffRows;
        for (int32_t t : m.Rows)
            if (rows_.Row(t).Track == s) staffRows.push_back(t);
        std::stable_sort(staffRows.begin(), staffRows.end(),
                         [&](int32_t a, int32_t b) { return Pos(a, m) < Pos(b, m); });
        std::vector<std::vector<Event>> voices;
        std::vector<int64_t> ends;
        for (int32_t t : staffRows) {
            const int64_t pos = Pos(t, m), length = rows_.Value64(t);
            if (JoinsChord(voices, t, pos, length)) continue;
            size_t v = 0;
            while (v < ends.size() && ends[v] > pos) ++v;
            if (v == ends.size()) {
                voices.emplace_back();
                ends.push_back(0);
            }
            voices[v].push_back({pos, length, {t}});
            ends[v] = pos + length;
        }
        int64_t cursor = 0;
        for (size_t v = 0; v < voices.size(); ++v) {
            if (cursor > 0) Move(measure, "backup", cursor);
            cursor = 0;
            for (const Event& e : voices[v]) {
                if (e.Pos > cursor) Move(measure, "forward", e.Pos - cursor);
                for (size_t k = 0; k < e.Rows.size(); ++k) {
                    auto note = WriteNote(s, e.Rows[k], k > 0, int(v) + 1, measure);
                    if (k == 0 && v == 0 && s == staffCount_) WriteLyrics(m, e.Pos, note);
                }
                cursor = e.Pos + e.Length;
            }
        }
        return cursor;
    }

    // A note of the same onset and length as the last note of a voice sounds as its chord.
    bool JoinsChord(std::vector<std::vector<Event>>& voices, int32_t t, int64_t pos,
                    int64_t length) const {
        if (!rows_.Row(t).IsNote()) return false;
        for (auto& voice : voices) {
            if (voice.empty()) continue;
            Event& last = voice.back();
            if (last.Pos == pos && last.Length == length && rows_.Row(last.Rows[0]).IsNote()) {
                last.Rows.push_back(t);
                return true;
            }
        }
        return false;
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
    void WriteLyrics(Measure& m, int64_t pos, pugi::xml_node note) const {
        for (Direction& d : m.Analysis) {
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

    pugi::xml_node WriteNote(int32_t s, int32_t t, bool chord, int voice, pugi::xml_node measure) {
        const EventRow& r = rows_.Row(t);
        const int64_t u = rows_.Value64(t);
        auto note = measure.append_child("note");
        if (chord) note.append_child("chord");
        if (r.IsNote())
            WritePitch(t, note);
        else
            note.append_child("rest");
        note.append_child("duration").text() = Div(u).c_str();
        const bool tieStop = r.IsNote() && TieStop(t);
        const bool tieStart = r.IsNote() && r.Legato == 1;
        if (tieStop) note.append_child("tie").append_attribute("type") = "stop";
        if (tieStart) note.append_child("tie").append_attribute("type") = "start";
        note.append_child("voice").text() = voice;
        WriteType(u, note);
        if (!r.IsNote()) return note;
        WriteAccidental(rows_.Axre(t), note);
        if (u < 64) note.append_child("stem").text() = StemUp(s, t) ? "up" : "down";
        if (!chord) WriteBeams(t, note);
        if (tieStop || tieStart) {
            auto notations = note.append_child("notations");
            if (tieStop) notations.append_child("tied").append_attribute("type") = "stop";
            if (tieStart) notations.append_child("tied").append_attribute("type") = "start";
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
    bool StemUp(int32_t s, int32_t t) const {
        const ChordGroup& group = rows_.Group(t);
        if (rows_.Beam(t).Beamed) return rows_.Beam(t).StemUp != 0;
        if (group.IsChord && rows_.Beam(group.Leader).Beamed)
            return rows_.Beam(group.Leader).StemUp != 0;
        if (group.IsChord || group.SharedStaff) return group.StemUp != 0;
        return StemUpByMean(TrebleKey(rows_.Row(t).Type, staves_[size_t(s)].Bass));
    }

    int BeamsOf(int32_t t) const {
        if (t == 0 || !rows_.InTable(t) || !rows_.Beam(t).Beamed) return 0;
        const NoteValue* value = NoteValueOf(rows_.Value64(t));
        return value ? value->Beams : 0;
    }

    void WriteBeams(int32_t t, pugi::xml_node note) const {
        const BeamLink& beam = rows_.Beam(t);
        if (!beam.Beamed) return;
        const int32_t prev = rows_.InTable(beam.PrevRow) ? beam.PrevRow : 0;
        const int32_t next = rows_.InTable(beam.NextRow) ? beam.NextRow : 0;
        if (prev == 0 && next == 0) return;
        const int own = BeamsOf(t), before = prev ? BeamsOf(prev) : 0,
                  after = next ? BeamsOf(next) : 0;
        for (int level = 1; level <= own; ++level) {
            const bool left = prev && (level == 1 || before >= level);
            const bool right = next && (level == 1 || after >= level);
            const char* value = left && right ? "continue"
                                : left        ? "end"
                                : right       ? "begin"
                                : prev        ? "backward hook"
                                              : "forward hook";
            auto b = note.append_child("beam");
            b.append_attribute("number") = level;
            b.text() = value;
        }
    }

    const TableRows rows_;
    const StaffOptions& options_;
    const std::vector<StaffInfo> staves_;
    const int32_t staffCount_;
    std::vector<Measure> measures_;
    std::vector<int32_t> tieStops_;
    int64_t unit_ = 1; // sixty-fourths per division
};

} // namespace

std::string XmlText(const std::string& bytes) {
    std::u32string text;
    if (auto utf8 = DecodeUtf8(bytes)) {
        text = std::move(*utf8);
    } else {
        for (char c : bytes) {
            const auto b = static_cast<unsigned char>(c);
            text += b < 0x80 ? char32_t(b) : char32_t(kWindows1250High[b - 0x80]);
        }
    }
    std::string out;
    for (char32_t c : text)
        if (XmlChar(c)) AppendUtf8(out, c);
    return out;
}

std::string ScoreTitle(const SongViews& views, const std::string& firstTrackName) {
    for (size_t i = 1; i < views.InfoTitle.size(); ++i)
        if (!views.InfoTitle[i].empty()) return views.InfoTitle[i];
    return firstTrackName;
}

void WriteMusicXml(const Song& song, const RoundedTable& table, const StaffOptions& options,
                   const std::string& title, std::ostream& out) {
    pugi::xml_document doc;
    auto declaration = doc.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    doc.append_child(pugi::node_doctype)
        .set_value("score-partwise PUBLIC \"-//Recordare//DTD MusicXML 4.0 Partwise//EN\" "
                   "\"http://www.musicxml.org/dtds/partwise.dtd\"");
    ScoreWriter(song, table, options).Write(title, doc);
    doc.save(out, "  ", pugi::format_default | pugi::format_no_declaration, pugi::encoding_utf8);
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
