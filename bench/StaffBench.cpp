// Laying out and drawing every staff page of the largest sample into display lists.
#include "Songs.h"
#include "staff/PrintStaff.h"
#include "support/Chain.h"

#include <benchmark/benchmark.h>

namespace {

using namespace korvel;

void BM_PrintStaffLargest(benchmark::State& state) {
    const std::string& path = korvel::bench::LargestPath();
    if (path.empty()) {
        state.SkipWithError("no file to draw");
        return;
    }
    WorkChain chain;
    // The chain runs once, ahead of the loop, so the timed part is PrintStaff alone, drawing into
    // a book that is reused from one iteration to the next.
    const SongSession& s = test::RunChain(chain, path, test::RoundedAt());
    NoProgress progress;
    StaffBook book;
    for (auto _ : state) {
        PrintStaff(s.song, s.table, StaffOptions{}, chain.FirstTrackName(), book, progress);
        benchmark::DoNotOptimize(book.StaffPages.size());
    }
    // Pages are numbered from 1 and entry 0 is none of them, so a size of 4 means 3 pages.
    const double pages = double(book.StaffPages.size() - 1);
    const double bars = double(book.BarPlacement.size() - 1);
    state.counters["pages"] = pages;
    // The count is multiplied by the iterations before the division by time: 3 pages drawn 10
    // times in 2 s give 15.
    state.counters["pages/s"] =
        benchmark::Counter(pages, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bars/s"] =
        benchmark::Counter(bars, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_PrintStaffLargest)->Unit(benchmark::kMillisecond);

} // namespace
