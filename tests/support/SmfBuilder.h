// Small MIDI files made in the tests: chunks of bytes and tracks of timed events.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace korvel::test {

using Bytes = std::vector<uint8_t>;

Bytes Chunk(const char* id, const Bytes& body);
Bytes Header(int format, int tracks, int ticksPerQuarter);
Bytes Concat(std::initializer_list<Bytes> parts);

// Events placed by absolute tick; the body is written in tick order with delta times,
// note-offs before other events of the same tick, and an end-of-track meta event.
class Track {
  public:
    Track& Note(int32_t tick, int32_t length, int key, int channel = 1, int velocity = 100);
    Track& Meta(int32_t tick, uint8_t type, const std::string& payload);
    Track& Name(int32_t tick, const std::string& name) { return Meta(tick, 3, name); }
    Track& TimeSignature(int32_t tick, int numerator, int denominatorPower);
    Track& Tempo(int32_t tick, uint32_t microsecondsPerQuarter);
    Track& Key(int32_t tick, int8_t sharpsOrFlats, bool minor = false);
    Track& Raw(int32_t tick, const Bytes& message);
    Bytes Body() const;

  private:
    struct Timed {
        int32_t tick;
        int order; // 0 for note-offs, 1 for the rest
        Bytes message;
    };
    std::vector<Timed> events_;
};

Bytes Smf(int ticksPerQuarter, const std::vector<Track>& tracks);

// A file in the test's temporary folder, removed when the object goes.
// The folder of this test process's files, removed when it ends.
const std::filesystem::path& TestFolder();

class TempFile {
  public:
    explicit TempFile(const Bytes& bytes, const std::string& name = "");
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

} // namespace korvel::test
