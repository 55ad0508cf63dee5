// Reading and loading speed: the largest real file, a long synthetic song, and a sparse one
// whose load must not grow with its length in ticks.
#include "Songs.h"
#include "midi/MidiFile.h"
#include "song/OpenMIDIFile.h"
#include "util/Progress.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace korvel::bench;

// Times parsing alone. The events are counted before the loop, so that pass stays out of the
// measured time.
void Read(benchmark::State& state, const std::string& path) {
    const double events = EventsIn(path);
    // A count of zero stands for an unreadable file; the return keeps the timing loop from running
    // after the error.
    if (events == 0) {
        state.SkipWithError(("cannot read " + path).c_str());
        return;
    }
    for (auto _ : state) {
        // A new reader for each iteration keeps events from one pass out of the next; its
        // construction and destruction are timed as well.
        korvel::TMidiFile file;
        file.SetFilename(path);
        benchmark::DoNotOptimize(file.Load());
    }
    // The count is for one iteration. This flag multiplies it by the iterations and divides by the
    // elapsed time, so 1000 events in 2 ms show as 500,000 per second.
    state.counters["events/s"] =
        benchmark::Counter(events, benchmark::Counter::kIsIterationInvariantRate);
}

// Times the full open, from file to song rows and views. Reader, song and views are all rebuilt in
// each iteration, so no pass starts with filled tables.
void Load(benchmark::State& state, const std::string& path) {
    const double events = EventsIn(path);
    if (events == 0) {
        state.SkipWithError(("cannot read " + path).c_str());
        return;
    }
    for (auto _ : state) {
        korvel::TMidiFile reader;
        korvel::Song song;
        korvel::SongViews views;
        korvel::NoProgress progress;
        korvel::OpenMIDIFile(reader, song, views, path, progress);
        benchmark::DoNotOptimize(song.LoadedRowCount);
    }
    state.counters["events/s"] =
        benchmark::Counter(events, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ReadLargest(benchmark::State& state) {
    // An empty path means no file was found, which gets its own message instead of the
    // unreadable-file one.
    if (LargestPath().empty()) {
        state.SkipWithError("no .mid file in " KORVEL_SHARED_MIDI);
        return;
    }
    Read(state, LargestPath());
}

void BM_LoadLargest(benchmark::State& state) {
    if (LargestPath().empty()) {
        state.SkipWithError("no .mid file in " KORVEL_SHARED_MIDI);
        return;
    }
    Load(state, LargestPath());
}

void BM_ReadSynthetic(benchmark::State& state) {
    Read(state, SyntheticPath());
}

void BM_LoadSynthetic(benchmark::State& state) {
    Load(state, SyntheticPath());
}

void BM_LoadSparse(benchmark::State& state) {
    Load(state, SparsePath());
}

BENCHMARK(BM_ReadLargest)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadLargest)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadSynthetic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSynthetic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSparse)->Unit(benchmark::kMicrosecond);

} // namespace
