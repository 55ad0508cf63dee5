/*
 * Turns a rounded and analysed song table into one record per row with a chord label, sums those
 * up per file, and writes either as CSV or JSON Lines. HarmonyOf walks the rows once in table
 * order, carrying bar, meter, key and mode along, and then visits the found beats again in tick
 * order to add the sounding notes, the root's spelling and the figures of each span. Those later
 * passes share one NoteOrder and move forward through it, so they depend on rising ticks.
 * SummaryOf counts over the finished beats. The writer turns a beat or summary into a Record of
 * named values, from which both formats and the CSV header are made.
 */
#include "exchange/HarmonyTable.h"

#include "analysis/Harmony.h"
#include "analysis/NoteNames.h"
#include "analysis/RomanNumeral.h"
#include "midi/TempoMap.h"
#include "rounding/TableRows.h"
#include "util/PageText.h"
#include "util/TerminalText.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <map>
#include <variant>

namespace korvel {

namespace {

// ---- the notes sounding at each chord row ----

struct SpelledKey {
    // Compared before Name, so a map of these keys runs from the lowest note up.
    int Key = 0;
    // A view, not a copy: the text it points to must outlive the key.
    std::string_view Name;
    // Two spellings of one key, such as Cis and Des, compare unequal and so are counted and listed
    // apart.
    friend auto operator<=>(const SpelledKey&, const SpelledKey&) = default;
};

// Key 60 with staff octave 5 and the name C gives "C4". The octave is widened to int first, so
// staff octave 0 gives -1 instead of wrapping round.
std::string WithOctave(const SpelledKey& note, uint8_t staffOctave) {
    // The staff's octave counts from key 0; the name's octave as C4 is middle C.
    return std::string(note.Name) + std::to_string(int{staffOctave} - 1);
}

// The note rows in the order they start and in the order they end: every note row sounds from
// its start for its length (at least a tick). Sorted once, for both sweeps over the chord rows.
class NoteOrder {
  public:
    explicit NoteOrder(const TableRows& rows) : rows_(rows) {
        // Rows are numbered from 1. A note row without a spelled name is left out here, and so is
        // missing from all sounding notes, basses and the song's end.
        for (int32_t n = 1; n <= rows.Count(); ++n)
            if (rows.Row(n).IsNote() && !rows.Axre(n).NoteName.empty()) byStart_.push_back(n);
        byEnd_ = byStart_;
        // Stable, so notes that start on one tick keep their table order.
        std::stable_sort(byStart_.begin(), byStart_.end(),
                         [&](int32_t a, int32_t b) { return Start(a) < Start(b); });
        std::stable_sort(byEnd_.begin(), byEnd_.end(),
                         [&](int32_t a, int32_t b) { return End(a) < End(b); });
    }

    const TableRows& Rows() const { return rows_; }
    // The last entry of the list sorted by end, not by start: a long early note can outlast the
    // one that starts last.
    int64_t LastEnd() const { return byEnd_.empty() ? 0 : End(byEnd_.back()); }

    // A sweep over spans in rising order: step(row, +1) for each note that starts before `to`,
    // step(row, -1) for each that ends at or before `from`, each once.
    class Sweep {
      public:
        explicit Sweep(const NoteOrder& order) : order_(order) {}
        // Both cursors only move forward, so `from` and `to` must not fall from one call to the
        // next. With `to` above `from`, a note is put in before it is taken out, since its end
        // lies at least one tick after its start. A short note between two calls gets both steps
        // in one call.
        template <typename Step> void Advance(int64_t from, int64_t to, Step step) {
            const auto& in = order_.byStart_;
            const auto& out = order_.byEnd_;
            for (; in_ < in.size() && order_.Start(in[in_]) < to; ++in_) step(in[in_], +1);
            // The end is exclusive: a note from 0 to 480 is already gone for a span that starts at
            // 480.
            for (; out_ < out.size() && order_.End(out[out_]) <= from; ++out_) step(out[out_], -1);
        }

      private:
        const NoteOrder& order_;
        size_t in_ = 0, out_ = 0;
    };

  private:
    int64_t Start(int32_t n) const { return rows_.Row(n).Start; }
    int64_t End(int32_t n) const {
        // Widened before the sum, so that a late start plus a long duration cannot overflow 32
        // bits.
        return int64_t{rows_.Row(n).Start} + std::max<int64_t>(rows_.Row(n).Duration, 1);
    }

    const TableRows& rows_;
    std::vector<int32_t> byStart_, byEnd_;
};

// The notes sounding at each chord row's tick, the rows taken in the order of their ticks.
class SoundingNotes {
  public:
    explicit SoundingNotes(const NoteOrder& order) : rows_(order.Rows()), sweep_(order) {}

    // The notes at `tick`, lowest first, each spelled key once; ticks in rising order.
    std::vector<std::pair<SpelledKey, uint8_t>> At(int64_t tick) {
        // The span is one tick wide: a note that starts exactly at `tick` is in, and one that ends
        // there is out.
        sweep_.Advance(tick, tick + 1, [&](int32_t n, int step) { Add(n, step); });
        std::vector<std::pair<SpelledKey, uint8_t>> notes;
        // Entries whose count fell back to zero stay in the map and are passed over here.
        for (const auto& [key, held] : sounding_)
            if (held.Count > 0) notes.emplace_back(key, held.Octave);
        return notes;
    }

  private:
    struct Held {
        int64_t Count = 0;
        uint8_t Octave = 0;
    };

    // A row that ends before it starts is taken out before it is put in: counted on its own.
    void Add(int32_t n, int step) {
        // The entry is made with count 0 when the spelled key is first met. Two rows that hold the
        // same spelled key raise the count to 2, so the note goes on sounding until both have
        // ended.
        Held& held = sounding_[{rows_.Row(n).Type, rows_.Axre(n).NoteName}];
        held.Count += step;
        held.Octave = rows_.Axre(n).StaffOctave;
    }

    const TableRows& rows_;
    NoteOrder::Sweep sweep_;
    std::map<SpelledKey, Held> sounding_;
};

// Every note sounding during each span, the spans taken in the order of their ticks: a note
// is in from its start before the span's end until it ends at or before the span's start.
class SpanNotes {
  public:
    explicit SpanNotes(const NoteOrder& order) : rows_(order.Rows()), sweep_(order) {}

    // The notes of [from, to) as keys, lowest first, each with a row that sounds it.
    const std::map<int, std::pair<int64_t, int32_t>>& During(int64_t from, int64_t to) {
        // What was sounding at the end of the previous span is carried over, and the step function
        // alone changes it. The result is a reference to this state, so the next call changes what
        // an earlier caller still holds.
        sweep_.Advance(from, to, [&](int32_t n, int step) { Add(n, step); });
        return sounding_;
    }

  private:
    void Add(int32_t n, int step) {
        auto& [count, row] = sounding_[rows_.Row(n).Type];
        count += step;
        // The latest row to start on the key gives it its spelling; a row that ends leaves this
        // choice alone.
        if (step > 0) row = n;
        // Erasing keeps the map to sounding keys, so AddSpans can take its first entry as the bass
        // and its emptiness as silence. `count` and `row` refer into the erased entry and must not
        // be used after this.
        if (count == 0) sounding_.erase(rows_.Row(n).Type);
    }

    const TableRows& rows_;
    NoteOrder::Sweep sweep_;
    std::map<int, std::pair<int64_t, int32_t>> sounding_; // key: how many, one of its rows
};

// The declared modes of the file's key signatures, in time; each key row of the table takes
// the first one not yet taken that has its sharps or flats.
class KeySignatureModes {
  public:
    explicit KeySignatureModes(const TMidiFile& reader) {
        for (int t = 0; t < reader.NumberOfTracks(); ++t) {
            const TMidiTrack& track = reader.TrackAt(t);
            for (int i = 0; i < track.Count(); ++i) {
                const TMidiEvent& e = *track.EventAt(i);
                // In a MIDI file, 0xFF marks a meta event and type 0x59 a key signature, with the
                // sharps or flats in its first byte and the mode in its second.
                if (e.status != 0xFF || e.data1 != 0x59) continue;
                const std::string_view payload = track.Payload(e);
                signatures_.push_back({e.time, PayloadByte(payload, 0), PayloadByte(payload, 1)});
            }
        }
        // Events of one tick keep the order of their tracks.
        std::stable_sort(signatures_.begin(), signatures_.end(),
                         [](const Signature& a, const Signature& b) { return a.Tick < b.Tick; });
    }

    // kMajorMode or kMinorMode of the key row of value `sharps`; 0 when no event declares it.
    int Take(int32_t sharps) {
        // Flats are negative and stored as a two's complement byte, so -3 is compared as 253.
        for (size_t i = next_; i < signatures_.size(); ++i)
            if (signatures_[i].Sharps == uint8_t(sharps)) {
                // Signatures passed over on the way to the match are given up too. With events of
                // 0, 2 and 1 sharps, Take(2) moves past the first two, and a later Take(0) finds
                // nothing. Without a match the position stays, so a later key row can still find
                // its event.
                next_ = i + 1;
                const uint8_t mode = signatures_[i].Mode;
                // A mode byte other than 0 or 1 counts as not declared.
                return mode == 0 ? kMajorMode : mode == 1 ? kMinorMode : 0;
            }
        return 0;
    }

  private:
    struct Signature {
        int32_t Tick;
        uint8_t Sharps, Mode;
    };
    std::vector<Signature> signatures_;
    size_t next_ = 0;
};

// ---- the walk ----

// The key and mode the functional analysis reads off the chord rows it labels.
struct ModeState {
    std::optional<int> Tonic;
    int Mode = 0;
    bool Open = false;

    void Take(const AXRE& a) {
        // A row without a tonic leaves the last one in force.
        if (a.Tonic != kNoTonic) Tonic = a.Tonic;
        if (a.Mode != 0) {
            Mode = a.Mode;
            Open = false;
        }
        // Tested after the mode, so a row that names a mode and also opens it ends up open. Mode
        // and Tonic keep their values meanwhile; HarmonyOf leaves them out of a beat while Open is
        // set.
        if (a.ModeOpen != 0) Open = true;
    }
};

// What sounds over each beat's span, its length, and the chord as a Roman numeral.
void AddSpans(const NoteOrder& noteOrder, const TempoMap& tempo, int32_t ticksPerQuarter,
              const std::vector<size_t>& order, std::vector<HarmonyBeat>& beats) {
    const TableRows& rows = noteOrder.Rows();
    SpanNotes notes(noteOrder);
    // The last beat runs to the end of the last note, or to the start of the last row if that is
    // later.
    const int64_t songEnd =
        std::max<int64_t>(noteOrder.LastEnd(), rows.Count() > 0 ? rows.Row(rows.Count()).Start : 0);
    for (size_t k = 0; k < order.size(); ++k) {
        HarmonyBeat& b = beats[order[k]];
        // The neighbour in tick order, which need not be the next element of `beats`.
        const int64_t next = k + 1 < order.size() ? beats[order[k + 1]].Tick : songEnd;
        // Keeps the span from being negative when the song's end lies before the last beat.
        const int64_t end = std::max<int64_t>(next, b.Tick);
        // At least 1, as it is a divisor below.
        const int64_t beat = std::max<int64_t>(BeatTicks(ticksPerQuarter, b.BarMeter), 1);
        // With a beat of 480 ticks, a span of 720 gives 1500000, which is written as 1.5.
        b.DurationMillionths = Round(double(end - b.Tick) * 1e6 / double(beat));
        // A difference of two rounded times instead of a rounded difference, so the durations of
        // successive beats add up to the exact distance between their times.
        b.DurationMicroseconds =
            tempo.RoundedMicroseconds(int32_t(std::min<int64_t>(end, INT32_MAX))) - b.Microseconds;
        // Two beats on one tick leave the first with a span of zero length. It is still asked for
        // one tick, so that its notes are found.
        const auto& sounding = notes.During(b.Tick, std::max<int64_t>(end, b.Tick + 1));
        for (const auto& [midi, held] : sounding) {
            b.MidiNotes.push_back(midi);
            b.PitchClasses.push_back(PitchClassOf(midi));
        }
        // The keys come rising and distinct from the map, but their pitch classes do not: 60, 64
        // and 72 give 0, 4, 0, which becomes 0, 4.
        std::sort(b.PitchClasses.begin(), b.PitchClasses.end());
        b.PitchClasses.erase(std::unique(b.PitchClasses.begin(), b.PitchClasses.end()),
                             b.PitchClasses.end());
        std::optional<int> bassPc;
        if (!sounding.empty()) {
            // The lowest key of the whole span, so a bass that enters after the chord's own tick
            // counts too.
            const int32_t row = sounding.begin()->second.second;
            b.Bass = WithOctave({rows.Row(row).Type, rows.Axre(row).NoteName},
                                rows.Axre(row).StaffOctave);
            bassPc = PitchClassOf(rows.Row(row).Type);
        }
        // A numeral relates a root to a tonic, so without either, Roman and Inversion stay empty.
        // The notes, bass and durations above are set regardless.
        if (!b.RootPc || !b.TonicPc) continue;
        const std::string tonic = TonicName(b.Key, *b.TonicPc, b.Mode);
        const RomanNumeral roman = RomanNumeralOf(
            {b.ChordCode, *b.RootPc, b.RootName, b.ChordTones, *b.TonicPc, tonic, b.Mode, bassPc});
        b.Roman = roman.Numeral;
        b.Inversion = roman.Inversion;
    }
}

} // namespace

HarmonyTable HarmonyOf(const TMidiFile& reader, const Song& song, const RoundedTable& table) {
    HarmonyTable out;
    const TableRows rows(song, table);
    // The smaller of the two bar counts, each less one, and not below zero: a LastBar of 9 with a
    // bar table end of 12 gives 8. Widened first so that the subtraction cannot overflow.
    out.Bars = int32_t(std::clamp<int64_t>(
        std::min<int64_t>(int64_t{table.LastBar} - 1, rows.BarTableEnd() - 1), 0, INT32_MAX));
    const TempoMap tempo(reader);

    // Holds for chord rows before the first meter row; those before the first bar row get bar 0.
    Meter meter{table.FirstMeterNum, table.FirstMeterDen};
    int32_t bar = 0;
    int64_t barStart = 0;
    // `signature` follows the key rows alone, while `key` may also be moved by the tonal analysis
    // until the next key row sets it back.
    int signature = 0, key = 0, signatureMode = 0;
    KeySignatureModes declared(reader);
    ModeState mode;
    std::vector<int32_t> chordRows;
    for (int32_t n = 1; n <= rows.Count(); ++n) {
        const EventRow& r = rows.Row(n);
        const AXRE& a = rows.Axre(n);
        // A meter row keeps its numerator in Value and its denominator in Duration. The scan runs
        // to the next bar row, so the last meter row of the bar wins, even for chords that stand
        // before it.
        if (r.Is(kBarRow)) {
            ++bar;
            barStart = r.Start;
            // The chord analysis takes the meter of every meter row of the bar for all of it.
            for (int32_t k = n + 1; k <= rows.Count() && !rows.Row(k).Is(kBarRow); ++k)
                if (rows.Row(k).Is(kMeterRow)) meter = {rows.Row(k).Value, rows.Row(k).Duration};
        }
        // The key the notes are spelled in, as the spelling follows it.
        if (a.TAOut.KeyMark == kKeyMarkSet && IsKeyIndex(a.TAOut.KeyIndex)) key = a.TAOut.KeyIndex;
        // Comes after the key mark, so on a row that has both, the signature wins.
        if (r.Is(kKeyRow)) {
            // A value with no key index leaves the previous signature in force, and `key` returns
            // to that.
            if (const auto k = KeyIndexOfValue(r.Value)) signature = *k;
            key = signature;
            // Taken for each key row, even where no chord follows before the next one, because the
            // search in `declared` moves on with these calls.
            signatureMode = declared.Take(r.Value);
        }
        // The bar, meter and key above must be followed on all rows, so this test comes after
        // them. The mode below is read from labelled rows alone.
        if (a.AAOut.ChordLabel.empty()) continue;
        mode.Take(a);

        HarmonyBeat b;
        b.Bar = bar;
        b.Beat =
            BeatOfTick(r.Start, song.TicksPerQuarter, meter.Numerator, barStart, meter.Denominator);
        b.Tick = r.Start;
        b.Microseconds = tempo.RoundedMicroseconds(r.Start);
        b.BarMeter = meter;
        b.KeySignature = signature;
        b.Chord = a.AAOut.ChordLabel;
        if (a.AAOut.ChordRoot != kNoRoot) b.RootPc = a.AAOut.ChordRoot % 12;
        b.ChordCode = a.AAOut.ChordCode;
        b.ChordTones = ChordTonePcs(a.AAOut.ChordTones);
        b.Key = key;
        b.KeyLabel = a.TAOut.KeyLabel;
        b.ModeLabel = a.TAOut.KeyModeLabel;
        // While the mode is open or not yet named, the beat gets neither mode nor tonic, and so no
        // Roman numeral later.
        if (!mode.Open && mode.Mode != 0) {
            b.Mode = mode.Mode;
            b.TonicPc = mode.Tonic;
        }
        b.Function = a.FunctionLabel;
        b.KeySignatureMode = signatureMode;
        out.Beats.push_back(std::move(b));
        // Runs parallel to out.Beats: index i in both is the same beat.
        chordRows.push_back(n);
    }

    // The notes, and the root as they spell it.
    std::vector<size_t> order(chordRows.size());
    // Sorting indexes leaves the beats in table order while the sweeps run in tick order. Ticks 0,
    // 960, 480 give the order 0, 2, 1.
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
        return rows.Row(chordRows[x]).Start < rows.Row(chordRows[y]).Start;
    });
    // Both sweeps keep references into this and into `rows`, so the two must live until AddSpans
    // has returned.
    const NoteOrder notes(rows);
    SoundingNotes sounding(notes);
    for (size_t i : order) {
        HarmonyBeat& b = out.Beats[i];
        // Asked once per beat in tick order, as the sweep behind At cannot go back.
        for (const auto& [note, octave] : sounding.At(b.Tick)) {
            b.Notes.push_back(WithOctave(note, octave));
            // The notes come lowest first, so the lowest one of the root's pitch class decides the
            // spelling.
            if (b.RootPc && b.RootName.empty() && PitchClassOf(note.Key) == *b.RootPc)
                b.RootName = note.Name;
        }
        // The root may be implied without sounding; then the key in force names it.
        if (b.RootPc && b.RootName.empty()) b.RootName = DefaultName(b.Key, *b.RootPc);
    }
    // Must follow the loop above, since the Roman numeral is built from RootName.
    AddSpans(notes, tempo, song.TicksPerQuarter, order, out.Beats);
    return out;
}

std::string EnglishName(std::string_view german) {
    // Each side of a key pair is converted on its own: "Fis/dis" becomes "F#/d#".
    if (const size_t slash = german.find('/'); slash != std::string_view::npos)
        return EnglishName(german.substr(0, slash)) + "/" + EnglishName(german.substr(slash + 1));
    // The leading letters are the name, and what follows, such as an octave, is carried over
    // unchanged: "B3" splits into "B" and "3" and gives "Bb3".
    size_t letters = 0;
    while (letters < german.size() && std::isalpha(static_cast<unsigned char>(german[letters])))
        ++letters;
    // Also covers the empty string, whose first character is read further down.
    if (letters == 0) return std::string(german);
    std::string name(german.substr(0, letters));
    const bool small = std::islower(static_cast<unsigned char>(name[0]));
    // The name is looked up with a capital; `small` remembers the case of a minor tonic so that it
    // can be put back.
    name[0] = char(std::toupper(static_cast<unsigned char>(name[0])));
    const NameShape shape = ShapeOfName(name);
    std::string english(1, "CDEFGAB"[shape.Step]);
    if (small) english[0] = char(std::tolower(static_cast<unsigned char>(english[0])));
    // One sign per step of alteration: -2 gives "bb", and 0 adds nothing.
    english += shape.Alteration < 0 ? std::string(size_t(-shape.Alteration), 'b')
                                    : std::string(size_t(shape.Alteration), '#');
    return english + std::string(german.substr(letters));
}

std::string_view ChordTypeName(uint8_t code) {
    switch (code) {
    case kMajor:
        return "major";
    case kMinor:
        return "minor";
    case kAugmented:
        return "augmented";
    case kDiminished:
        return "diminished";
    case kD7:
        return "dominant seventh";
    case kDim7:
        return "diminished seventh";
    case kDm7:
        return "half-diminished seventh";
    case kD7NoThird:
        return "dominant seventh without third";
    case kD7NoFifth:
        return "dominant seventh without fifth";
    case kDim7NoThird:
        return "diminished seventh without third";
    case kDim7NoFifth:
        return "diminished seventh without fifth";
    case kDm7NoThird:
        return "half-diminished seventh without third";
    case kDm7NoFifth:
        return "half-diminished seventh without fifth";
    case kThirdOnly:
        return "third";
    case kFifthOnly:
        return "fifth";
    case kComplex:
        return "complex";
    case kUnrecognised:
        return "unrecognised";
    // A code without a name gives an empty text, which becomes null in JSON and an empty field in
    // CSV.
    default:
        return "";
    }
}

std::string_view ModeName(int mode) {
    return mode == kMajorMode ? "major" : mode == kMinorMode ? "minor" : "";
}

std::string TonicName(int key, int pc, int mode) {
    // Without a named mode there is no tonic name, since its case depends on the mode.
    if (pc < 0 || pc > 11 || (mode != kMajorMode && mode != kMinorMode)) return "";
    std::string name(ScaleName(key, pc));
    // A pitch class for which the key's scale gives no name falls back on the default name in that
    // key.
    if (name.empty()) name = DefaultName(key, pc);
    if (mode == kMinorMode && !name.empty())
        name[0] = char(std::tolower(static_cast<unsigned char>(name[0])));
    return name;
}

namespace {

// Labels by count, most first; equal counts by label.
std::vector<std::pair<std::string, int64_t>> Counted(const std::map<std::string, int64_t>& m) {
    // The map hands over its labels in sorted order, and the stable sort keeps that among equal
    // counts: D 2, S 2, T 5 becomes T, D, S.
    std::vector<std::pair<std::string, int64_t>> v(m.begin(), m.end());
    std::stable_sort(v.begin(), v.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    return v;
}

} // namespace

HarmonySummary SummaryOf(const HarmonyTable& table) {
    HarmonySummary s;
    s.Bars = table.Bars;
    s.Beats = int64_t(table.Beats.size());
    struct Found {
        int Key, Mode;
        std::optional<int> Tonic;
        int64_t Count;
    };
    std::vector<Found> keys; // in the order first met, which breaks ties
    // If at least one beat has a mode, beats without one have no vote on the key. If none has, all
    // beats vote and the result has mode 0.
    const bool named = std::any_of(table.Beats.begin(), table.Beats.end(),
                                   [](const HarmonyBeat& b) { return b.Mode != 0; });
    std::map<std::string, int64_t> chords, functions, romans;
    for (size_t i = 0; i < table.Beats.size(); ++i) {
        const HarmonyBeat& b = table.Beats[i];
        // Compares neighbours in table order and counts a new key signature as well as a key found
        // by the analysis.
        if (i > 0 && b.Key != table.Beats[i - 1].Key) ++s.Modulations;
        ++chords[b.Chord];
        if (!b.Function.empty()) ++functions[b.Function];
        if (!b.Roman.empty()) ++romans[b.Roman];
        if (named && b.Mode == 0) continue;
        // Key, mode and tonic must all agree, so major and minor under one key index are counted
        // apart. Two missing tonics compare equal.
        auto f = std::find_if(keys.begin(), keys.end(), [&](const Found& k) {
            return k.Key == b.Key && k.Mode == b.Mode && k.Tonic == b.TonicPc;
        });
        if (f == keys.end())
            keys.push_back({b.Key, b.Mode, b.TonicPc, 1});
        else
            ++f->Count;
    }
    const Found* most = nullptr;
    // Strictly greater, so on equal counts the key met first stays.
    for (const Found& k : keys)
        if (!most || k.Count > most->Count) most = &k;
    // With no beats, Key and TonicPc stay unset and are written as null.
    if (most) {
        s.Key = most->Key;
        s.Mode = most->Mode;
        s.TonicPc = most->Tonic;
    }
    s.Chords = Counted(chords);
    s.Functions = Counted(functions);
    s.Romans = Counted(romans);
    return s;
}

// ---- writing ----

namespace {

// The kinds of value a field can hold. CsvText and JsonText each have an overload per kind, so a
// new kind needs one in both.
struct Null {};
// A count of millionths written as a decimal; BeatRecord also uses it for durations in beats.
struct Seconds {
    int64_t Microseconds;
};
using Counts = std::vector<std::pair<std::string, int64_t>>;
using Value = std::variant<Null, int64_t, Seconds, std::string, std::vector<int>,
                           std::vector<std::string>, Counts>;
using Record = std::vector<std::pair<const char*, Value>>;

// File names and messages are bytes; the table is UTF-8, so they are read as the pages read
// a file's texts.
std::string Utf8(std::string_view bytes) {
    std::string out;
    for (char32_t c : PageCharacters(bytes)) AppendUtf8(out, c);
    return out;
}

std::string SecondsText(int64_t us) {
    std::string text = std::to_string(us / 1000000);
    // Adding a million keeps the leading zeros of the remainder, and the substr drops the added 1:
    // 2050000 gives "2" and "050000", trimmed to "2.05". This works for values that are not
    // negative.
    std::string fraction = std::to_string(1000000 + us % 1000000).substr(1);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    return fraction.empty() ? text : text + "." + fraction;
}

template <typename T, typename Each>
std::string Joined(const std::vector<T>& items, const char* between, Each each) {
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) text += between;
        text += each(items[i]);
    }
    return text;
}

std::string CsvText(const Value& v) {
    struct {
        // Null and an empty string look the same in CSV; JSON tells them apart.
        std::string operator()(Null) const { return ""; }
        std::string operator()(int64_t n) const { return std::to_string(n); }
        std::string operator()(Seconds s) const { return SecondsText(s.Microseconds); }
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(const std::vector<int>& v) const {
            return Joined(v, " ", [](int n) { return std::to_string(n); });
        }
        std::string operator()(const std::vector<std::string>& v) const {
            return Joined(v, " ", [](const std::string& s) { return s; });
        }
        std::string operator()(const Counts& v) const {
            return Joined(v, " ",
                          [](const auto& c) { return c.first + "=" + std::to_string(c.second); });
        }
    } visit;
    return std::visit(visit, v);
}

// "12", "-3.5", "1e6": what a spreadsheet reads as a number, never as a formula.
bool IsNumber(std::string_view text) {
    // A sign alone is no number, so the chord "+" is still treated as a possible formula.
    size_t i = text.starts_with('-') || text.starts_with('+') ? 1 : 0;
    const auto digits = [&] {
        const size_t from = i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
        return i > from;
    };
    if (!digits()) return false;
    // Steps over the point and then asks for digits: "12." fails here, and ".5" already failed
    // above.
    if (i < text.size() && text[i] == '.' && (++i, !digits())) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
        if (!digits()) return false;
    }
    // The whole text must be used up, so "-3+2" is not a number although it begins with one.
    return i == text.size();
}

bool LooksLikeFormula(std::string_view text) {
    // The length is given explicitly and must match the characters listed.
    constexpr std::string_view kFormulaStarts("=+-@\t\r'", 7);
    return !text.empty() && kFormulaStarts.find(text.front()) != std::string_view::npos &&
           !IsNumber(text);
}

std::string CsvField(std::string text, CsvOptions csv) {
    // Done first, so that the formula test and the quoting below see the text as it will stand in
    // the file.
    if (csv.Terminal) text = Escape(text, true);
    // Put in before quoting, so the mark lies inside the quotes: =A,"B" becomes "'=A,""B""".
    if (!csv.Plain && LooksLikeFormula(text)) text.insert(0, 1, '\'');
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        // Inside a quoted field, a quote is written twice.
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto b = static_cast<unsigned char>(c);
        // DEL and the C1 controls too, which a terminal may obey: same text, escaped.
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0u;
        if (b == 0xc2 && next >= 0x80 && next <= 0x9f) {
            static const char kHex[] = "0123456789abcdef";
            out += "\\u00";
            out += kHex[next >> 4];
            out += kHex[next & 15];
            // The second byte is already written as part of the escape.
            ++i;
            continue;
        }
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            // JSON does not allow raw control characters below 0x20 in a string; DEL is escaped
            // along with them.
            if (b < 0x20 || b == 0x7f) {
                static const char kHex[] = "0123456789abcdef";
                out += "\\u00";
                out += kHex[b >> 4];
                out += kHex[b & 15];
            } else {
                // The bytes of other UTF-8 characters pass through one by one, so the input must
                // already be UTF-8.
                out += c;
            }
        }
    }
    return out + "\"";
}

std::string JsonText(const Value& v) {
    struct {
        std::string operator()(Null) const { return "null"; }
        std::string operator()(int64_t n) const { return std::to_string(n); }
        // Written without quotes, as a JSON number.
        std::string operator()(Seconds s) const { return SecondsText(s.Microseconds); }
        std::string operator()(const std::string& s) const { return JsonString(s); }
        std::string operator()(const std::vector<int>& v) const {
            return "[" + Joined(v, ",", [](int n) { return std::to_string(n); }) + "]";
        }
        std::string operator()(const std::vector<std::string>& v) const {
            return "[" + Joined(v, ",", JsonString) + "]";
        }
        // An object whose members keep the order of the list, so the most used label comes first
        // in the text.
        std::string operator()(const Counts& v) const {
            return "{" +
                   Joined(v, ",",
                          [](const auto& c) {
                              return JsonString(c.first) + ":" + std::to_string(c.second);
                          }) +
                   "}";
        }
    } visit;
    return std::visit(visit, v);
}

std::string Line(HarmonyFormat format, CsvOptions csv, const Record& record) {
    std::string line;
    if (format == HarmonyFormat::Csv) {
        // CSV lines hold values without names, so they must follow the order that Header writes.
        // Numbers pass through CsvField too, where IsNumber keeps a negative one from getting a
        // mark.
        for (size_t i = 0; i < record.size(); ++i)
            line += (i > 0 ? "," : "") + CsvField(CsvText(record[i].second), csv);
        return line + "\r\n";
    }
    // The opening brace comes with the first field, so a record must not be empty.
    for (size_t i = 0; i < record.size(); ++i)
        line += std::string(i > 0 ? "," : "{") + JsonString(record[i].first) + ":" +
                JsonText(record[i].second);
    return line + "}\n";
}

Value TextOrNull(std::string text) {
    if (text.empty()) return Null{};
    return text;
}

// A name as the table is asked to write it.
struct Namer {
    NoteNaming Naming = NoteNaming::German;
    std::string operator()(std::string_view german) const {
        return Naming == NoteNaming::English ? EnglishName(german) : std::string(german);
    }
    std::vector<std::string> operator()(const std::vector<std::string>& names) const {
        std::vector<std::string> out;
        for (const std::string& n : names) out.push_back((*this)(n));
        return out;
    }
    // Key index 0 is a real key, so a missing key is told by the optional and not by zero.
    Value Key(std::optional<int> key) const {
        if (!key) return Null{};
        return (*this)(KeyName(*key));
    }
};

// The order of the fields is the order of the columns. Failure counts on "file" and "status" being
// the first two.
Record BeatRecord(const std::string& file, const HarmonyBeat& b, const Namer& name = {}) {
    auto tonic = name(b.TonicPc ? TonicName(b.Key, *b.TonicPc, b.Mode) : std::string());
    Value root = Null{};
    // Pitch class 0 is a valid root and is written as 0; a missing root is null.
    if (b.RootPc) root = int64_t{*b.RootPc};
    return {{"file", file},
            {"status", std::string(kHarmonyOk)},
            {"bar", int64_t{b.Bar}},
            {"beat", b.Beat},
            {"tick", int64_t{b.Tick}},
            {"seconds", Seconds{b.Microseconds}},
            {"meter",
             std::to_string(b.BarMeter.Numerator) + "/" + std::to_string(b.BarMeter.Denominator)},
            {"key_signature", name.Key(b.KeySignature)},
            {"chord", b.Chord},
            {"root_pc", root},
            {"root_name", TextOrNull(name(b.RootName))},
            {"chord_type", TextOrNull(std::string(ChordTypeName(b.ChordCode)))},
            {"chord_tones", b.ChordTones},
            {"key", name.Key(b.Key)},
            {"key_label", b.KeyLabel},
            {"mode", TextOrNull(std::string(ModeName(b.Mode)))},
            {"mode_label", b.ModeLabel},
            {"tonic", TextOrNull(tonic)},
            {"function", b.Function},
            {"notes", name(b.Notes)},
            {"roman", TextOrNull(b.Roman)},
            {"bass", TextOrNull(name(b.Bass))},
            {"inversion", TextOrNull(b.Inversion)},
            {"duration_beats", Seconds{b.DurationMillionths}},
            {"duration_seconds", Seconds{b.DurationMicroseconds}},
            {"midi_notes", b.MidiNotes},
            {"pitch_classes", b.PitchClasses},
            {"key_signature_mode", TextOrNull(std::string(ModeName(b.KeySignatureMode)))}};
}

Record SummaryRecord(const std::string& file, const HarmonySummary& s, const Namer& name = {}) {
    Value tonic = Null{};
    // Where a key was found but its mode is 0, TonicName gives an empty text and the tonic is null
    // as well.
    if (s.Key && s.TonicPc) tonic = TextOrNull(name(TonicName(*s.Key, *s.TonicPc, s.Mode)));
    return {{"file", file},
            {"status", std::string(kHarmonyOk)},
            {"bars", int64_t{s.Bars}},
            {"beats", s.Beats},
            {"key", name.Key(s.Key)},
            {"mode", TextOrNull(std::string(ModeName(s.Mode)))},
            {"tonic", tonic},
            {"modulations", s.Modulations},
            {"chords", s.Chords},
            {"functions", s.Functions},
            {"romans", s.Romans}};
}

// The names of the columns, in their order.
Record Columns(bool summary) {
    // Built from empty data for the sake of the names, so a field added to either record shows up
    // in the header and in failure rows by itself.
    return summary ? SummaryRecord("", HarmonySummary{}) : BeatRecord("", HarmonyBeat{});
}

} // namespace

std::string HarmonyWriter::Header() const {
    if (format_ != HarmonyFormat::Csv) return "";
    std::string line;
    // The names contain no comma, quote or line break, so they are written without CsvField.
    for (const auto& [name, value] : Columns(summary_))
        line += (line.empty() ? "" : ",") + std::string(name);
    return line + "\r\n";
}

// Fits the header of a writer made with `summary` false; Summary needs one made with true. A table
// without beats gives an empty text.
std::string HarmonyWriter::Beats(std::string_view file, const HarmonyTable& table) const {
    const std::string name = Utf8(file);
    std::string text;
    for (const HarmonyBeat& b : table.Beats)
        text += Line(format_, csv_, BeatRecord(name, b, {naming_}));
    return text;
}

std::string HarmonyWriter::Summary(std::string_view file, const HarmonySummary& s) const {
    return Line(format_, csv_, SummaryRecord(Utf8(file), s, {naming_}));
}

std::string HarmonyWriter::Failure(std::string_view file, std::string_view status) const {
    Record record = Columns(summary_);
    // Clears the defaults of the empty record, such as status "ok" and bar 0, so that a failed
    // file does not show them as results. The file and status are set afterwards for that reason.
    for (auto& [name, value] : record) value = Null{};
    record[0].second = Utf8(file);
    record[1].second = Utf8(status);
    return Line(format_, csv_, record);
}

} // namespace korvel
