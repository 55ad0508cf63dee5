// The songs the benchmarks measure: the largest real file and synthetic ones.
#include "Songs.h"

#include "midi/MidiFile.h"
#include "support/SmfBuilder.h"

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <system_error>

namespace korvel::bench {

namespace fs = std::filesystem;

namespace {

using korvel::test::Smf;
using korvel::test::TempFile;
using korvel::test::Track;

// Track 0 of both synthetic songs: 4/4 and 120 bpm at tick 0.
Track ConductorTrack() {
    return Track().TimeSignature(0, 4, 2).Tempo(0, 500000);
}

// Overlapping notes, never two of one key at once: the reader pairs a note-off with the
// newest note-on of its key, and a same-key overlap would lose a note.
Track BusyTrack(uint32_t seed, int channel, int notes) {
    uint32_t state = seed;
    auto next = [&](uint32_t range) {
        state = state * 1664525u + 1013904223u;
        return static_cast<int32_t>((state >> 8) % range);
    };
    std::array<int32_t, 128> busyUntil{};
    Track track;
    int32_t tick = 0;
    for (int i = 0; i < notes; ++i) {
        tick += 60 + next(420);
        int32_t length = 100 + next(1901);
        int key = 36 + next(48);
        while (busyUntil[key] > tick) key = 36 + (key - 36 + 1) % 48;
        busyUntil[key] = tick + length;
        track.Note(tick, length, key, channel, 96);
    }
    return track;
}

} // namespace

const std::string& SyntheticPath(int notes) {
    static std::map<int, std::unique_ptr<TempFile>> songs;
    auto& song = songs[notes];
    if (!song)
        song = std::make_unique<TempFile>(Smf(480, {ConductorTrack(), BusyTrack(1, 1, notes / 2),
                                                    BusyTrack(2, 2, notes - notes / 2)}));
    return song->Path();
}

const std::string& SparsePath() {
    static const TempFile song(
        Smf(480, {ConductorTrack(), Track().Note(0, 480, 60).Note(10000000, 480, 64)}));
    return song.Path();
}

// The largest .mid in the shared folder, or "" when there is none.
namespace {

std::string LargestSharedFile() {
    std::string best;
    uintmax_t bestSize = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(KORVEL_SHARED_MIDI, error)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".mid") continue;
        uintmax_t size = entry.file_size(error);
        if (!error && size > bestSize) {
            best = entry.path().string();
            bestSize = size;
        }
    }
    return best;
}

} // namespace

const std::string& LargestPath() {
    static const std::string path = LargestSharedFile();
    return path;
}

// Events of all tracks as the reader sees them; 0 when the file cannot be read.
double EventsIn(const std::string& path) {
    korvel::TMidiFile file;
    file.SetFilename(path);
    try {
        file.Load();
    } catch (const korvel::MidiReadError&) {
        return 0;
    }
    double events = 0;
    for (int t = 0; t < file.NumberOfTracks(); ++t) events += file.TrackAt(t).Count();
    return events;
}

} // namespace korvel::bench
