// The MusicXML score read back with an XML parser: what a notation program would see.
#include "exchange/MusicXml.h"

#include "staff/StaffFixture.h"
#include "support/Chain.h"
#include "support/SharedMidi.h"
#include "support/SmfBuilder.h"
#include "support/XmlLint.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <filesystem>
#include <map>
#include <sstream>
#include <tuple>

#ifndef KORVEL_SHARED_MIDI
#define KORVEL_SHARED_MIDI "/work/shared/midi"
#endif

namespace korvel {
namespace {

using test::Smf;
using test::Track;

std::string Export(const Song& song, const RoundedTable& table, const std::string& title,
                   const StaffOptions& options = {}) {
    std::ostringstream out;
    WriteMusicXml(song, table, options, title, out);
    return out.str();
}

// A note or a text as a notation program places it: measure, onset in divisions, what.
struct Placed {
    int Measure;
    int Onset;
    std::string What; // "E-2/4 d2", "rest d4" or the words
    friend bool operator==(const Placed&, const Placed&) = default;
};
std::ostream& operator<<(std::ostream& os, const Placed& p) {
    return os << p.Measure << "@" << p.Onset << " " << p.What;
}

std::string PitchText(pugi::xml_node pitch) {
    std::string alter = pitch.child("alter") ? pitch.child_value("alter") : "0";
    return std::string(pitch.child_value("step")) + (alter == "0" ? "" : alter) + "/" +
           pitch.child_value("octave");
}

struct ReadBack {
    std::vector<Placed> Notes, Words;
    std::vector<std::string> Ties, Beams; // "m1 C/5 start", "m1 begin"
};

ReadBack Read(pugi::xml_node part) {
    ReadBack r;
    for (auto measure : part.children("measure")) {
        const int m = measure.attribute("number").as_int();
        int cursor = 0, last = 0;
        for (auto e : measure.children()) {
            const std::string name = e.name();
            const int d = e.child("duration").text().as_int();
            if (name == "backup") cursor -= d;
            if (name == "forward") cursor += d;
            if (name == "direction")
                for (auto w : e.select_nodes(".//words")) {
                    std::istringstream lines(w.node().child_value());
                    for (std::string line; std::getline(lines, line);)
                        r.Words.push_back({m, cursor, line});
                }
            if (name != "note") continue;
            const bool chord = e.child("chord");
            const int onset = chord ? last : cursor;
            const std::string what = e.child("rest") ? "rest" : PitchText(e.child("pitch"));
            r.Notes.push_back({m, onset, what + " d" + std::to_string(d)});
            for (auto lyric : e.children("lyric"))
                r.Words.push_back({m, onset, lyric.child("text").child_value()});
            for (auto tie : e.children("tie"))
                r.Ties.push_back("m" + std::to_string(m) + " " + what + " " +
                                 tie.attribute("type").value());
            if (auto beam = e.find_child_by_attribute("beam", "number", "1"))
                r.Beams.push_back("m" + std::to_string(m) + " " + beam.child_value());
            last = onset;
            if (!chord) cursor += d;
        }
    }
    return r;
}

// A title with markup characters and a byte that is not UTF-8; a chord, four beamed
// sixteenths, a tie across the bar line, a key change and a meter change.
test::Bytes Fixture() {
    Track head;
    head.Name(0, "A <b> & c \xE8").TimeSignature(0, 4, 2).Key(0, 0).Tempo(0, 500000);
    head.Key(768, 2).TimeSignature(1152, 3, 2);
    Track piano;
    piano.Name(0, "Piano & <Voice>");
    piano.Note(0, 96, 60).Note(0, 96, 64).Note(0, 96, 67);
    for (int i = 0; i < 4; ++i) piano.Note(96 + 24 * i, 24, 62 + 2 * i);
    piano.Note(192, 96, 65).Note(288, 192, 72); // beat 4 into bar 2
    piano.Note(480, 96, 67).Note(576, 192, 60);
    piano.Note(768, 384, 66); // D major: F sharp from the key
    piano.Note(1152, 288, 62);
    return Smf(96, {head, piano});
}

TEST(MusicXmlTest, HandMadeSongReadsBackNoteForNote) {
    WorkChain chain;
    const SongSession& c = test::RunChain(chain, Fixture(), test::RoundedAt());
    const std::string xml = Export(c.song, c.table, ScoreTitle(c.views, "Song"));
    EXPECT_NE(test::XmlLintWellFormed(xml), std::optional<bool>(false));
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(xml.c_str())) << xml;
    auto score = doc.child("score-partwise");
    EXPECT_STREQ(score.attribute("version").value(), "4.0");
    // Windows-1250 0xE8 is c with caron, as the pages show it.
    EXPECT_EQ(std::string(score.child("work").child_value("work-title")), "A <b> & c \xC4\x8D");
    ASSERT_EQ(std::distance(score.children("part").begin(), score.children("part").end()), 1);
    EXPECT_STREQ(score.child("part-list").child("score-part").child_value("part-name"),
                 "Piano & <Voice>");

    auto part = score.child("part");
    auto first = part.child("measure").child("attributes");
    EXPECT_STREQ(first.child_value("divisions"), "4"); // sixteenths are the shortest
    EXPECT_STREQ(first.child("clef").child_value("sign"), "G");
    EXPECT_STREQ(first.child("key").child_value("mode"), "major");
    const ReadBack r = Read(part);
    const std::vector<Placed> notes{{1, 0, "C/4 d4"},   {1, 0, "E/4 d4"},  {1, 0, "G/4 d4"},
                                    {1, 4, "D/4 d1"},   {1, 5, "E/4 d1"},  {1, 6, "F1/4 d1"},
                                    {1, 7, "A-1/4 d1"}, {1, 8, "F/4 d4"},  {1, 12, "C/5 d4"},
                                    {2, 0, "C/5 d4"},   {2, 4, "G/4 d4"},  {2, 8, "C/4 d8"},
                                    {3, 0, "F1/4 d16"}, {4, 0, "D/4 d12"}, {5, 0, "rest d12"}};
    EXPECT_EQ(r.Notes, notes);
    EXPECT_EQ(r.Ties, (std::vector<std::string>{"m1 C/5 start", "m2 C/5 stop"}));
    EXPECT_EQ(r.Beams,
              (std::vector<std::string>{"m1 begin", "m1 continue", "m1 continue", "m1 end"}));

    auto third = part.find_child_by_attribute("measure", "number", "3").child("attributes");
    EXPECT_STREQ(third.child("key").child_value("fifths"), "2");
    auto fourth = part.find_child_by_attribute("measure", "number", "4").child("attributes");
    EXPECT_STREQ(fourth.child("time").child_value("beats"), "3");
    EXPECT_STREQ(fourth.child("time").child_value("beat-type"), "4");
    EXPECT_FALSE(fourth.child("key"));

    // Every text of the analysis row at its measure and beat, in the order the rows give.
    const TableRows rows(c.song, c.table);
    std::vector<Placed> words;
    int bar = 0;
    int64_t barStart = 0;
    for (int32_t t = 1; t <= rows.Count(); ++t) {
        if (rows.Row(t).Is(kBarRow)) barStart = rows.Row(t).Start, ++bar;
        const AXRE& a = rows.Axre(t);
        for (const std::string* text :
             {&a.AAOut.ChordLabel, &a.TAOut.KeyModeLabel, &a.TAOut.KeyLabel, &a.FunctionLabel})
            if (!text->empty())
                words.push_back(
                    {std::max(bar, 1), int((rows.Row(t).Start - barStart) / 24), *text});
    }
    ASSERT_FALSE(words.empty());
    // Lyrics or texts, in any order at one beat.
    auto sorted = [](std::vector<Placed> list) {
        std::sort(list.begin(), list.end(), [](const Placed& a, const Placed& b) {
            return std::tie(a.Measure, a.Onset, a.What) < std::tie(b.Measure, b.Onset, b.What);
        });
        return list;
    };
    EXPECT_EQ(sorted(r.Words), sorted(words));
    // The chord of the first beat is named there.
    // The major chord of the first beat, its key and function; the new key where it starts.
    for (const Placed& p :
         {Placed{1, 0, "+"}, Placed{1, 0, "T"}, Placed{1, 0, "Maj"}, Placed{3, 0, "D/h"}})
        EXPECT_NE(std::find(r.Words.begin(), r.Words.end(), p), r.Words.end()) << p;

    StaffOptions none;
    none.CheckBoxAnalysis = false;
    const std::string bare = Export(c.song, c.table, "x", none);
    EXPECT_EQ(bare.find("<words"), std::string::npos);
    EXPECT_EQ(bare.find("<lyric"), std::string::npos);
}

// The German names as the staff writes them, in step, alteration and octave.
TEST(MusicXmlTest, PitchesAreSpelledAsTheGermanNames) {
    struct Case {
        const char* Name;
        int Key;
        const char* Expected;
    };
    const Case cases[] = {
        {"Cis", 61, "C1/4"},   {"B", 70, "B-1/4"},  {"H", 71, "B/4"},
        {"Eses", 62, "E-2/4"}, {"His", 60, "B1/3"}, {"Ces", 71, "C-1/5"},
        {"AsAs", 67, "A-2/4"}, {"Fis", 60, "C/4"}, // a name that does not sound the key gives way
                                                   // to the key
    };
    test::StaffSong s;
    s.Bar(0, 96);
    for (size_t i = 0; i < std::size(cases); ++i)
        s.Spelled(s.Note(int32_t(i) * 96, 96, cases[i].Key)).NoteName = cases[i].Name;
    s.Rows();
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(Export(s.song, s.table, "t").c_str()));
    const ReadBack r = Read(doc.child("score-partwise").child("part"));
    ASSERT_EQ(r.Notes.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(r.Notes[i].What, std::string(cases[i].Expected) + " d1") << cases[i].Name;
}

TEST(MusicXmlTest, TextBytesBecomeXmlCharacters) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"}, // UTF-8 stays
        {"\x8A\xE8", "\xC5\xA0\xC4\x8D"},           // Windows-1250
        {"a\x01"
         "b\x1F"
         "c\td",
         "abc\td"},                                       // no control characters
        {"\xC3", "\xC4\x82"},                             // a cut sequence is not UTF-8
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"}, // nor a surrogate
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(XmlText(bytes), text) << bytes;
}

// Every shared sample exports a document whose parts have the pages' bars.
TEST(MusicXmlTest, EverySampleExportsWellFormed) {
    namespace fs = std::filesystem;
    SHARED_MIDI_OR_SKIP(KORVEL_SHARED_MIDI);
    int files = 0;
    for (const auto& entry : fs::directory_iterator(KORVEL_SHARED_MIDI)) {
        if (entry.path().extension() != ".mid") continue;
        ++files;
        WorkChain chain;
        const SongSession& c = test::RunChain(chain, entry.path().string());

        const std::string xml = Export(c.song, c.table, ScoreTitle(c.views, ""));
        EXPECT_NE(test::XmlLintWellFormed(xml), std::optional<bool>(false)) << entry.path();
        pugi::xml_document doc;
        const auto parsed = doc.load_string(xml.c_str());
        ASSERT_TRUE(parsed) << entry.path() << ": " << parsed.description();
        auto parts = doc.child("score-partwise").children("part");
        ASSERT_EQ(std::distance(parts.begin(), parts.end()), c.song.SelectedCount) << entry.path();
        // The first key as the tonal analysis names it: the boys' tune is in A minor.
        const std::map<std::string, std::string> firstKeys{
            {"abcmidi_boys", "0 minor"},
            {"jam_bach_prelude_c_major_bwv846", "0 major"},
            {"jam_maple_leaf_rag", "-4 major"}};
        auto found = firstKeys.find(entry.path().stem().string());
        if (found != firstKeys.end()) {
            auto key = parts.begin()->child("measure").child("attributes").child("key");
            EXPECT_EQ(std::string(key.child_value("fifths")) + " " + key.child_value("mode"),
                      found->second);
        }
        for (auto part : parts) {
            auto measures = part.children("measure");
            EXPECT_EQ(std::distance(measures.begin(), measures.end()),
                      std::max<ptrdiff_t>(ptrdiff_t(c.book.BarPlacement.size()) - 1, 1))
                << entry.path();
        }
    }
    EXPECT_GT(files, 0);
}

// The tie marks of one part, as times in divisions from the part's start: for each voice,
// sounding key and time, the ties that end there less the ties that start from there.
struct TieBalance {
    std::map<std::tuple<int, int, int64_t>, int> Open;
    std::map<std::tuple<int, int, int64_t>, std::string> Where; // "m21 E1/5", the last note seen
    int Stops = 0;
};

int SoundingKey(pugi::xml_node pitch) {
    static const std::map<std::string, int> kSteps{{"C", 0}, {"D", 2}, {"E", 4}, {"F", 5},
                                                   {"G", 7}, {"A", 9}, {"B", 11}};
    return 12 * (pitch.child("octave").text().as_int() + 1) + kSteps.at(pitch.child_value("step")) +
           pitch.child("alter").text().as_int();
}

std::vector<std::string> TypesOf(pugi::xml_node note, const char* path) {
    std::vector<std::string> types;
    for (auto mark : note.select_nodes(path))
        types.push_back(mark.node().attribute("type").value());
    std::sort(types.begin(), types.end());
    return types;
}

TieBalance TiesOf(pugi::xml_node part) {
    TieBalance b;
    int64_t divisions = 1, measureStart = 0, measureLength = 0;
    for (auto measure : part.children("measure")) {
        auto attributes = measure.child("attributes");
        if (attributes.child("divisions"))
            divisions = attributes.child("divisions").text().as_int();
        if (auto time = attributes.child("time"))
            measureLength = time.child("beats").text().as_int() * 4 * divisions /
                            time.child("beat-type").text().as_int();
        int64_t cursor = 0, last = 0;
        for (auto e : measure.children()) {
            const std::string name = e.name();
            const int64_t d = e.child("duration").text().as_int();
            if (name == "backup") cursor -= d;
            if (name == "forward") cursor += d;
            if (name != "note") continue;
            const bool chord = e.child("chord");
            const int64_t onset = measureStart + (chord ? last : cursor);
            last = chord ? last : cursor;
            if (!chord) cursor += d;
            const std::vector<std::string> tied = TypesOf(e, "notations/tied");
            EXPECT_EQ(TypesOf(e, "tie"), tied) << "m" << measure.attribute("number").value();
            if (tied.empty()) continue;
            const int key = SoundingKey(e.child("pitch"));
            const int voice = e.child("voice").text().as_int();
            const std::string where = std::string("m") + measure.attribute("number").value() + " " +
                                      PitchText(e.child("pitch"));
            for (const std::string& type : tied) {
                const auto at = std::make_tuple(voice, key, type == "stop" ? onset : onset + d);
                b.Open[at] += type == "stop" ? -1 : 1;
                b.Where[at] = where;
                b.Stops += type == "stop";
            }
        }
        measureStart += measureLength;
    }
    return b;
}

// In the real scores every tie start has its stop on a note of the same key and voice starting
// where the first ends, and every stop its start, in <tie> and in <tied>: notation programs
// tie within a voice. The two notes may be named differently (F tied to Eis after a key
// change), so the sounding key is held to, not the name.
TEST(MusicXmlTest, TiesOfTheRealScoresComeInPairs) {
    namespace fs = std::filesystem;
    SHARED_MIDI_OR_SKIP(KORVEL_SHARED_MIDI);
    int scores = 0;
    for (const auto& entry : fs::directory_iterator(KORVEL_SHARED_MIDI)) {
        if (entry.path().extension() != ".mid") continue;
        for (uint8_t resolution = 0; resolution <= 2; ++resolution) {
            SCOPED_TRACE(entry.path().filename().string() + " at 1/" +
                         std::to_string(8 << resolution));
            WorkChain chain;
            const SongSession& c =
                test::RunChain(chain, entry.path().string(), test::RoundedAt(resolution));
            pugi::xml_document doc;
            ASSERT_TRUE(doc.load_string(Export(c.song, c.table, "").c_str()));
            int stops = 0;
            for (auto part : doc.child("score-partwise").children("part")) {
                const TieBalance b = TiesOf(part);
                for (const auto& [at, open] : b.Open)
                    EXPECT_EQ(open, 0)
                        << part.attribute("id").value() << " " << b.Where.at(at)
                        << (open > 0 ? ": a start without its stop" : ": a stop without its start");
                stops += b.Stops;
            }
            // The Satie has a few ties at every grid.
            if (entry.path().stem() == "jam_satie_gymnopedie_no1") {
                EXPECT_GT(stops, 0);
            }
            ++scores;
        }
    }
    EXPECT_GT(scores, 0);
}

} // namespace
} // namespace korvel
