// Short audio files for the playback tests: MIDI through SmfBuilder, PCM WAV written here,
// MP3 made from a WAV by lame when the system has it.
#pragma once

#include "support/SmfBuilder.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace korvel::test {

// A path in the temporary folder that no other test process uses.
inline std::string TempName(const std::string& leaf) {
    static std::atomic<int> counter{0};
    return (std::filesystem::temp_directory_path() / ("korvel-play-" + std::to_string(::getpid()) +
                                                      "-" + std::to_string(counter++) + "-" + leaf))
        .string();
}

// One note per quarter, `quarters` of them, at the given tempo (120 a minute by default).
inline Bytes MidiQuarters(int quarters, uint32_t microsecondsPerQuarter = 500000) {
    Track t;
    t.Tempo(0, microsecondsPerQuarter);
    for (int q = 0; q < quarters; ++q) t.Note(q * 480, 480, 60 + q % 12);
    return Smf(480, {t});
}

inline void Put(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// A 16-bit PCM file of that many milliseconds: a 440 Hz tone throughout, or silence with a
// 50 ms burst of it at each of the times beeps gives.
inline Bytes Wav(int milliseconds, int rate = 8000, int channels = 1,
                 const std::vector<int>& beeps = {}) {
    const uint32_t frames = uint32_t(int64_t{rate} * milliseconds / 1000);
    const uint32_t data = frames * 2 * uint32_t(channels);
    Bytes out;
    auto text = [&](const char* s) { out.insert(out.end(), s, s + 4); };
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    text("RIFF");
    u32(36 + data);
    text("WAVE");
    text("fmt ");
    u32(16);
    u16(1);
    u16(uint16_t(channels));
    u32(uint32_t(rate));
    u32(uint32_t(rate * channels) * 2);
    u16(uint16_t(2 * channels));
    u16(16);
    text("data");
    u32(data);
    auto sounding = [&](uint32_t i) {
        if (beeps.empty()) return true;
        for (int at : beeps) {
            const int64_t from = int64_t{at} * rate / 1000;
            if (i >= from && i < from + rate / 20) return true;
        }
        return false;
    };
    for (uint32_t i = 0; i < frames; ++i) {
        const double tone = sounding(i) ? 6000 * std::sin(2 * M_PI * 440.0 * i / rate) : 0;
        for (int c = 0; c < channels; ++c) u16(uint16_t(int16_t(tone)));
    }
    return out;
}

// An MP3 made from a WAV by lame, or nothing when lame is not installed.
inline std::optional<std::string> Mp3Of(const std::string& wav, int kbps = 32) {
    if (std::system("command -v lame >/dev/null 2>&1") != 0) return std::nullopt;
    const std::string mp3 = TempName("tone.mp3");
    const std::string command =
        "lame --quiet -b " + std::to_string(kbps) + " '" + wav + "' '" + mp3 + "'";
    if (std::system(command.c_str()) != 0) return std::nullopt;
    return mp3;
}

// Waits for a real-time event, polling; the limit is far above what a loaded machine needs.
template <class Done>
bool WaitFor(Done done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace korvel::test
