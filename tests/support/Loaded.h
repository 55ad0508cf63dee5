// Loading a test file the way the main window does.
#pragma once

#include "song/OpenMIDIFile.h"
#include "support/SmfBuilder.h"

#include <ostream>
#include <vector>

namespace korvel {
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// EventRow. Legato is cast so that it prints as a number.
inline void PrintTo(const EventRow& r, std::ostream* os) {
    *os << "{" << r.Kind << ", " << r.Track << ", " << r.Start << ", " << r.Duration << ", "
        << r.Value << ", " << r.Type << ", " << int(r.Legato) << "}";
}
} // namespace korvel

namespace korvel::test {

struct Loaded {
    TMidiFile reader;
    Song song;
    SongViews views;

    std::vector<EventRow> Rows() const {
        // Skips row 0 and stops before LoadedRowCount: a count of 5 gives rows 1 to 4. The count
        // must be at least 1, or the range would run backwards.
        return {song.LoadedEvents.begin() + 1, song.LoadedEvents.begin() + song.LoadedRowCount};
    }
    std::vector<EventRow> Rows(RowType type) const {
        std::vector<EventRow> out;
        for (const EventRow& r : Rows())
            if (r.Is(type)) out.push_back(r);
        return out;
    }
    std::vector<EventRow> Notes() const {
        std::vector<EventRow> out;
        for (const EventRow& r : Rows())
            if (r.IsNote()) out.push_back(r);
        return out;
    }
};

inline void LoadInto(Loaded& l, const Bytes& bytes) {
    NoProgress progress;
    // The bytes are what gets loaded, and "test.mid" serves just as the name.
    OpenMIDIFile(l.reader, l.song, l.views, "test.mid", bytes, progress);
}

inline Loaded Load(const Bytes& bytes) {
    Loaded l;
    LoadInto(l, bytes);
    return l;
}

} // namespace korvel::test
