// A song run through the program's work chain, with the track list's start choice unless one
// is given, as korvel-cli runs it.
#pragma once

#include "chain/WorkChain.h"
#include "song/TrackChoice.h"
#include "support/SmfBuilder.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvel::test {

struct ChainRun {
    ChainDepth Depth = ChainDepth::Staff;
    ChainOptions Options{};
    std::optional<std::vector<bool>> Tracks; // the start choice when empty
    uint8_t ResolutionIndex = 1;
};

// A run that stops at the rounded and analysed table, which the score and the staff read.
inline ChainRun RoundedAt(uint8_t resolutionIndex = 1) {
    ChainRun run;
    run.Depth = ChainDepth::Rounded;
    run.ResolutionIndex = resolutionIndex;
    return run;
}

// Rounds (and draws) the chain's pending song and makes it the current one.
inline const SongSession& Finish(WorkChain& chain, const ChainRun& run) {
    NoProgress progress;
    const std::vector<bool> tracks =
        run.Tracks.value_or(DefaultTrackChoice(chain.Pending().views.TrackItems));
    if (!chain.ChooseTracks(tracks)) throw std::runtime_error("no track is checked");
    chain.ChooseResolution(run.ResolutionIndex);
    chain.RoundAndDraw(run.Options, progress, run.Depth);
    chain.Take();
    return chain.Current();
}

inline const SongSession& RunChain(WorkChain& chain, const std::string& file,
                                   const ChainRun& run = {}) {
    NoProgress progress;
    chain.Open(file, progress);
    return Finish(chain, run);
}

inline const SongSession& RunChain(WorkChain& chain, const Bytes& bytes, const ChainRun& run = {}) {
    NoProgress progress;
    chain.Open("test.mid", bytes, progress);
    return Finish(chain, run);
}

} // namespace korvel::test
