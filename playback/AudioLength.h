// What kind of audio a file holds and how long it plays, read from the file itself: for a
// player that has no decoder at hand (no audio output) and for MIDI decoders that cannot tell.
#pragma once

#include <cstdint>
#include <string>

namespace korvel {

enum class AudioKind { Unknown, Midi, Wav, Mp3 };

// By the first bytes, then by the name's extension.
AudioKind DetectAudioKind(const std::string& file);

// The playing time of a Standard MIDI File up to its last event, every tempo change counted.
// Throws MidiReadError.
int64_t MidiLengthMs(const std::string& file);

// The playing time of a PCM WAV file from its header, or -1 when the header does not tell.
int64_t WavLengthMs(const std::string& file);

} // namespace korvel
