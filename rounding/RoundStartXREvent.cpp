#include "rounding/RoundStartXREvent.h"

#include "rounding/RoundRows.h"

namespace korvel {

RoundingEffects RoundStartXREvent(Song& song, RoundedTable& table, RoundingViews& views,
                                  Progress& progress) {
    RoundingEffects effects{{RoundingEffect::StaffPageToFirst, RoundingEffect::ShowChooseTrackExit,
                             RoundingEffect::EnableSongCommands,
                             RoundingEffect::DisableStopAndContinue,
                             RoundingEffect::ShowTicksPerQuarter},
                            song.TicksPerQuarter};
    progress.Begin("Updating Resolution ...");
    try {
        RoundRows(song, table, progress);
    } catch (const SongTooLarge&) {
        views.EventGrid.resize(1); // the grid shows the empty table
        throw;
    }
    // The chord, tonal and functional analyses and the note spelling fill the AXREs here.
    WriteEventGrid(song, table, views, progress);
    const size_t size = static_cast<size_t>(song.EventCount) + 2;
    table.ChordGroups.assign(size, ChordGroup{});
    table.BeamLinks.assign(size, BeamLink{});
    return effects;
}

} // namespace korvel
