// A MIDI file as it plays: the channel messages of every track in one time-ordered list,
// each placed at its output frame by the file's tempo map. Built from Korvel's own reading of
// the file, so that whatever the reader takes (unknown chunks skipped, a track without End of
// Track) plays as it is drawn.
#pragma once

#include "midi/MidiFile.h"
#include "midi/TempoMap.h"

#include <cstdint>
#include <string>
#include <vector>

namespace korvel {

struct SequenceEvent {
    int64_t frame;  // the output frame it sounds at
    uint8_t status; // a channel message's status byte, or 0xF0 for a system exclusive one
    uint8_t data1 = 0;
    uint8_t data2 = 0;
    uint32_t sysex = 0; // for 0xF0: its index in MidiSequence::Sysex
};

struct MidiSequence {
    int Rate = 0;
    std::vector<SequenceEvent> Events; // in time order; the tracks' own order at one time
    std::vector<std::string> Sysex;    // payloads without their F0 and F7 bytes
    int32_t LastTick = 0;              // of the file's last event of any kind
    double LengthMicroseconds = 0;     // the tempo map to that event
    int64_t LengthFrames = 0;
};

// System exclusive messages the player sends the synthesizer. A file can hold 15 million at
// one tick: sent, they would hold the notes back for minutes, and kept, take a copy each. Real
// files send a reset and some dozens of settings at a time, a few hundred in all.
struct SysexLimits {
    int64_t MaxPerBlock = 128;  // in each block of the audio output (23 ms), and one reset
    int64_t MaxPlayed = 10'000; // of the whole song, the first in time
};

// Messages with a data byte above 127 are what no synthesizer takes and are left out, as are
// meta events (the tempo is in the frames) and system messages other than exclusive ones.
// System exclusive messages are kept as far as the limits allow: a message that repeats the
// one before it in its track at the same tick is left out; of the others, each block of the
// audio output, counted from the song's start, keeps its first MaxPerBlock and, past them, its
// last reset (GM, GS or XG); the song keeps the first MaxPlayed of those. A message longer
// than 512 bytes is a sample dump or the like, which no synthesizer here takes.
MidiSequence BuildSequence(const TMidiFile& file, int rate, const SysexLimits& limits = {});

} // namespace korvel
