/*
 * Reads a MIDI file into tracks of timed events and keeps the tempo that goes with them. Load
 * brings the file into memory for LoadFrom, whose ReadChunks checks each chunk's declared length
 * and hands the body to ReadHeader or to a TrackReader. The TrackReader runs an EventDecoder over
 * the body twice, once to count and once to store, turning deltas into absolute ticks and pairing
 * notes as it goes. Tempo events write straight through to the file object, so a header has to
 * come before the tracks for its division to enter the tick length.
 */
#include "midi/MidiFile.h"

#include "midi/ByteCursor.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace korvel {

namespace {

// Real MIDI files are far below this; it bounds what a hostile file can make us allocate.
constexpr int64_t kMaxFileBytes = 64LL * 1024 * 1024;
constexpr int32_t kMaxTicks = std::numeric_limits<int32_t>::max();

std::string SystemReason(const char* what) {
    return std::string(what) + " (" + std::strerror(errno) + ")";
}

std::vector<uint8_t> ReadWholeFile(const std::string& name) {
    // Not blocking: a FIFO with no writer would hold open() forever before fstat could refuse it.
    int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw MidiReadError(name, SystemReason("cannot open the file"));
    // Closes the descriptor on every way out below, throws included. The error text is built
    // before unwinding runs this, so close() cannot change the errno it reports.
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw MidiReadError(name, SystemReason("cannot read the file"));
    // The limit and the buffer below rely on st_size, which is the length of the content for a
    // regular file but not for a pipe or a device.
    if (!S_ISREG(st.st_mode)) throw MidiReadError(name, "not a regular file");
    if (st.st_size > kMaxFileBytes)
        throw MidiReadError(name, "file is too large (" + std::to_string(st.st_size) +
                                      " bytes; at most " + std::to_string(kMaxFileBytes) +
                                      " are read)");
    std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw MidiReadError(name, SystemReason("cannot read the file"));
        if (got == 0) break; // the file shrank while we read it
        done += static_cast<size_t>(got);
    }
    // Drops the zero-filled tail when the loop stopped early.
    bytes.resize(done);
    return bytes;
}

bool EndsNote(const TMidiEvent& e) {
    uint8_t kind = e.status & 0xF0;
    return kind == 0x80 || (kind == 0x90 && e.data2 == 0);
}

} // namespace

// One event as the chunk holds it, before its track takes it.
struct RawEvent {
    TMidiEvent event;
    uint32_t delta = 0;
    std::span<const uint8_t> payload; // meta and sysex: its length and bytes, as in the file
};

// The events of a track chunk one by one. Anything cut off by the end of the chunk ends the
// track there.
class EventDecoder {
  public:
    explicit EventDecoder(ByteCursor body) : in_(body) {}

    std::optional<RawEvent> Next() {
        if (in_.Left() < 2) return std::nullopt;
        RawEvent raw;
        auto delta = in_.VarLen();
        if (!delta) return std::nullopt;
        raw.delta = *delta;
        auto next = in_.Peek();
        if (!next) return std::nullopt;
        // A byte with its top bit clear is already data, and the last status stays in force. After
        // 00 90 3C 40, the bytes 00 3C 00 decode as another 0x90 with key 60 and velocity 0; the
        // 3C is only peeked at, so ReadBody still gets it.
        if (*next & 0x80) {
            runningStatus_ = *next;
            in_.Skip(1);
        }
        raw.event.status = runningStatus_;
        if (!ReadBody(raw)) return std::nullopt;
        return raw;
    }

  private:
    bool ReadBody(RawEvent& raw) {
        TMidiEvent& e = raw.event;
        if (e.status == 0xFF) {
            auto type = in_.Byte();
            if (!type) return false;
            e.data1 = *type;
            return ReadPayload(raw);
        }
        if (e.status == 0xF0 || e.status == 0xF7) return ReadPayload(raw);
        if ((e.status >= 0x80 && e.status <= 0xBF) || (e.status >= 0xE0 && e.status <= 0xEF)) {
            auto d1 = in_.Byte();
            auto d2 = in_.Byte();
            if (!d1 || !d2) return false;
            e.data1 = *d1;
            e.data2 = *d2;
        } else if (e.status >= 0xC0 && e.status <= 0xDF) {
            auto d1 = in_.Byte();
            if (!d1) return false;
            e.data1 = *d1;
        }
        return true;
    }

    bool ReadPayload(RawEvent& raw) {
        // Taken before the length is read, so the span covers the length bytes too: a length of 3
        // gives 4 bytes. TMidiTrack::Payload decodes that length again later.
        const uint8_t* start = in_.Here();
        auto length = in_.VarLen();
        if (!length || !in_.Bytes(*length)) return false;
        raw.payload = {start, in_.Here()};
        return true;
    }

    ByteCursor in_;
    uint8_t runningStatus_ = 0;
};

// Parses one track chunk into its track.
class TrackReader {
  public:
    TrackReader(TMidiFile& file, TMidiTrack& track, ByteCursor body)
        : file_(file), track_(track), body_(body) {
        // Event index 0 is valid, so -1 has to mark a key with no note-on yet.
        lastNoteOn_.fill(-1);
    }

    void Read() {
        Reserve();
        EventDecoder events(body_);
        while (auto raw = events.Next())
            if (!Add(*raw)) break;
    }

  private:
    // The chunk is counted first so that the track's tables are allocated once: growing them
    // by doubling would hold a large track twice for a moment.
    void Reserve() {
        size_t events = 0, bytes = 0;
        // Counts on a copy of the cursor, so Read can start over at the first event. The result is
        // an upper bound, since Add can end the track early.
        EventDecoder count(body_);
        for (std::optional<RawEvent> raw; (raw = count.Next()); ++events)
            bytes += raw->payload.size();
        track_.events_.reserve(events);
        track_.payloads_.reserve(bytes);
    }

    bool Add(const RawEvent& raw) {
        // Compares with the room left, as a sum could overflow. At running time 2147483000 a delta
        // of 647 still fits, while 648 ends the track before anything of the event is stored.
        if (raw.delta > uint32_t(kMaxTicks - track_.runningTime_)) return false;
        TMidiEvent e = raw.event;
        if (HasPayload(e)) KeepPayload(e, raw.payload);
        track_.runningTime_ += static_cast<int32_t>(raw.delta);
        e.time = track_.runningTime_;
        e.len = 0;
        int index = static_cast<int>(track_.events_.size());
        // Must come before the slot is updated: a note-on with velocity 0 also ends a note, and
        // would otherwise find its own index, which is not in events_ yet.
        if (EndsNote(e)) CloseNote(e);
        if ((e.status & 0xF0) == 0x90) lastNoteOn_[Slot(e.status, e.data1)] = index;
        track_.events_.push_back(e);
        return true;
    }

    void KeepPayload(TMidiEvent& e, std::span<const uint8_t> payload) {
        std::vector<uint8_t>& kept = track_.payloads_;
        e.payload = static_cast<uint32_t>(kept.size());
        kept.insert(kept.end(), payload.begin(), payload.end());
        if (e.status != 0xFF) return;
        // This view points into payloads_ and must be used before the next insert can move the
        // bytes; the two strings take copies. If a type is repeated in a track, the later text
        // wins.
        const std::string_view text = track_.Payload(e);
        if (e.data1 == 3) track_.name_ = text;
        if (e.data1 == 4) track_.instrument_ = text;
        if (e.data1 == 0x51) file_.TakeTempo(text);
    }

    // The newest earlier event with a note-on status of this channel and key is closed,
    // whatever its velocity and whether it was closed before.
    void CloseNote(TMidiEvent& off) {
        int found = lastNoteOn_[Slot(off.status, off.data1)];
        if (found < 0) return;
        TMidiEvent& on = track_.events_[static_cast<size_t>(found)];
        on.len = track_.runningTime_ - on.time;
        off.len = -1;
    }

    static size_t Slot(uint8_t status, uint8_t key) {
        // Each channel has 256 slots, not 128, because the key is a raw data byte that may be
        // above 127. Status 0x91 with key 60 gives 316.
        return static_cast<size_t>(status & 0x0F) * 256 + key;
    }

    TMidiFile& file_;
    TMidiTrack& track_;
    ByteCursor body_;
    std::array<int, 16 * 256> lastNoteOn_{};
};

std::string_view TMidiTrack::Payload(const TMidiEvent& e) const {
    // Channel events keep payload at 0, which is also the offset of the first kept payload, so the
    // event kind has to be tested first.
    if (!HasPayload(e) || e.payload >= payloads_.size()) return {};
    ByteCursor in(payloads_.data() + e.payload, payloads_.size() - e.payload);
    auto length = in.VarLen();
    auto bytes = length ? in.Bytes(*length) : std::nullopt;
    if (!bytes) return {};
    return {reinterpret_cast<const char*>(bytes->data()), bytes->size()};
}

int32_t TMidiTrack::DeltaAt(int index) const {
    const PMidiEvent e = EventAt(index);
    if (!e) return 0;
    const PMidiEvent before = EventAt(index - 1);
    return before ? e->time - before->time : e->time;
}

int TMidiFile::Load() {
    // Cleared before reading, so a file that cannot be opened leaves no tracks of an earlier one
    // behind.
    tracks_.clear();
    numberOfTracks_ = 0;
    return LoadFrom(ReadWholeFile(filename_));
}

int TMidiFile::LoadFrom(std::span<const uint8_t> bytes) {
    tracks_.clear();
    numberOfTracks_ = 0;
    try {
        ReadChunks(bytes);
    } catch (const MidiReadError&) {
        // The header may have declared another number. Callers loop up to this count, so it has to
        // match tracks_ before the error leaves.
        numberOfTracks_ = static_cast<int>(tracks_.size());
        throw;
    }
    numberOfTracks_ = static_cast<int>(tracks_.size());
    if (tracks_.empty()) throw MidiReadError(filename_, "no track chunk");
    if (ticksPerQuarter_ == 0) throw MidiReadError(filename_, "unsupported time division 0");
    return numberOfTracks_;
}

void TMidiFile::ReadChunks(std::span<const uint8_t> bytes) {
    ByteCursor file(bytes.data(), bytes.size());
    for (int chunk = 1; file.Left() > 0; ++chunk) {
        if (file.Left() < 8)
            throw MidiReadError(filename_,
                                "file ends inside the header of chunk " + std::to_string(chunk));
        const uint8_t* header = file.Here();
        file.Skip(8);
        uint32_t length = static_cast<uint32_t>(header[4]) << 24 |
                          static_cast<uint32_t>(header[5]) << 16 |
                          static_cast<uint32_t>(header[6]) << 8 | header[7];
        if (length > file.Left())
            throw MidiReadError(filename_, "file ends inside the body of chunk " +
                                               std::to_string(chunk) + " (" +
                                               std::to_string(length) + " bytes declared, " +
                                               std::to_string(file.Left()) + " left)");
        ByteCursor body(file.Here(), length);
        // Steps over the body before it is parsed, so the next chunk is found by the declared
        // length however far a parser gets, and chunks of other types are skipped.
        file.Skip(length);
        if (std::memcmp(header, "MThd", 4) == 0) {
            ReadHeader(body.Here(), length);
        } else if (std::memcmp(header, "MTrk", 4) == 0) {
            tracks_.emplace_back();
            TrackReader(*this, tracks_.back(), body).Read();
        }
    }
}

void TMidiFile::ReadHeader(const uint8_t* body, uint32_t length) {
    // A short header reads its missing bytes as 0.
    auto at = [&](uint32_t i) -> uint32_t { return i < length ? body[i] : 0; };
    uint32_t format = at(1);
    if (format <= 2) fileFormat_ = static_cast<TFileFormat>(format);
    numberOfTracks_ = static_cast<int>(at(2) << 8 | at(3));
    ticksPerQuarter_ = static_cast<int32_t>(at(4) << 8 | at(5));
}

void TMidiFile::TakeTempo(std::string_view tempo) {
    const uint32_t perQuarter = MicrosecondsPerQuarter(tempo);
    if (perQuarter == 0) return; // no tempo can be taken from it
    // 500000 gives 120, and with 480 ticks a quarter about 1041.67 microseconds a tick. The tick
    // length comes from the tempo itself because bpm_ loses the fraction: 700000 gives 85, not
    // 85.71.
    bpm_ = static_cast<int32_t>(60000000u / perQuarter);
    if (ticksPerQuarter_ > 0) microsecondsPerTick_ = double(perQuarter) / ticksPerQuarter_;
}

const TMidiTrack& TMidiFile::TrackAt(int index) const {
    if (index < 0 || index >= static_cast<int>(tracks_.size()))
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    return tracks_[static_cast<size_t>(index)];
}

void TMidiFile::SetBpm(int32_t value) {
    if (value == bpm_) return;
    // A value that names no tempo (0, negative, or above one beat per microsecond) is ignored.
    if (value <= 0 || value > 60000000) return;
    // Goes through whole microseconds, so bpm_ can differ from the value asked for: 11000 gives
    // 5454 microseconds, which turns back into 11001.
    int32_t perQuarter = 60000000 / value;
    bpm_ = 60000000 / perQuarter;
    if (ticksPerQuarter_ > 0) microsecondsPerTick_ = double(perQuarter) / ticksPerQuarter_;
}

} // namespace korvel
