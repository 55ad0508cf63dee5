/*
 * Builds a song in pending_ while current_ stays readable, then swaps it in. A run goes Open or
 * Reround, the choices, RoundAndDraw, then Take to keep the result or Drop to forget it. An
 * exception on the way leaves the current song in place, since these steps write only to pending_.
 */
#include "chain/WorkChain.h"

#include "chain/RoundStartXREvent.h"
#include "exchange/MusicXml.h"
#include "song/OpenMIDIFile.h"
#include "song/TrackChoice.h"

namespace korvel {

void WorkChain::StartPending() {
    pending_ = SongSession{};
    pendingRounds_ = false;
    pending_.reader.KeepTempoOf(current_.reader);
    // The copy also carries the Limits, which the constructor sets on the current song alone.
    pending_.song = current_.song; // loading keeps the resolution and the last choice
    pending_.views = current_.views;
}

void WorkChain::Open(const std::string& file, Progress& progress) {
    StartPending();
    OpenMIDIFile(pending_.reader, pending_.song, pending_.views, file, progress);
    EmptyChangeLists(pending_.table); // the rest of the table waits for rounding
}

void WorkChain::Open(const std::string& file, std::span<const uint8_t> bytes, Progress& progress) {
    StartPending();
    OpenMIDIFile(pending_.reader, pending_.song, pending_.views, file, bytes, progress);
    EmptyChangeLists(pending_.table);
}

// The reader and views stay empty here; until Take() moves them over, the reader must be reached
// through PendingReader().
void WorkChain::Reround() {
    pending_ = SongSession{};
    pendingRounds_ = true;
    pending_.song = current_.song;
}

bool WorkChain::ChooseTracks(const std::vector<bool>& checked) {
    return ConfirmTrackChoice(pending_.song, checked);
}

void WorkChain::ChooseResolution(uint8_t resolutionIndex) {
    pending_.song.ResolutionIndex = resolutionIndex;
}

void WorkChain::RoundAndDraw(const ChainOptions& options, Progress& progress, ChainDepth depth) {
    // Returns before the options are stored, so a run that only loads leaves them at their
    // defaults.
    if (depth == ChainDepth::Loaded) return;
    pending_.options = options;
    RoundStartXREvent(pending_.song, pending_.table, pending_.rounded, options.Analysis, progress);
    if (depth == ChainDepth::Staff)
        PrintStaff(pending_.song, pending_.table, options.View, PendingReader().TrackAt(0).Name(),
                   pending_.book, progress);
}

void WorkChain::Take() {
    // Must come before the assignment below, which would otherwise replace the open file's reader
    // and views with the empty pending ones.
    if (pendingRounds_) {
        pending_.reader = std::move(current_.reader);
        pending_.views = std::move(current_.views);
    }
    current_ = std::move(pending_);
    Drop();
}

void WorkChain::Drop() {
    pending_ = SongSession{};
    pendingRounds_ = false;
}

std::string WorkChain::FirstTrackName() const {
    return current_.reader.TrackAt(0).Name();
}

// Reads the current song only, so a freshly drawn one must go through Take() first.
std::string WorkChain::SaveScore(const std::string& name) const {
    const std::string title = ScoreTitle(current_.views, FirstTrackName());
    CheckScoreSize(current_.song, current_.table);
    return SaveMusicXml(current_.song, current_.table, current_.options.View, title, name);
}

} // namespace korvel
