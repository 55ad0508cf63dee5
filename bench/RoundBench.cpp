// Rounding and grid writing speed, at the three resolutions: the largest real file and a
// synthetic song of 100,000 notes; and the whole chain with the analyses.
#include "Songs.h"
#include "chain/RoundStartXREvent.h"
#include "notation/NoteValues.h"
#include "rounding/EventGrid.h"
#include "rounding/RoundRows.h"
#include "song/OpenMIDIFile.h"
#include "song/TrackChoice.h"

#include <benchmark/benchmark.h>

namespace {

using namespace korvel;

struct Opened {
    TMidiFile reader;
    Song song;
    SongViews views;
};

void Round(benchmark::State& state, const std::string& path) {
    if (path.empty()) {
        state.SkipWithError("no file to round");
        return;
    }
    Opened o;
    NoProgress progress;
    OpenMIDIFile(o.reader, o.song, o.views, path, progress);
    ConfirmTrackChoice(o.song, DefaultTrackChoice(o.views.TrackItems));
    o.song.ResolutionIndex = static_cast<uint8_t>(state.range(0));
    RoundedTable table;
    RoundingViews grid;
    for (auto _ : state) {
        RoundRows(o.song, table, kRoundingValues, progress);
        WriteEventGrid(o.song, table, grid, progress);
        benchmark::DoNotOptimize(o.song.EventCount);
    }
    state.counters["rows"] = o.song.EventCount;
    state.counters["rows/s"] =
        benchmark::Counter(o.song.EventCount, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_RoundLargest(benchmark::State& state) {
    Round(state, korvel::bench::LargestPath());
}
void BM_RoundSynthetic(benchmark::State& state) {
    Round(state, korvel::bench::SyntheticPath());
}

// The whole chain after loading, analyses and grouping included: 10,000 and 100,000 notes
// side by side show that its cost follows the song's length.
void BM_RoundAndAnalyse(benchmark::State& state) {
    state.SetLabel(std::to_string(state.range(0)) + " notes");
    Opened o;
    NoProgress progress;
    OpenMIDIFile(o.reader, o.song, o.views,
                 korvel::bench::SyntheticPath(static_cast<int>(state.range(0))), progress);
    ConfirmTrackChoice(o.song, DefaultTrackChoice(o.views.TrackItems));
    RoundedTable table;
    RoundingViews grid;
    for (auto _ : state) RoundStartXREvent(o.song, table, grid, AnalysisOptions{}, progress);
    state.counters["notes/s"] =
        benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_RoundAndAnalyse)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoundLargest)->DenseRange(0, 2)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoundSynthetic)->DenseRange(0, 2)->Arg(4)->Unit(benchmark::kMillisecond);

} // namespace
