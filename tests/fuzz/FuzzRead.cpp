// libFuzzer target: the MIDI reader alone, fast, for the file format's corners.
#include "midi/MidiFile.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    korvel::TMidiFile reader;
    reader.SetFilename("fuzz.mid");
    try {
        reader.LoadFrom({data, size});
    } catch (const korvel::MidiReadError&) {
        return 0;
    }
    // Every track read can be walked to its end; a length is ticks, or -1 on a closing note-off.
    for (int t = 0; t < reader.NumberOfTracks(); ++t) {
        const korvel::TMidiTrack& track = reader.TrackAt(t);
        for (int i = 0; i < track.Count(); ++i)
            if (track.EventAt(i)->len < -1) __builtin_trap();
    }
    return 0;
}
