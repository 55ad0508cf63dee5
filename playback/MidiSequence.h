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

// Messages with a data byte above 127 are what no synthesizer takes and are left out, as are
// meta events (the tempo is in the frames) and system messages other than exclusive ones.
MidiSequence BuildSequence(const TMidiFile& file, int rate);

} // namespace korvel
