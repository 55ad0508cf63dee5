// The window against the work it does: the program's start to the track list on a tiny file,
// and Ok in the track list to the painted staff page on the largest real file, beside the
// same work without a window (the chain in-process, and korvel-cli as a user runs it).
// Windows on Qt's offscreen platform unless QT_QPA_PLATFORM names another.
#include "Songs.h"
#include "support/Chain.h"
#include "support/SmfBuilder.h"
#include "ui/Design.h"
#include "ui/Program.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

extern char** environ;

namespace {

using namespace korvel;

// A few notes in one track.
const std::string& TinyPath() {
    static const test::TempFile song(test::Smf(
        96, {test::Track().Name(0, "tiny").Note(0, 96, 60).Note(96, 96, 64).Note(192, 192, 67)}));
    return song.Path();
}

// Calls `act` once the first window of type W has painted `part` (its object name; empty for
// the window itself), from the event loop just after that paint.
template <class W> class FirstPaint : public QObject {
  public:
    FirstPaint(const char* part, std::function<void(W*)> act) : part_(part), act_(std::move(act)) {
        qApp->installEventFilter(this);
    }
    ~FirstPaint() override { qApp->removeEventFilter(this); }
    bool Seen() const { return seen_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (seen_ || event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        auto* window = qobject_cast<W*>(widget->window());
        if (!window || (part_.isEmpty() ? widget != window : widget->objectName() != part_))
            return false;
        seen_ = true;
        QTimer::singleShot(0, window, [this, window] { act_(window); });
        return false;
    }

  private:
    QString part_;
    std::function<void(W*)> act_;
    bool seen_ = false;
};

// The child process of BM_ProgramStartToTrackList: the program as main() starts it, on `file`,
// until the track list is painted; then the clock's time on stdout, and out at once.
int StartToTrackList(int argc, char** argv, const QString& file) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("korvel");
    QApplication::setDesktopFileName("org.korvel.Korvel");
    TKorvelProgram program(file);
    FirstPaint<TFormChooseTrack> shown("", [](TFormChooseTrack*) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::printf("%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        std::fflush(stdout);
        std::_Exit(0);
    });
    CentreOnScreen(program.FormKorvel.get());
    program.FormKorvel->show();
    return QApplication::exec();
}

double MonotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

std::string self; // this program, for the child of BM_ProgramStartToTrackList

// (a) A new process started on a tiny file, up to the painted track list: what a user waits.
void BM_ProgramStartToTrackList(benchmark::State& state) {
    std::string flag = "--start-to-track-list", file = TinyPath();
    char* argv[] = {self.data(), flag.data(), file.data(), nullptr};
    for (auto _ : state) {
        int out[2];
        if (pipe(out) != 0) {
            state.SkipWithError("no pipe");
            break;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const double start = MonotonicSeconds();
        pid_t pid = 0;
        const bool spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        char text[32] = {};
        const ssize_t got = spawned ? read(out[0], text, sizeof text - 1) : 0;
        close(out[0]);
        int status = 0;
        if (spawned) waitpid(pid, &status, 0);
        if (got <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the program did not show the track list");
            break;
        }
        state.SetIterationTime(std::strtod(text, nullptr) * 1e-9 - start);
    }
}

// (a) The same in this process, which has its application and fonts already: the windows'
// own part of the start.
void BM_WindowStartToTrackList(benchmark::State& state) {
    const QString file = QString::fromStdString(TinyPath());
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        double seconds = 0;
        {
            TKorvelProgram program(file);
            FirstPaint<TFormChooseTrack> shown("", [&](TFormChooseTrack* d) {
                seconds = double(clock.nsecsElapsed()) * 1e-9;
                d->ExitButton->click(); // hidden before the first rounding, but it works
            });
            CentreOnScreen(program.FormKorvel.get());
            program.FormKorvel->show();
            // The command-line timer opens the file; the track list's loop ends the run.
            while (!shown.Seen() || QApplication::activeModalWidget())
                QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            QApplication::processEvents();
        }
        state.SetIterationTime(seconds);
    }
}

// (b) Ok in the track list to the staff window's page painted, in a program started anew
// each time (outside the measure), as a user's first open of the file.
void BM_WindowOkToStaffLargest(benchmark::State& state) {
    const QString file = QString::fromStdString(bench::LargestPath());
    if (file.isEmpty()) {
        state.SkipWithError("no file to draw");
        return;
    }
    for (auto _ : state) {
        TKorvelProgram program{QString()};
        program.FormKorvel->show();
        QApplication::processEvents();
        QElapsedTimer clock;
        double seconds = 0;
        FirstPaint<TFormChooseTrack> ok("", [&](TFormChooseTrack* d) {
            clock.start();
            d->OkButton->click();
        });
        FirstPaint<TFormStaffKorvel> painted("ImageStaff", [&](TFormStaffKorvel* w) {
            seconds = double(clock.nsecsElapsed()) * 1e-9;
            w->close();
        });
        program.FormKorvel->RunWorkChain(file);
        if (!painted.Seen()) {
            state.SkipWithError("the staff window did not open");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

// (c) The same work without a window: the chain from the file to every page drawn.
void BM_ChainLargest(benchmark::State& state) {
    const std::string& path = bench::LargestPath();
    if (path.empty()) {
        state.SkipWithError("no file to draw");
        return;
    }
    for (auto _ : state) {
        WorkChain chain;
        benchmark::DoNotOptimize(test::RunChain(chain, path).book.PageCount);
    }
}

// (c) korvel-cli printing every drawing operation of every page, a process each time.
void BM_CliDrawLargest(benchmark::State& state) {
    const std::string& path = bench::LargestPath();
    if (path.empty()) {
        state.SkipWithError("no file to draw");
        return;
    }
    std::string cli = KORVEL_CLI;
    std::string dump = "dump", stage = "--stage", draw = "draw";
    char* argv[] = {cli.data(),   dump.data(), const_cast<char*>(path.c_str()),
                    stage.data(), draw.data(), nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        pid_t pid = 0;
        int status = 0;
        if (posix_spawn(&pid, cli.c_str(), &quiet, nullptr, argv, environ) != 0 ||
            waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("korvel-cli failed");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&quiet);
}

BENCHMARK(BM_ProgramStartToTrackList)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowStartToTrackList)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowOkToStaffLargest)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChainLargest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CliDrawLargest)->Unit(benchmark::kMillisecond);

// The console's table, then how many times the work without a window the window takes (the
// medians when the runs are repeated).
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            if (run.run_type == Run::RT_Iteration)
                once_[run.run_name.function_name] = run.GetAdjustedRealTime();
            else if (run.aggregate_name == "median")
                median_[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const double window = Time("BM_WindowOkToStaffLargest");
        for (const char* name : {"BM_ChainLargest", "BM_CliDrawLargest"}) {
            const double other = Time(name);
            if (window > 0 && other > 0)
                GetOutputStream() << "Ok to painted staff / " << name << ": " << window / other
                                  << "\n";
        }
    }

  private:
    double Time(const std::string& name) const {
        if (const auto m = median_.find(name); m != median_.end()) return m->second;
        if (const auto o = once_.find(name); o != once_.end()) return o->second;
        return 0;
    }
    std::map<std::string, double> once_, median_;
};

} // namespace

int main(int argc, char** argv) {
    // The offscreen platform's notes on what it cannot do (raise a window, ...) would bury the
    // table.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type != QtDebugMsg && type != QtInfoMsg && type != QtWarningMsg)
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    if (argc == 3 && std::strcmp(argv[1], "--start-to-track-list") == 0)
        return StartToTrackList(argc, argv, QString::fromLocal8Bit(argv[2]));
    self = std::filesystem::read_symlink("/proc/self/exe").string();
    // No display needed, no sound, and the recent list of a folder of its own, not the user's.
    const QTemporaryDir home;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER")) qputenv("SDL_AUDIODRIVER", "dummy");
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
    QApplication app(argc, argv);
    QApplication::setApplicationName("korvel");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
