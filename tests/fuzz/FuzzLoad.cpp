// libFuzzer target: arbitrary bytes as a MIDI file, read, loaded, rounded, analysed and drawn.
//
// A file that cannot be read must end in MidiReadError and nothing else; a file that loads
// must give a table the later passes can trust.
#include "analysis/RoundStartXREvent.h"
#include "midi/MidiFile.h"
#include "rounding/RoundRows.h"
#include "song/OpenMIDIFile.h"
#include "song/TrackChoice.h"
#include "staff/PrintStaff.h"
#include "util/Progress.h"

#include <cstdint>
#include <vector>

namespace {

void Check(bool holds) {
    if (!holds) __builtin_trap();
}

void CheckRows(const korvel::Song& song) {
    Check(song.LoadedRowCount >= 1 &&
          static_cast<size_t>(song.LoadedRowCount) <= song.LoadedEvents.size());
    int32_t previousStart = 0;
    for (int32_t u = 1; u < song.LoadedRowCount; ++u) {
        const korvel::EventRow& row = song.LoadedEvents[static_cast<size_t>(u)];
        Check(row.Start >= previousStart);
        previousStart = row.Start;
        if (!row.IsNote()) continue;
        Check(row.Track >= 1 && row.Track <= song.ListedCount);
        Check(row.Duration > 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    korvel::TMidiFile reader;
    korvel::Song song;
    korvel::SongViews views;
    korvel::NoProgress progress;
    try {
        korvel::OpenMIDIFile(reader, song, views, "fuzz.mid", {data, size}, progress);
    } catch (const korvel::MidiReadError&) {
        return 0;
    }
    if (song.EmptySong) return 0;
    CheckRows(song);
    // Every track chosen, at every resolution: the whole chain after loading.
    korvel::ConfirmTrackChoice(song, std::vector<bool>(views.TrackItems.size(), true));
    korvel::RoundedTable table;
    korvel::RoundingViews grid;
    for (uint8_t resolution = 0; resolution < 3; ++resolution) {
        song.ResolutionIndex = resolution;
        try {
            korvel::RoundStartXREvent(song, table, grid, korvel::AnalysisOptions{}, progress);
            korvel::StaffBook book;
            korvel::PrintStaff(song, table, korvel::StaffOptions{}, reader.TrackAt(0).Name(), book,
                               progress);
        } catch (const korvel::SongTooLarge&) {
        }
    }
    return 0;
}
