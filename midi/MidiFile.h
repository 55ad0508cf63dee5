// The Standard MIDI File reader: tracks of events with absolute times and
// note-on events paired with their note-offs.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace korvel {

// A file of 60 MB can hold 15 million events, so one is 16 bytes: its payload lives in its
// track (TMidiTrack::Payload) and its delta time is the distance to the event before it
// (TMidiTrack::DeltaAt).
struct TMidiEvent {
    uint8_t status = 0;   // status byte in force: 0x80..0xEF channel, 0xF0/0xF7 sysex, 0xFF meta
    uint8_t data1 = 0;    // first data byte; meta type for meta events
    uint8_t data2 = 0;    // second data byte (velocity for notes)
    int32_t time = 0;     // absolute time in ticks
    int32_t len = 0;      // note-on: ticks to its note-off; closing note-off: -1
    uint32_t payload = 0; // meta and sysex: where the payload is kept in the track
};

using PMidiEvent = const TMidiEvent*;

inline bool HasPayload(const TMidiEvent& e) {
    return e.status == 0xFF || e.status == 0xF0 || e.status == 0xF7;
}

// Byte i of a meta payload; a payload shorter than its rule reads 0 for the missing bytes.
inline uint8_t PayloadByte(std::string_view payload, size_t i) {
    return i < payload.size() ? static_cast<uint8_t>(payload[i]) : 0;
}

// A note-on that loading turns into a note: one with its note-off and a key below 128.
inline bool IsLoadedNote(const TMidiEvent& e) {
    return (e.status & 0xF0) == 0x90 && e.len > 0 && e.data1 < 128;
}

// The channel 1..16 of a channel status byte.
inline int ChannelOf(uint8_t status) {
    return (status & 0x0F) + 1;
}

// The microseconds per quarter of a tempo event's payload: bytes 0..2, big-endian.
inline uint32_t MicrosecondsPerQuarter(std::string_view tempo) {
    return uint32_t{PayloadByte(tempo, 0)} << 16 | uint32_t{PayloadByte(tempo, 1)} << 8 |
           PayloadByte(tempo, 2);
}
using TOnMidiEvent = std::function<void(PMidiEvent event)>;

class TMidiTrack {
  public:
    int Count() const { return static_cast<int>(events_.size()); }
    // The event at a 0-based index, or nullptr outside 0..Count-1.
    PMidiEvent EventAt(int index) const {
        if (index < 0 || index >= Count()) return nullptr;
        return &events_[static_cast<size_t>(index)];
    }
    // The payload of a meta or sysex event of this track, byte for byte; empty for others.
    std::string_view Payload(const TMidiEvent& e) const;
    // The delta time of the event at index as read: its distance to the event before.
    int32_t DeltaAt(int index) const;
    const std::string& Name() const { return name_; }
    const std::string& Instrument() const { return instrument_; }
    int32_t RunningTime() const { return runningTime_; }

  private:
    friend class TrackReader;
    std::vector<TMidiEvent> events_;
    // Each payload as the file holds it: its length as a variable-length quantity, then its
    // bytes; TMidiEvent::payload is where that length starts.
    std::vector<uint8_t> payloads_;
    std::string name_;
    std::string instrument_;
    int32_t runningTime_ = 0;
};

enum class TFileFormat { single = 0, multi_synch = 1, multi_asynch = 2 };

// Raised when a file cannot be read; what() names the file and the fault.
class MidiReadError : public std::runtime_error {
  public:
    MidiReadError(const std::string& file, const std::string& reason)
        : std::runtime_error(file + ": " + reason), file_(file), reason_(reason) {}
    const std::string& File() const { return file_; }
    const std::string& Reason() const { return reason_; }

  private:
    std::string file_;
    std::string reason_;
};

class TMidiFile {
  public:
    const std::string& Filename() const { return filename_; }
    void SetFilename(const std::string& name) { filename_ = name; }

    // Reads the whole file named by Filename; returns the number of tracks.
    // Throws MidiReadError; the tracks read before the fault stay.
    int Load();
    // The same for a file's bytes already in memory; Filename only names it in errors.
    int LoadFrom(std::span<const uint8_t> bytes);

    // Throws std::out_of_range for an index outside 0..NumberOfTracks-1.
    const TMidiTrack& TrackAt(int index) const;
    int NumberOfTracks() const { return numberOfTracks_; }
    int32_t TicksPerQuarter() const { return ticksPerQuarter_; }
    TFileFormat FileFormat() const { return fileFormat_; }
    int32_t Bpm() const { return bpm_; }
    void SetBpm(int32_t value);
    double MicrosecondsPerTick() const { return microsecondsPerTick_; }
    // The tempo stays that of the last tempo event read, also across files without one.
    void KeepTempoOf(const TMidiFile& previous) {
        bpm_ = previous.bpm_;
        microsecondsPerTick_ = previous.microsecondsPerTick_;
    }

    // Real-time playback hooks; nothing in the program assigns them.
    TOnMidiEvent OnMidiEvent;
    std::function<void()> OnUpdateEvent;

  private:
    friend class TrackReader;
    void ReadChunks(std::span<const uint8_t> bytes);
    void ReadHeader(const uint8_t* body, uint32_t length);
    void TakeTempo(std::string_view tempo);

    std::string filename_;
    std::vector<TMidiTrack> tracks_;
    int numberOfTracks_ = 0;
    int32_t ticksPerQuarter_ = 0;
    TFileFormat fileFormat_ = TFileFormat::single;
    int32_t bpm_ = 0;
    double microsecondsPerTick_ = 0.0;
};

} // namespace korvel
