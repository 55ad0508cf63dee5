// The harmony table of a song whose beats are known: every column of every row, the summary,
// and the two formats it is written in.
#include "exchange/HarmonyTable.h"

#include "support/Chain.h"
#include "support/SmfBuilder.h"

#include <gtest/gtest.h>

#include <sstream>

namespace korvel {
namespace {

using test::Bytes;
using test::Smf;
using test::Track;

constexpr int kQ = 480;    // ticks a quarter
constexpr int kBar = 1920; // 4/4

// A chord per beat: C F G C | a d G7 C in C major at 120 beats a minute, then G C D7 G in
// G major at 60, over a G held through the bar, then in 3/4 e D G.
Bytes Cadences() {
    Track t;
    t.TimeSignature(0, 4, 2).Tempo(0, 500000).Key(0, 0);
    t.Tempo(2 * kBar, 1000000).Key(2 * kBar, 1);
    t.TimeSignature(3 * kBar, 3, 2);
    const std::vector<std::vector<int>> beats = {
        {60, 64, 67}, {65, 69, 72}, {67, 71, 74},     {60, 64, 67},     // C F G C
        {57, 60, 64}, {62, 65, 69}, {55, 59, 62, 65}, {60, 64, 67},     // a d G7 C
        {59, 62, 67}, {60, 64, 67}, {62, 66, 69, 72}, {59, 62, 67, 71}, // G C D7 G
        {64, 67, 71}, {62, 66, 69}, {59, 62, 67},                       // e D G
    };
    for (size_t b = 0; b < beats.size(); ++b)
        for (int key : beats[b]) t.Note(int32_t(b) * kQ, kQ, key);
    t.Note(2 * kBar, kBar, 43); // the held G
    return Smf(kQ, {t});
}

HarmonyTable TableOf(const Bytes& song) {
    WorkChain chain;
    const SongSession& s = test::RunChain(chain, song, test::RoundedAt());
    return HarmonyOf(s.reader, s.song, s.table);
}

std::string Or(const std::string& text) {
    return text.empty() ? "-" : text;
}

template <typename T> std::string Spaced(const std::vector<T>& items) {
    std::ostringstream out;
    for (size_t i = 0; i < items.size(); ++i) out << (i ? " " : "") << items[i];
    return out.str();
}

// Every field of a beat: where | the chord | the key and mode | function | notes.
std::string Describe(const HarmonyBeat& b) {
    std::ostringstream out;
    out << b.Bar << "." << b.Beat << " " << b.Tick << " " << b.Microseconds << "us "
        << b.BarMeter.Numerator << "/" << b.BarMeter.Denominator << " " << KeyName(b.KeySignature)
        << " | " << b.Chord << " " << (b.RootPc ? std::to_string(*b.RootPc) : "-") << " "
        << Or(b.RootName) << " " << Or(std::string(ChordTypeName(b.ChordCode))) << " ["
        << Spaced(b.ChordTones) << "] | " << KeyName(b.Key) << " " << Or(b.KeyLabel) << " "
        << Or(std::string(ModeName(b.Mode))) << " " << Or(b.ModeLabel) << " "
        << (b.TonicPc ? std::to_string(*b.TonicPc) : "-") << " | " << Or(b.Function) << " | "
        << Spaced(b.Notes);
    return out.str();
}

TEST(HarmonyTableTest, EveryColumnOfEveryBeat) {
    const HarmonyTable table = TableOf(Cadences());
    // The tonal analysis labels the first region once the key row of bar 3 has set G major,
    // and takes its tonic from there: the functions of bars 1 and 2 are those in G.
    const std::vector<std::string> expected = {
        "1.1 0 0us 4/4 C/a | + 0 C major [0 4 7] | C/a - major Maj 7 | S | C4 E4 G4",
        "1.2 480 500000us 4/4 C/a | + 5 F major [5 9 0] | C/a - major - 7 | - | F4 A4 C5",
        "1.3 960 1000000us 4/4 C/a | + 7 G major [7 11 2] | C/a - major - 7 | T | G4 H4 D5",
        "1.4 1440 1500000us 4/4 C/a | + 0 C major [0 4 7] | C/a - major - 7 | S | C4 E4 G4",
        "2.1 1920 2000000us 4/4 C/a | - 9 A minor [9 0 4] | C/a - major - 7 | sd | A3 C4 E4",
        "2.2 2400 2500000us 4/4 C/a | - 2 D minor [2 5 9] | C/a - major - 7 | D | D4 F4 A4",
        "2.3 2880 3000000us 4/4 C/a | D7 7 G dominant seventh [7 11 2 5] | C/a - major - 7 | T "
        "| G3 H3 D4 F4",
        "2.4 3360 3500000us 4/4 C/a | + 0 C major [0 4 7] | C/a - major - 7 | S | C4 E4 G4",
        "3.1 3840 4000000us 4/4 G/e | + 7 G major [7 11 2] | G/e - major Maj 7 | T "
        "| G2 H3 D4 G4",
        "3.2 4320 5000000us 4/4 G/e | + 0 C major [0 4 7] | G/e - major - 7 | S | G2 C4 E4 G4",
        "3.3 4800 6000000us 4/4 G/e | CC - - complex [0 7 2] | G/e - major - 7 | S "
        "| G2 D4 Fis4 A4 C5",
        "3.4 5280 7000000us 4/4 G/e | + 7 G major [7 11 2] | G/e - major - 7 | T "
        "| G2 H3 D4 G4 H4",
        "4.1 5760 8000000us 3/4 G/e | - 4 E minor [4 7 11] | G/e - major - 7 | st | E4 G4 H4",
        "4.2 6240 9000000us 3/4 G/e | + 2 D major [2 6 9] | G/e - major - 7 | D | D4 Fis4 A4",
        "4.3 6720 10000000us 3/4 G/e | + 7 G major [7 11 2] | G/e - major - 7 | T | H3 D4 G4",
    };
    std::vector<std::string> got;
    for (const HarmonyBeat& b : table.Beats) got.push_back(Describe(b));
    EXPECT_EQ(got, expected);
    EXPECT_EQ(table.Bars, 5); // the closing bar as the pages number it
}

TEST(HarmonyTableTest, SummaryOfTheSong) {
    const HarmonySummary s = SummaryOf(TableOf(Cadences()));
    EXPECT_EQ(s.Bars, 5);
    EXPECT_EQ(s.Beats, 15);
    EXPECT_EQ(s.Key, 0); // eight beats in C/a, seven in G/e
    EXPECT_EQ(s.Mode, kMajorMode);
    EXPECT_EQ(s.TonicPc, 7);
    EXPECT_EQ(s.Modulations, 1);
    using Counts = std::vector<std::pair<std::string, int64_t>>;
    EXPECT_EQ(s.Chords, (Counts{{"+", 10}, {"-", 3}, {"CC", 1}, {"D7", 1}}));
    EXPECT_EQ(s.Functions, (Counts{{"S", 5}, {"T", 5}, {"D", 2}, {"sd", 1}, {"st", 1}}));
}

// Seconds by the file's tempo map, 120 beats a minute before its first tempo event.
TEST(HarmonyTableTest, SecondsFollowTheTempoMap) {
    struct Case {
        std::vector<std::pair<int32_t, uint32_t>> Tempi; // tick, microseconds a quarter
        int64_t Microseconds;                            // of the beat at tick 3 * 96
    } cases[] = {
        {{}, 1500000},
        {{{0, 1000000}}, 3000000},
        {{{96, 250000}}, 500000 + 2 * 250000},
        {{{96, 250000}, {96, 2000000}}, 500000 + 2 * 2000000}, // the last of a tick holds
        {{{144, 0}}, 1500000},                                 // no tempo in it
        {{{144, 1000000}}, 500000 + 250000 + 1500000},         // mid-beat
    };
    for (const Case& c : cases) {
        Track t;
        for (const auto& [tick, us] : c.Tempi) t.Tempo(tick, us);
        for (int beat = 0; beat < 4; ++beat) t.Note(beat * 96, 96, 60 + 4 * (beat % 2));
        const HarmonyTable table = TableOf(Smf(96, {t}));
        ASSERT_EQ(table.Beats.size(), 4u);
        EXPECT_EQ(table.Beats[3].Microseconds, c.Microseconds) << c.Tempi.size();
    }
}

// An SMPTE time division counts real time, 25 frames a second of 40 ticks here, whatever the
// tempo events say; the grid takes the division's raw value as its ticks a quarter.
TEST(HarmonyTableTest, SecondsOfAnSmpteFileAreItsFrames) {
    constexpr int32_t kQuarter = 0xE728; // -25 frames, 40 ticks a frame, read as one number
    Track t;
    t.Tempo(0, 2000000);
    for (int beat = 0; beat < 4; ++beat) t.Note(beat * kQuarter, kQuarter, 60 + 4 * (beat % 2));
    Bytes file = Smf(480, {t});
    file[12] = uint8_t(-25);
    file[13] = 40;
    const HarmonyTable table = TableOf(file);
    ASSERT_EQ(table.Beats.size(), 4u);
    EXPECT_EQ(table.Beats[3].Microseconds, int64_t{3} * kQuarter * 1000); // a tick a millisecond
}

TEST(HarmonyTableTest, NamesOfChordTypesModesAndTonics) {
    EXPECT_EQ(ChordTypeName(kDm7NoFifth), "half-diminished seventh without fifth");
    EXPECT_EQ(ChordTypeName(kFifthOnly), "fifth");
    EXPECT_EQ(ChordTypeName(kNoChord), "");
    EXPECT_EQ(ChordTypeName(200), "");
    EXPECT_EQ(ModeName(kMinorMode), "minor");
    EXPECT_EQ(ModeName(0), "");
    const struct {
        int Key, Pc, Mode;
        const char* Name;
    } tonics[] = {
        {1, 7, kMajorMode, "G"},   {1, 4, kMinorMode, "e"}, {13, 3, kMinorMode, "es"},
        {6, 3, kMinorMode, "dis"}, {0, 9, 0, ""},           {0, 12, kMajorMode, ""},
    };
    for (const auto& t : tonics) EXPECT_EQ(TonicName(t.Key, t.Pc, t.Mode), t.Name) << t.Name;
}

// A beat with every kind of value, and texts that need quoting or escaping.
HarmonyTable OneBeat() {
    HarmonyBeat b;
    b.Bar = 2;
    b.Beat = 3;
    b.Tick = 1234;
    b.Microseconds = 2050000;
    b.BarMeter = {6, 8};
    b.KeySignature = 9;
    b.Chord = "D7|2";
    b.RootPc = 10;
    b.RootName = "B";
    b.ChordCode = kD7NoThird;
    b.ChordTones = {10, 5, 8};
    b.Key = 9;
    b.KeyLabel = "|B/g|";
    b.Mode = kMinorMode;
    b.ModeLabel = "min*";
    b.TonicPc = 7;
    b.Function = "";
    b.Notes = {"B3", "As4"};
    b.Roman = "VII42";
    b.Bass = "As2";
    b.Inversion = "3rd";
    b.DurationMillionths = 1'333'333;
    b.DurationMicroseconds = 500'000;
    b.MidiNotes = {44, 58, 68};
    b.PitchClasses = {8, 10};
    b.KeySignatureMode = kMinorMode;
    HarmonyTable t;
    t.Beats = {b, HarmonyBeat{}};
    return t;
}

TEST(HarmonyTableTest, CsvAsRfc4180) {
    const HarmonyWriter csv(HarmonyFormat::Csv, false);
    EXPECT_EQ(csv.Header(), "file,status,bar,beat,tick,seconds,meter,key_signature,chord,root_pc,"
                            "root_name,chord_type,chord_tones,key,key_label,mode,mode_label,"
                            "tonic,function,notes,roman,bass,inversion,duration_beats,"
                            "duration_seconds,midi_notes,pitch_classes,key_signature_mode\r\n");
    EXPECT_EQ(csv.Beats("a,\"b\".mid", OneBeat()),
              "\"a,\"\"b\"\".mid\",ok,2,3,1234,2.05,6/8,B/g,D7|2,10,B,"
              "dominant seventh without third,10 5 8,B/g,|B/g|,minor,min*,g,,B3 As4,VII42,As2,3rd,"
              "1.333333,0.5,44 58 68,8 10,minor\r\n"
              "\"a,\"\"b\"\".mid\",ok,0,1,0,0,4/4,C/a,,,,,,C/a,,,,,,,,,,0,0,,,\r\n");
    // Names from the disk are bytes: not UTF-8, they read as Windows-1250 like the pages.
    EXPECT_EQ(
        csv.Failure("line\nbreak \x8a.mid", "This is empty MIDI file."),
        "\"line\nbreak \xc5\xa0.mid\",This is empty MIDI file.,,,,,,,,,,,,,,,,,,,,,,,,,,\r\n");
}

TEST(HarmonyTableTest, JsonLinesWithTypedValues) {
    const HarmonyWriter json(HarmonyFormat::JsonLines, false);
    EXPECT_EQ(json.Header(), "");
    EXPECT_EQ(
        json.Beats("a\"\\\x01.mid", OneBeat()),
        "{\"file\":\"a\\\"\\\\\\u0001.mid\",\"status\":\"ok\",\"bar\":2,\"beat\":3,"
        "\"tick\":1234,\"seconds\":2.05,\"meter\":\"6/8\",\"key_signature\":\"B/g\","
        "\"chord\":\"D7|2\",\"root_pc\":10,\"root_name\":\"B\",\"chord_type\":"
        "\"dominant seventh without third\",\"chord_tones\":[10,5,8],\"key\":\"B/g\","
        "\"key_label\":\"|B/g|\",\"mode\":\"minor\",\"mode_label\":\"min*\",\"tonic\":"
        "\"g\",\"function\":\"\",\"notes\":[\"B3\",\"As4\"],\"roman\":\"VII42\",\"bass\":"
        "\"As2\",\"inversion\":\"3rd\",\"duration_beats\":1.333333,\"duration_seconds\":0.5,"
        "\"midi_notes\":[44,58,68],\"pitch_classes\":[8,10],\"key_signature_mode\":\"minor\"}\n"
        "{\"file\":\"a\\\"\\\\\\u0001.mid\",\"status\":\"ok\",\"bar\":0,\"beat\":1,"
        "\"tick\":0,\"seconds\":0,\"meter\":\"4/4\",\"key_signature\":\"C/a\","
        "\"chord\":\"\",\"root_pc\":null,\"root_name\":null,\"chord_type\":null,"
        "\"chord_tones\":[],\"key\":\"C/a\",\"key_label\":\"\",\"mode\":null,"
        "\"mode_label\":\"\",\"tonic\":null,\"function\":\"\",\"notes\":[],\"roman\":null,"
        "\"bass\":null,\"inversion\":null,\"duration_beats\":0,\"duration_seconds\":0,"
        "\"midi_notes\":[],\"pitch_classes\":[],\"key_signature_mode\":null}\n");
    EXPECT_EQ(json.Failure("x.mid", "no track chunk"),
              "{\"file\":\"x.mid\",\"status\":\"no track chunk\",\"bar\":null,\"beat\":null,"
              "\"tick\":null,\"seconds\":null,\"meter\":null,\"key_signature\":null,"
              "\"chord\":null,\"root_pc\":null,\"root_name\":null,\"chord_type\":null,"
              "\"chord_tones\":null,\"key\":null,\"key_label\":null,\"mode\":null,"
              "\"mode_label\":null,\"tonic\":null,\"function\":null,\"notes\":null,\"roman\":null,"
              "\"bass\":null,\"inversion\":null,\"duration_beats\":null,\"duration_seconds\":null,"
              "\"midi_notes\":null,\"pitch_classes\":null,\"key_signature_mode\":null}\n");
}

TEST(HarmonyTableTest, SummaryRows) {
    HarmonySummary s;
    s.Bars = 4;
    s.Beats = 9;
    s.Key = 3;
    s.Mode = kMinorMode;
    s.TonicPc = 6;
    s.Modulations = 2;
    s.Chords = {{"+", 5}, {"5.", 4}};
    s.Functions = {{"T", 9}};
    s.Romans = {{"i", 6}, {"V7", 3}};
    const HarmonyWriter csv(HarmonyFormat::Csv, true), json(HarmonyFormat::JsonLines, true);
    EXPECT_EQ(csv.Header(),
              "file,status,bars,beats,key,mode,tonic,modulations,chords,functions,romans\r\n");
    EXPECT_EQ(csv.Summary("f.mid", s), "f.mid,ok,4,9,A/fis,minor,fis,2,'+=5 5.=4,T=9,i=6 V7=3\r\n");
    EXPECT_EQ(json.Summary("f.mid", s),
              "{\"file\":\"f.mid\",\"status\":\"ok\",\"bars\":4,\"beats\":9,\"key\":\"A/fis\","
              "\"mode\":\"minor\",\"tonic\":\"fis\",\"modulations\":2,\"chords\":{\"+\":5,"
              "\"5.\":4},\"functions\":{\"T\":9},\"romans\":{\"i\":6,\"V7\":3}}\n");
    EXPECT_EQ(csv.Failure("f.mid", "No track is checked."),
              "f.mid,No track is checked.,,,,,,,,,\r\n");
    // A file without beats has no key, mode or tonic.
    EXPECT_EQ(json.Summary("f.mid", SummaryOf(HarmonyTable{})),
              "{\"file\":\"f.mid\",\"status\":\"ok\",\"bars\":0,\"beats\":0,\"key\":null,"
              "\"mode\":null,\"tonic\":null,\"modulations\":0,\"chords\":{},\"functions\":{},"
              "\"romans\":{}}\n");
}

// A field a spreadsheet would run as a formula is shown as text by a leading ', which the
// readers take off again; numbers, JSON and --csv-plain stay as they are.
TEST(HarmonyTableTest, FieldsThatLookLikeFormulas) {
    const struct {
        std::string name, guarded, plain;
    } cases[] = {
        {"=HYPERLINK(\"x\").mid", "\"'=HYPERLINK(\"\"x\"\").mid\"",
         "\"=HYPERLINK(\"\"x\"\").mid\""},
        {"+x.mid", "'+x.mid", "+x.mid"},
        {"-x.mid", "'-x.mid", "-x.mid"},
        {"@SUM(1).mid", "'@SUM(1).mid", "@SUM(1).mid"},
        {"\tx.mid", "'\tx.mid", "\tx.mid"},
        {"\rx.mid", "\"'\rx.mid\"", "\"\rx.mid\""},
        {"'x.mid", "''x.mid", "'x.mid"}, // so that taking one ' off is always right
        {"-12", "-12", "-12"},
        {"+1.5e3", "+1.5e3", "+1.5e3"},
        {"x=1.mid", "x=1.mid", "x=1.mid"},
    };
    const HarmonyWriter csv(HarmonyFormat::Csv, false), plain(HarmonyFormat::Csv, false, {true});
    const std::string nulls = ",,,,,,,,,,,,,,,,,,,,,,,,,,\r\n";
    for (const auto& c : cases) {
        EXPECT_EQ(csv.Failure(c.name, "x"), c.guarded + ",x" + nulls) << c.name;
        EXPECT_EQ(plain.Failure(c.name, "x"), c.plain + ",x" + nulls) << c.name;
    }
    HarmonyBeat b;
    b.Chord = "++";
    b.Function = "-";
    HarmonyTable t;
    t.Beats = {b};
    EXPECT_EQ(csv.Beats("f.mid", t), "f.mid,ok,0,1,0,0,4/4,C/a,'++,,,,,C/a,,,,,'-,,,,,0,0,,,\r\n");
    EXPECT_EQ(plain.Beats("f.mid", t), "f.mid,ok,0,1,0,0,4/4,C/a,++,,,,,C/a,,,,,-,,,,,0,0,,,\r\n");
    EXPECT_NE(HarmonyWriter(HarmonyFormat::JsonLines, false).Beats("f.mid", t).find("\"++\""),
              std::string::npos);
}

// On a terminal the table's texts cannot move the cursor; JSON escapes them anywhere.
TEST(HarmonyTableTest, ControlBytesOfNames) {
    const std::string name = "\x1b]0;x\x07\xc2\x9b"
                             "2J\x7f.mid";
    const std::string csv =
        HarmonyWriter(HarmonyFormat::Csv, false, {false, true}).Failure(name, "x");
    EXPECT_EQ(csv.rfind("\\x1b]0;x\\x07\\u009b2J\\x7f.mid,x,", 0), 0u) << csv;
    const std::string json = HarmonyWriter(HarmonyFormat::JsonLines, false).Failure(name, "x");
    EXPECT_EQ(json.rfind("{\"file\":\"\\u001b]0;x\\u0007\\u009b2J\\u007f.mid\"", 0), 0u) << json;
}

// Names in English for readers who spell B flat Bb: notes, octaves, tonics and keys.
TEST(HarmonyTableTest, EnglishNames) {
    const struct {
        const char *german, *english;
    } cases[] = {
        {"B", "Bb"},          {"H", "B"},      {"Fis", "F#"},    {"Eses", "Ebb"},
        {"As", "Ab"},         {"AsAs", "Abb"}, {"Heses", "Bbb"}, {"Cisis", "C##"},
        {"B3", "Bb3"},        {"His4", "B#4"}, {"C-1", "C-1"},   {"fis", "f#"},
        {"b", "bb"},          {"h", "b"},      {"D/h", "D/b"},   {"Ces/as", "Cb/ab"},
        {"Fis/dis", "F#/d#"}, {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(EnglishName(c.german), c.english) << c.german;
    const HarmonyWriter english(HarmonyFormat::Csv, false, {}, NoteNaming::English);
    EXPECT_NE(english.Beats("f.mid", OneBeat()).find(",Bb/g,D7|2,10,Bb,dominant"),
              std::string::npos);
    EXPECT_NE(english.Beats("f.mid", OneBeat()).find(",g,,Bb3 Ab4,VII42,Ab2,"), std::string::npos);
}

} // namespace
} // namespace korvel
