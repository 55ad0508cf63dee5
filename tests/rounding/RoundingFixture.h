// A loaded table written out by hand, rounded as the program rounds it.
#pragma once

#include "notation/NoteValues.h"
#include "rounding/EventGrid.h"
#include "rounding/RoundRows.h"
#include "song/TrackChoice.h"
#include "support/Loaded.h"
#include "support/Rows.h"

#include <vector>

namespace korvel::test {

struct Rounded {
    Song song;
    RoundedTable table;
    RoundingViews views;

    std::vector<EventRow> Rows() const {
        return {table.RoundedEvents.begin() + 1, table.RoundedEvents.begin() + song.EventCount + 1};
    }
    std::vector<uint8_t> Ties() const {
        return {table.TiePiece.begin() + 1, table.TiePiece.begin() + song.EventCount + 1};
    }
    // Rounding and the grid alone, without the analyses that follow them in the chain.
    void Round(int resolution) {
        song.ResolutionIndex = static_cast<uint8_t>(resolution);
        NoProgress progress;
        RoundRows(song, table, kRoundingValues, progress);
        WriteEventGrid(song, table, views, progress);
    }
};

// Listed tracks 1..tracks, all selected; listed track k comes from source track sources[k-1].
inline Rounded RoundRowsOf(const std::vector<EventRow>& loaded, int resolution = 1, int tracks = 1,
                           std::vector<int32_t> sources = {}, int32_t ticksPerQuarter = 480) {
    Rounded r;
    r.song.TicksPerQuarter = ticksPerQuarter;
    r.song.LoadedEvents.assign(1, EventRow{});
    r.song.LoadedEvents.insert(r.song.LoadedEvents.end(), loaded.begin(), loaded.end());
    r.song.LoadedRowCount = r.song.EventCount = static_cast<int32_t>(r.song.LoadedEvents.size());
    r.song.ListedCount = tracks;
    r.song.TrackNames.fill(" ");
    for (int k = 1; k <= tracks; ++k)
        r.song.ListedSource[static_cast<size_t>(k)] =
            sources.empty() ? k : sources[static_cast<size_t>(k - 1)];
    ConfirmTrackChoice(r.song, std::vector<bool>(static_cast<size_t>(tracks), true));
    r.Round(resolution);
    return r;
}

} // namespace korvel::test
