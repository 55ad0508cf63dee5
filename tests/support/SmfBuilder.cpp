/*
 * Builds Standard MIDI Files in memory and puts them on disk for tests that need a path. A Track
 * gathers events by absolute tick in any order; Body() sorts them and turns the ticks into deltas,
 * Chunk() adds the id and length, and Smf() sets the header before the track chunks. TempFile
 * writes such bytes into a folder belonging to the process, which is made on first use and shared
 * by all its files.
 */
#include "support/SmfBuilder.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace korvel::test {

namespace {

// Writes seven bits to a byte, highest group first, with the top bit set on all but the last byte.
// The groups are collected from the low end and copied in reverse: 384 gives 0x83 0x00, and 0
// still gives one byte.
void PutVarLen(Bytes& out, uint32_t value) {
    Bytes groups{static_cast<uint8_t>(value & 0x7F)};
    while (value >>= 7) groups.push_back(static_cast<uint8_t>(0x80 | (value & 0x7F)));
    out.insert(out.end(), groups.rbegin(), groups.rend());
}

// Bits above the given width are dropped; 500 in two bytes is 0x01 0xF4.
void PutBigEndian(Bytes& out, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

} // namespace

// Reads exactly four characters of `id`. The length written counts the body alone, without the
// eight bytes before it.
Bytes Chunk(const char* id, const Bytes& body) {
    Bytes out(id, id + 4);
    PutBigEndian(out, static_cast<uint32_t>(body.size()), 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes Header(int format, int tracks, int ticksPerQuarter) {
    Bytes body;
    PutBigEndian(body, static_cast<uint32_t>(format), 2);
    PutBigEndian(body, static_cast<uint32_t>(tracks), 2);
    PutBigEndian(body, static_cast<uint32_t>(ticksPerQuarter), 2);
    return Chunk("MThd", body);
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Channels are given as 1 to 16 and stored as 0 to 15 in the low half of the status byte. The
// length should be at least 1: at 0 the note-off would sort ahead of its own note-on.
Track& Track::Note(int32_t tick, int32_t length, int key, int channel, int velocity) {
    uint8_t ch = static_cast<uint8_t>(channel - 1);
    events_.push_back({tick,
                       1,
                       {static_cast<uint8_t>(0x90 | ch), static_cast<uint8_t>(key),
                        static_cast<uint8_t>(velocity)}});
    events_.push_back(
        {tick + length, 0, {static_cast<uint8_t>(0x80 | ch), static_cast<uint8_t>(key), 64}});
    return *this;
}

Track& Track::Meta(int32_t tick, uint8_t type, const std::string& payload) {
    Bytes m{0xFF, type};
    PutVarLen(m, static_cast<uint32_t>(payload.size()));
    m.insert(m.end(), payload.begin(), payload.end());
    return Raw(tick, m);
}

// The denominator is passed as a power of two, so 6 and 3 make 6/8.
Track& Track::TimeSignature(int32_t tick, int numerator, int denominatorPower) {
    return Meta(tick, 0x58, std::string{char(numerator), char(denominatorPower), 24, 8});
}

// Three bytes hold the value: 500000 becomes 0x07 0xA1 0x20, and anything above 0xFFFFFF loses its
// high bits.
Track& Track::Tempo(int32_t tick, uint32_t us) {
    return Meta(tick, 0x51, std::string{char(us >> 16), char(us >> 8), char(us)});
}

Track& Track::Key(int32_t tick, int8_t sf, bool minor) {
    return Meta(tick, 0x59, std::string{char(sf), char(minor ? 1 : 0)});
}

Track& Track::Raw(int32_t tick, const Bytes& message) {
    events_.push_back({tick, 1, message});
    return *this;
}

Bytes Track::Body() const {
    std::vector<Timed> sorted = events_;
    // The sort is stable, so events of equal tick and order stay as they were added. Note-offs go
    // first so that a key struck again at the tick where it ends is not cut off at once.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Timed& a, const Timed& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    Bytes out;
    int32_t now = 0;
    for (const Timed& e : sorted) {
        // Ticks 0, 96 and 96 are written as deltas 0, 96 and 0. A negative first tick would wrap
        // to a huge unsigned value.
        PutVarLen(out, static_cast<uint32_t>(e.tick - now));
        out.insert(out.end(), e.message.begin(), e.message.end());
        now = e.tick;
    }
    out.insert(out.end(), {0x00, 0xFF, 0x2F, 0x00});
    return out;
}

Bytes Smf(int ticksPerQuarter, const std::vector<Track>& tracks) {
    // A single track makes a format 0 file, any other number format 1.
    Bytes out =
        Header(tracks.size() == 1 ? 0 : 1, static_cast<int>(tracks.size()), ticksPerQuarter);
    for (const Track& t : tracks) {
        Bytes chunk = Chunk("MTrk", t.Body());
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    return out;
}

namespace {

// Named files go into a folder of this process: tests run side by side in several processes,
// and two of them writing "song.mid" in one folder would read each other's files.
class ProcessFolder {
  public:
    ProcessFolder()
        : path_(std::filesystem::temp_directory_path() /
                ("korvel-test-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path_);
    }
    ~ProcessFolder() {
        if (::getpid() != owner_) return; // a forked child leaves its parent's files
        std::error_code ignored;
        // Passing an error code keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& Path() const { return path_; }

  private:
    pid_t owner_ = ::getpid();
    std::filesystem::path path_;
};

} // namespace

const std::filesystem::path& TestFolder() {
    // The folder is made at the first call and removed when statics are destroyed at normal exit.
    static const ProcessFolder folder;
    return folder.Path();
}

TempFile::TempFile(const Bytes& bytes, const std::string& name) {
    // Unnamed files get the next number, so several can exist at once. Two objects given the same
    // name share one file, and the first to go removes it.
    static std::atomic<int> counter{0};
    std::string leaf = name.empty() ? "korvel-test-" + std::to_string(counter++) + ".mid" : name;
    path_ = (TestFolder() / leaf).string();
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // when the constructor returns.
    std::ofstream(path_, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

TempFile::~TempFile() {
    std::remove(path_.c_str());
}

} // namespace korvel::test
