#include "playback/AudioLength.h"

#include "midi/MidiFile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

namespace korvel {

namespace {

std::string LowerExtension(const std::string& file) {
    const size_t dot = file.find_last_of('.');
    const size_t slash = file.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = file.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

uint32_t LittleEndian32(const unsigned char* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

struct TempoChange {
    int32_t tick;
    uint32_t microsecondsPerQuarter;
};

} // namespace

AudioKind DetectAudioKind(const std::string& file) {
    std::array<unsigned char, 12> magic{};
    std::ifstream in(file, std::ios::binary);
    in.read(reinterpret_cast<char*>(magic.data()), magic.size());
    const auto got = in.gcount();
    if (got >= 4 && std::memcmp(magic.data(), "MThd", 4) == 0) return AudioKind::Midi;
    if (got >= 12 && std::memcmp(magic.data(), "RIFF", 4) == 0 &&
        std::memcmp(magic.data() + 8, "WAVE", 4) == 0)
        return AudioKind::Wav;
    if (got >= 3 && std::memcmp(magic.data(), "ID3", 3) == 0) return AudioKind::Mp3;
    if (got >= 2 && magic[0] == 0xFF && (magic[1] & 0xE0) == 0xE0) return AudioKind::Mp3;
    const std::string ext = LowerExtension(file);
    if (ext == "mid" || ext == "midi") return AudioKind::Midi;
    if (ext == "wav") return AudioKind::Wav;
    if (ext == "mp3") return AudioKind::Mp3;
    return AudioKind::Unknown;
}

int64_t MidiLengthMs(const std::string& file) {
    TMidiFile midi;
    midi.SetFilename(file);
    midi.Load();
    std::vector<TempoChange> tempos;
    int32_t lastTick = 0;
    for (int t = 0; t < midi.NumberOfTracks(); ++t) {
        const TMidiTrack& track = midi.TrackAt(t);
        for (int i = 0; i < track.Count(); ++i) {
            const TMidiEvent& e = *track.EventAt(i);
            lastTick = std::max(lastTick, e.time);
            if (e.status == 0xFF && e.data1 == 0x51)
                tempos.push_back({e.time, MicrosecondsPerQuarter(e)});
        }
    }
    const int32_t division = midi.TicksPerQuarter();
    if (division & 0x8000) {
        // SMPTE time: frames per second (as a negative byte) times ticks per frame.
        const int frames = 256 - (division >> 8);
        const double fps = frames == 29 ? 29.97 : frames;
        const int perFrame = division & 0xFF;
        if (perFrame == 0 || fps <= 0) return 0;
        return std::llround(lastTick * 1000.0 / (fps * perFrame));
    }
    if (division <= 0) return 0;
    // Tracks of a file may carry tempo events; they all share one tempo map.
    std::stable_sort(tempos.begin(), tempos.end(),
                     [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
    double microseconds = 0;
    int32_t from = 0;
    uint32_t tempo = 500000; // 120 beats per minute until the first tempo event
    for (const TempoChange& change : tempos) {
        if (change.tick > lastTick) break;
        microseconds += double(change.tick - from) * tempo / division;
        from = change.tick;
        tempo = change.microsecondsPerQuarter;
    }
    microseconds += double(lastTick - from) * tempo / division;
    return std::llround(microseconds / 1000.0);
}

int64_t WavLengthMs(const std::string& file) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in) return -1;
    const int64_t size = in.tellg();
    in.seekg(0);
    unsigned char head[12];
    if (!in.read(reinterpret_cast<char*>(head), 12) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0)
        return -1;
    int64_t at = 12;
    uint32_t bytesPerSecond = 0;
    // A bounded walk over the chunks: a broken header ends it, it cannot loop.
    for (int chunk = 0; chunk < 1000 && at + 8 <= size; ++chunk) {
        unsigned char header[8];
        in.seekg(at);
        if (!in.read(reinterpret_cast<char*>(header), 8)) return -1;
        const int64_t length = LittleEndian32(header + 4);
        if (std::memcmp(header, "fmt ", 4) == 0 && length >= 16) {
            unsigned char format[16];
            if (!in.read(reinterpret_cast<char*>(format), 16)) return -1;
            bytesPerSecond = LittleEndian32(format + 8);
        } else if (std::memcmp(header, "data", 4) == 0) {
            if (bytesPerSecond == 0) return -1;
            // Streams written before their end is known leave the size open.
            const int64_t data = std::min(length, size - at - 8);
            return data * 1000 / bytesPerSecond;
        }
        at += 8 + length + (length & 1);
    }
    return -1;
}

} // namespace korvel
