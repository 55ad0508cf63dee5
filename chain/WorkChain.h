// The one work chain of the program: open a file, choose its tracks and options, round and
// analyse, lay out the notation and draw the pages, save the score. The main window and
// korvel-cli both run it; they only ask the user (or the command line) and show the results.
#pragma once

#include "chain/SongSession.h"
#include "song/SongLimits.h"
#include "util/Progress.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace korvel {

// How far a run goes: the loaded song, the rounded and analysed table, or the pages too.
enum class ChainDepth { Loaded, Rounded, Staff };

class WorkChain {
  public:
    // A song past one of the limits is refused; tests and the fuzzer take lower ones.
    explicit WorkChain(const SongLimits& limits = {}) { current_.song.Limits = limits; }

    // The song that the windows show and every save reads.
    const SongSession& Current() const { return current_; }

    // The song being built, kept apart from the current one until Take(): a new file, or
    // the current file rounded again. The track list dialog writes its choice into its song.
    SongSession& Pending() { return pending_; }
    const SongSession& Pending() const { return pending_; }

    // Reads file into a new pending song, keeping what loading keeps of the current one (the
    // tempo read last, the resolution, the last choice). Throws MidiReadError when the file
    // cannot be read; afterwards Pending().song.EmptySong tells whether it holds notes.
    void Open(const std::string& file, Progress& progress);
    // The same for a file's bytes already in memory, shown under the name `file`.
    void Open(const std::string& file, std::span<const uint8_t> bytes, Progress& progress);

    // A pending song that rounds the current file again, with its choice and resolution.
    void Reround();

    // The listed tracks checked[k-1] as the pending song's choice; false, leaving the choice
    // as it was, when none is checked.
    bool ChooseTracks(const std::vector<bool>& checked);
    void ChooseResolution(uint8_t resolutionIndex);
    // The resolution chosen for the pending song, for the current one, which is not rounded
    // again: the track list left with Exit keeps the resolution its box shows.
    void KeepPendingResolution() { current_.song.ResolutionIndex = pending_.song.ResolutionIndex; }

    // Rounds the pending song's chosen tracks, runs the analyses, lays out the notation and,
    // at ChainDepth::Staff, draws every page. The options are kept with the song: the score
    // is saved with those that drew the pages. Throws SongTooLarge past a song limit.
    void RoundAndDraw(const ChainOptions& options, Progress& progress,
                      ChainDepth depth = ChainDepth::Staff);

    // The pending song becomes the current one; a rounding again keeps the current file's
    // reader and views.
    void Take();
    // Forgets the pending song; the current one stays as it was.
    void Drop();

    // The file of the pending song: its own, or the current one's when it rounds that again.
    const TMidiFile& PendingReader() const {
        return pendingRounds_ ? current_.reader : pending_.reader;
    }

    // The first track's name, which the page header and the score's title read.
    std::string FirstTrackName() const;
    // The current song's score as MusicXML, with the options that drew its pages; why the
    // file cannot be written, or an empty string. Throws SongTooLarge, before the file is
    // touched, for a score far larger than its song could mean (CheckScoreSize).
    std::string SaveScore(const std::string& name) const;

  private:
    void StartPending();

    SongSession current_;
    SongSession pending_;
    bool pendingRounds_ = false; // the pending song rounds the current file again
};

} // namespace korvel
