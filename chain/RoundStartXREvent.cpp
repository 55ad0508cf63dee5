#include "chain/RoundStartXREvent.h"

#include "analysis/ChordAnalysis.h"
#include "analysis/FunctionalAnalysis.h"
#include "analysis/SpellNotes.h"
#include "analysis/TonalAnalysis.h"
#include "notation/AdjustNoteHeads.h"
#include "notation/ChordGroups.h"
#include "notation/NoteValues.h"
#include "notation/PlaceNote.h"
#include "rounding/RoundRows.h"

namespace korvel {

void RoundStartXREvent(Song& song, RoundedTable& table, RoundingViews& views,
                       const AnalysisOptions& options, Progress& progress) {
    progress.Begin("Updating Resolution ...");
    try {
        RoundRows(song, table, kRoundingValues, progress);
    } catch (const SongTooLarge&) {
        views.EventGridRows = 0; // the grid shows the empty table
        views.EventGridMarks.clear();
        throw;
    }
    ChordAnalysis(song, table, progress);
    TonalAnalysis(song, table, options, progress);
    FunctionalAnalysis(song, table, progress);
    SpellNotes(song, table);
    // The grid shows the spelled names; it notes each bar's length before the note heads
    // may halve it.
    WriteEventGrid(song, table, views, progress);
    PlaceNotes(song, table);
    BuildChordGroups(song, table);
    AdjustNoteHeads(song, table);
}

} // namespace korvel
