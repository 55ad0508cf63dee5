/*
 * Tells MIDI, WAV and MP3 files apart and works out how long a MIDI file plays. Content decides
 * first, and the name's extension counts only when no signature matches. The length is the tick of
 * the latest event, turned into time by the tempo map.
 */
#include "playback/AudioLength.h"

#include "midi/MidiFile.h"
#include "playback/MidiSequence.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>

namespace korvel {

namespace {

// A dot before the last slash belongs to a folder: "a.b/song" gives an empty string, "a/Song.MID"
// gives "mid".
std::string LowerExtension(const std::string& file) {
    const size_t dot = file.find_last_of('.');
    const size_t slash = file.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = file.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

} // namespace

AudioKind DetectAudioKind(const std::string& file) {
    std::array<unsigned char, 12> magic{};
    std::ifstream in(file, std::ios::binary);
    in.read(reinterpret_cast<char*>(magic.data()), magic.size());
    // A file that cannot be opened gives 0, so each signature test fails and the name decides.
    const auto got = in.gcount();
    if (got >= 4 && std::memcmp(magic.data(), "MThd", 4) == 0) return AudioKind::Midi;
    if (got >= 12 && std::memcmp(magic.data(), "RIFF", 4) == 0 &&
        std::memcmp(magic.data() + 8, "WAVE", 4) == 0)
        return AudioKind::Wav;
    if (got >= 3 && std::memcmp(magic.data(), "ID3", 3) == 0) return AudioKind::Mp3;
    // An MPEG frame starts with eleven set bits: FF FB passes, as FB & E0 is E0.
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
    int32_t lastTick = 0;
    // Tracks sound together, so the latest event counts, not a sum.
    for (int t = 0; t < midi.NumberOfTracks(); ++t) {
        const TMidiTrack& track = midi.TrackAt(t);
        for (int i = 0; i < track.Count(); ++i)
            lastTick = std::max(lastTick, track.EventAt(i)->time);
    }
    return std::llround(TempoMap(midi).Microseconds(lastTick) / 1000);
}

} // namespace korvel
