// The page writers beside their floors, on the largest real sample: a PNG page against zlib
// alone on the same pixels at the PNG writer's settings (level 1, rows unfiltered), and all
// pages as SVG against all pages as one PDF. Qt's offscreen platform unless QT_QPA_PLATFORM
// names another.
#include "Songs.h"
#include "render/FontRegistry.h"
#include "render/PageFiles.h"
#include "render/PageRenderer.h"
#include "support/Chain.h"

#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

namespace {

using namespace korvel;
using Clock = std::chrono::steady_clock;

// The largest sample drawn once, with the music font registered.
struct Book {
    WorkChain chain;
    const SongSession* session = nullptr;
    FontRegistry font{{KORVEL_MUSIC_FONT}};

    Book() {
        if (!bench::LargestPath().empty()) session = &test::RunChain(chain, bench::LargestPath());
    }
    const StaffBook& Pages() const { return session->book; }
    std::vector<int> All() const {
        std::vector<int> pages(size_t(Pages().PageCount));
        std::iota(pages.begin(), pages.end(), 1);
        return pages;
    }
};

const Book& TheBook() {
    static const Book book;
    return book;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Seconds that zlib takes alone to compress the page's grey rows as the PNG writer hands them
// over: each row after a filter byte of 0, deflate level 1.
double ZlibSeconds(const QImage& grey) {
    std::vector<unsigned char> rows;
    for (int y = 0; y < grey.height(); ++y) {
        rows.push_back(0);
        rows.insert(rows.end(), grey.constScanLine(y), grey.constScanLine(y) + grey.width());
    }
    std::vector<unsigned char> out(compressBound(uLong(rows.size())));
    std::vector<double> times;
    for (int run = 0; run < 5; ++run) {
        uLongf size = uLongf(out.size());
        const auto t0 = Clock::now();
        compress2(out.data(), &size, rows.data(), uLong(rows.size()), 1);
        times.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
        benchmark::DoNotOptimize(size);
    }
    return Median(times);
}

// Runs the loop of a benchmark, and reports its time per iteration as a multiple of `floor`
// seconds, beside the floor itself.
template <typename F>
void BesideFloor(benchmark::State& state, double floor, const char* name, F&& work) {
    const auto t0 = Clock::now();
    for (auto _ : state) work();
    const double each = std::chrono::duration<double>(Clock::now() - t0).count() /
                        double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters[std::string(name) + "_ms"] = floor * 1e3;
    state.counters[std::string("x_") + name] = each / floor;
}

// All pages as PNG files on one thread, as a batch export writes them, beside zlib alone on
// the pixels of every page.
void BM_PngPagesBesideZlib(benchmark::State& state) {
    const Book& book = TheBook();
    if (!book.session) return state.SkipWithError("no shared sample");
    double floor = 0;
    for (int page : book.All())
        floor += ZlibSeconds(
            RenderPage(StaffPage(book.Pages(), page)).convertToFormat(QImage::Format_Grayscale8));
    QTemporaryDir dir;
    const std::string name = (dir.path() + "/pages").toStdString();
    BesideFloor(state, floor, "zlib",
                [&] { SavePageFiles(book.Pages(), book.All(), name, ".png", {}, 1); });
    state.counters["pages"] = book.Pages().PageCount;
}

// Every page as SVG files, beside the same pages as one PDF.
void BM_SvgPagesBesidePdf(benchmark::State& state) {
    const Book& book = TheBook();
    if (!book.session) return state.SkipWithError("no shared sample");
    QTemporaryDir dir;
    const std::string name = (dir.path() + "/pages").toStdString();
    std::vector<double> pdf;
    for (int run = 0; run < 5; ++run) {
        const auto t0 = Clock::now();
        SaveBookPdf(book.Pages(), book.All(), name + ".pdf");
        pdf.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    BesideFloor(state, Median(pdf), "pdf",
                [&] { SavePageFiles(book.Pages(), book.All(), name, ".svg"); });
    state.counters["pages"] = book.Pages().PageCount;
}

BENCHMARK(BM_PngPagesBesideZlib)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SvgPagesBesidePdf)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
