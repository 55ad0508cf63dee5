/*
 * Runs the rounding passes in a fixed order over one shared table, which each pass extends for
 * those after it, and returns the window updates for the caller to apply. If rounding throws, no
 * later pass runs and no effects are returned.
 */
#include "analysis/RoundStartXREvent.h"

#include "analysis/AdjustNoteHeads.h"
#include "analysis/ChordAnalysis.h"
#include "analysis/FunctionalAnalysis.h"
#include "analysis/SpellNotes.h"
#include "analysis/TonalAnalysis.h"
#include "rounding/ChordGroups.h"
#include "rounding/RoundRows.h"

namespace korvel {

RoundingEffects RoundStartXREvent(Song& song, RoundedTable& table, RoundingViews& views,
                                  const AnalysisOptions& options, Progress& progress) {
    RoundingEffects effects{{RoundingEffect::StaffPageToFirst, RoundingEffect::ShowChooseTrackExit,
                             RoundingEffect::EnableSongCommands,
                             RoundingEffect::DisableStopAndContinue,
                             RoundingEffect::ShowTicksPerQuarter},
                            song.TicksPerQuarter};
    progress.Begin("Updating Resolution ...");
    try {
        RoundRows(song, table, progress);
    } catch (const SongTooLarge&) {
        // The views are emptied before the rethrow so that they do not keep rows and marks of an
        // earlier run.
        views.EventGridRows = 0; // the grid shows the empty table
        views.EventGridMarks.clear();
        throw;
    }
    ChordAnalysis(song, table, progress);
    TonalAnalysis(song, table, options, progress);
    FunctionalAnalysis(song, table, progress);
    // Needs the chord tones and the key marks already in the table, so it follows the chord and
    // tonal passes.
    SpellNotes(song, table);
    WriteEventGrid(song, table, views, progress);
    BuildChordGroups(song, table);
    AdjustNoteHeads(song, table);
    return effects;
}

} // namespace korvel
