// What kind of audio a file holds and how long a MIDI file plays, read from the file itself.
#pragma once

#include <cstdint>
#include <string>

namespace korvel {

enum class AudioKind { Unknown, Midi, Wav, Mp3 };

// By the first bytes, then by the name's extension.
AudioKind DetectAudioKind(const std::string& file);

// The playing time of a Standard MIDI File up to its last event, every tempo change counted
// (the tempo map the player plays by). Throws MidiReadError.
int64_t MidiLengthMs(const std::string& file);

} // namespace korvel
