// Every event of the real files, checked against the listing that Debian's midicsv made of
// the same files.
#include "midi/MidiFile.h"
#include "support/SharedMidi.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace korvel {
namespace {

namespace fs = std::filesystem;

// An event cut down to its time and a line of words, so that a read event and a listing line
// become the same type. The default comparison checks both fields, and vectors of these compare in
// order.
struct Listed {
    int32_t time;
    std::string what;
    bool operator==(const Listed&) const = default;
};

// GoogleTest finds this by argument lookup and prints times and words when a comparison fails,
// instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Listed& l) {
    return os << l.time << " " << l.what;
}

// Cuts at every comma, quoted or not, and strips leading blanks: "1, 0, Tempo, 500000" gives four
// fields. A text with a comma in it falls into several fields, which does no harm because
// ListingWords looks no further than the type of text events.
std::vector<std::string> SplitFields(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, ',')) {
        size_t from = field.find_first_not_of(' ');
        fields.push_back(from == std::string::npos ? "" : field.substr(from));
    }
    return fields;
}

// Needs at least three fields, as f[2] is read unchecked. A count that runs past the end is cut
// short by the loop.
std::string Joined(const std::vector<std::string>& f, size_t from, size_t count) {
    std::string s = f[2];
    for (size_t i = from; i < from + count && i < f.size(); ++i) s += " " + f[i];
    return s;
}

// What one listing line says, in the words MidiEventWords gives an event.
std::string ListingWords(const std::vector<std::string>& f) {
    const std::string& type = f[2];
    // Text events are compared by type alone, since their content may have been split at commas.
    // The size test keeps size() - 2 from wrapping around on short names.
    if (type.size() > 2 && type.compare(type.size() - 2, 2, "_t") == 0) return type;
    // Keeps the length field and drops the data bytes, matching what MidiEventWords builds from
    // the payload size.
    if (type == "System_exclusive") return Joined(f, 3, 1);
    return Joined(f, 3, f.size() - 3);
}

std::string MidiEventWords(const TMidiTrack& track, const TMidiEvent& e) {
    auto join = [](std::string name, std::initializer_list<int> values) {
        for (int v : values) name += " " + std::to_string(v);
        return name;
    };
    int ch = ChannelOf(e.status) - 1; // midicsv counts channels from 0
    switch (e.status & 0xF0) {
    case 0x80:
        return join("Note_off_c", {ch, e.data1, e.data2});
    case 0x90:
        return join("Note_on_c", {ch, e.data1, e.data2});
    case 0xA0:
        return join("Poly_aftertouch_c", {ch, e.data1, e.data2});
    case 0xB0:
        return join("Control_c", {ch, e.data1, e.data2});
    case 0xC0:
        return join("Program_c", {ch, e.data1});
    case 0xD0:
        return join("Channel_aftertouch_c", {ch, e.data1});
    case 0xE0:
        // The low seven bits come first, so data bytes 0 and 64 give 64 << 7 = 8192.
        return join("Pitch_bend_c", {ch, e.data1 | e.data2 << 7});
    default:
        break;
    }
    const std::string_view payload = track.Payload(e);
    if (e.status == 0xF0) return join("System_exclusive", {int(payload.size())});
    auto byte = [&](size_t i) { return int(PayloadByte(payload, i)); };
    static const std::map<int, std::string> texts{
        {1, "Text_t"},  {2, "Copyright_t"}, {3, "Title_t"},    {4, "Instrument_name_t"},
        {5, "Lyric_t"}, {6, "Marker_t"},    {7, "Cue_point_t"}};
    if (auto t = texts.find(e.data1); t != texts.end()) return t->second;
    switch (e.data1) {
    case 0x21:
        return join("MIDI_port", {byte(0)});
    case 0x2F:
        return "End_track";
    case 0x51:
        // Three bytes, highest first: 7, 161 and 32 give 458752 + 41216 + 32 = 500000 microseconds
        // per quarter.
        return join("Tempo", {byte(0) << 16 | byte(1) << 8 | byte(2)});
    case 0x58:
        return join("Time_signature", {byte(0), byte(1), byte(2), byte(3)});
    case 0x59:
        // The cast to int8_t restores the sign, so byte 255 reads as -1, one flat. The quotes
        // belong to the words because SplitFields leaves them in place.
        return join("Key_signature", {int(int8_t(byte(0)))}) +
               (byte(1) ? " \"minor\"" : " \"major\"");
    default:
        return join("Meta", {e.data1});
    }
}

// The listing numbers tracks from 1 and the map from 0, to agree with TrackAt. End_track lines are
// kept because they are events of the file too.
std::map<int, std::vector<Listed>> ReadListing(const fs::path& csv) {
    std::map<int, std::vector<Listed>> tracks;
    std::ifstream in(csv);
    for (std::string line; std::getline(in, line);) {
        auto f = SplitFields(line);
        // The size test has to come first, as it guards f[2] here and the f.size() - 3 in
        // ListingWords.
        if (f.size() < 3 || f[2] == "Header" || f[2] == "Start_track" || f[2] == "End_of_file")
            continue;
        tracks[std::stoi(f[0]) - 1].push_back({std::stoi(f[1]), ListingWords(f)});
    }
    return tracks;
}

TEST(MidicsvTest, EveryEventOfTheRealFilesMatchesTheListing) {
    const fs::path folder = KORVEL_SHARED_MIDI;
    SHARED_MIDI_OR_SKIP(folder);
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".mid") continue;
        ++files;
        SCOPED_TRACE(entry.path().filename().string());
        TMidiFile midi;
        midi.SetFilename(entry.path().string());
        midi.Load();
        auto listing = ReadListing(fs::path(entry.path()).replace_extension(".csv"));
        // A listing that cannot be opened yields an empty map, so a file with tracks stops the
        // test here before its events are compared.
        ASSERT_EQ(midi.NumberOfTracks(), int(listing.size()));
        for (int t = 0; t < midi.NumberOfTracks(); ++t) {
            std::vector<Listed> read;
            const TMidiTrack& track = midi.TrackAt(t);
            for (int i = 0; i < track.Count(); ++i)
                read.push_back({track.EventAt(i)->time, MidiEventWords(track, *track.EventAt(i))});
            EXPECT_EQ(read, listing[t]) << "track " << t;
        }
    }
    // Without this, a folder holding no .mid files would pass with nothing compared.
    EXPECT_GT(files, 0);
}

} // namespace
} // namespace korvel
