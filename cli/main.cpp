// korvel-cli: the program's pipeline without a window, printing its tables.
#include "chain/WorkChain.h"
#include "cli/ExportPages.h"
#include "cli/StaffStages.h"
#include "cli/Stages.h"
#include "exchange/MusicXml.h"
#include "rounding/RoundRows.h"
#include "song/OpenMIDIFile.h"
#include "song/TrackChoice.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace korvel;
using namespace korvel::cli;

constexpr const char* kVersion = "korvel-cli 0.1.0";

constexpr const char* kUsage =
    "usage: korvel-cli dump FILE --stage STAGE [--resolution 1/8|1/16|1/32] [--tracks K,K,...]\n"
    "                  [--no-analysis-row]\n"
    "       korvel-cli tracks FILE\n"
    "       korvel-cli export FILE --out NAME --format png|jpg|bmp|pdf|svg|musicxml\n"
    "                  [--pages P,P,...] [--resolution ...] [--tracks ...] [--no-analysis-row]\n"
    "       korvel-cli dump|export FILE FILE ... --out-dir DIR [--jobs N] [options as above]\n"
    "       korvel-cli --help | --version\n"
    "\n"
    "stages: song, loaded, trackgrid, info, rounded, grid, lists, changes, analysis,\n"
    "        groups, layout, draw\n"
    "exit status: 0 done, 1 a page cannot be written, 2 wrong options, 3 the file cannot\n"
    "             be read, 4 empty song, 5 no track is checked, 6 some of several files\n"
    "             failed (each is named with its reason)\n"
    "several files: each writes DIR/NAME.EXT after its own name (a dump DIR/NAME.STAGE.tsv),\n"
    "             N at a time (default: the number of cores)\n";

enum Exit {
    kOk = 0,
    kWriteError = 1,
    kUsageError = 2,
    kReadError = 3,
    kEmptySong = 4,
    kNoTrackChecked = 5,
    kSomeFilesFailed = 6
};

struct Options {
    std::string command;
    std::string file;
    std::vector<std::string> files;
    std::string outDir;
    int jobs = 0; // 0: one per core
    std::string stage;
    std::string resolution = "1/16";
    std::optional<std::vector<int>> tracks;
    bool noAnalysisRow = false;
    std::string out;
    std::string format;
    std::vector<int> pages;
};

int Usage() {
    std::fputs(kUsage, stderr);
    return kUsageError;
}

std::optional<std::vector<int>> ParseTracks(const std::string& text) {
    std::vector<int> tracks;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t comma = text.find(',', pos);
        std::string part =
            text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        if (part.empty() || part.size() > 9 ||
            part.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        tracks.push_back(std::stoi(part));
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return tracks;
}

std::optional<Options> Parse(int argc, char** argv) {
    Options o;
    std::vector<std::string> args(argv + 1, argv + argc);
    size_t i = 0;
    auto next = [&]() -> std::optional<std::string> {
        if (i + 1 >= args.size()) return std::nullopt;
        return args[++i];
    };
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--stage" || a == "--resolution" || a == "--tracks" || a == "--out" ||
            a == "--format" || a == "--pages" || a == "--out-dir" || a == "--jobs") {
            auto v = next();
            if (!v) return std::nullopt;
            if (a == "--stage") o.stage = *v;
            if (a == "--resolution") o.resolution = *v;
            if (a == "--out") o.out = *v;
            if (a == "--format") o.format = *v;
            if (a == "--out-dir") o.outDir = *v;
            if (a == "--jobs") {
                auto jobs = ParseTracks(*v);
                if (!jobs || jobs->size() != 1 || jobs->front() < 1 || jobs->front() > 256)
                    return std::nullopt;
                o.jobs = jobs->front();
            }
            if (a == "--tracks" && !(o.tracks = ParseTracks(*v))) return std::nullopt;
            if (a == "--pages") {
                auto pages = ParseTracks(*v);
                if (!pages) return std::nullopt;
                o.pages = *pages;
            }
        } else if (a == "--no-analysis-row") {
            o.noAnalysisRow = true;
        } else if (a.rfind("--", 0) == 0) {
            return std::nullopt;
        } else if (o.command.empty()) {
            o.command = a;
        } else {
            o.files.push_back(a);
        }
    }
    if (o.files.empty()) return std::nullopt;
    o.file = o.files.front();
    // Several files, or one into a folder: each writes its own files, named after it.
    const bool many = o.files.size() > 1 || !o.outDir.empty() || o.jobs != 0;
    if (many &&
        (o.outDir.empty() || !o.out.empty() || (o.command != "dump" && o.command != "export")))
        return std::nullopt;
    if (o.resolution != "1/8" && o.resolution != "1/16" && o.resolution != "1/32")
        return std::nullopt;
    return o;
}

// The progress panel of the window becomes a line on a terminal's stderr.
class TerminalProgress : public Progress {
  public:
    TerminalProgress() : shown_(::isatty(STDERR_FILENO) == 1) {}
    ~TerminalProgress() override {
        if (shown_ && begun_) std::fputs("\r\033[K", stderr);
    }
    void Begin(const std::string& label) override {
        label_ = label;
        begun_ = true;
        SetPercent(0);
    }
    void SetPercent(int percent) override {
        if (shown_) std::fprintf(stderr, "\r%s %3d%%", label_.c_str(), percent);
    }

  private:
    bool shown_;
    bool begun_ = false;
    std::string label_;
};

using StagePrinter = std::function<void(std::FILE*, const Session&)>;

using Depth = ChainDepth; // how far the chain runs before a stage is printed

struct Stage {
    StagePrinter print;
    Depth depth;
};

const std::map<std::string, Stage>& Stages() {
    static const std::map<std::string, Stage> stages{
        {"song", {PrintSong, Depth::Loaded}},
        {"loaded", {PrintLoaded, Depth::Loaded}},
        {"trackgrid", {PrintTrackGrid, Depth::Loaded}},
        {"info", {PrintInfo, Depth::Loaded}},
        {"rounded", {PrintRounded, Depth::Rounded}},
        {"grid", {PrintGrid, Depth::Rounded}},
        {"lists", {PrintLists, Depth::Rounded}},
        {"changes", {PrintChanges, Depth::Rounded}},
        {"analysis", {PrintAnalysis, Depth::Rounded}},
        {"groups", {PrintGroups, Depth::Rounded}},
        {"layout", {[](std::FILE* f, const Session& s) { PrintLayout(f, s.book); }, Depth::Staff}},
        {"draw", {[](std::FILE* f, const Session& s) { PrintDraw(f, s.book); }, Depth::Staff}},
    };
    return stages;
}

uint8_t ResolutionIndexOf(const std::string& resolution) {
    return resolution == "1/8" ? 0 : resolution == "1/32" ? 2 : 1;
}

// The track list's start state, or the tracks named on the command line.
std::vector<bool> Choice(const Options& o, const Session& s) {
    if (!o.tracks) return DefaultTrackChoice(s.views.TrackItems);
    std::vector<bool> checked(s.views.TrackItems.size(), false);
    for (int k : *o.tracks) checked[static_cast<size_t>(k - 1)] = true;
    return checked;
}

bool TracksInRange(const Options& o, const Song& song) {
    if (!o.tracks) return true;
    for (int k : *o.tracks)
        if (k < 1 || k > song.ListedCount) return false;
    return true;
}

bool KnownFormat(const std::string& format) {
    for (const char* known : {"png", "jpg", "bmp", "pdf", "svg", "musicxml"})
        if (format == known) return true;
    return false;
}

int Run(const Options& o, const char* program) {
    Stage stage{PrintTracks, Depth::Loaded};
    const bool exporting = o.command == "export";
    if (o.command == "dump") {
        auto found = Stages().find(o.stage);
        if (found == Stages().end()) return Usage();
        stage = found->second;
    } else if (o.command == "tracks") {
        if (!o.stage.empty()) return Usage();
    } else if (exporting) {
        if (!o.stage.empty() || o.out.empty() || !KnownFormat(o.format)) return Usage();
        // The score reads the rounded table; only pictures need the pages drawn.
        stage.depth = o.format == "musicxml" ? Depth::Rounded : Depth::Staff;
    } else {
        return Usage();
    }

    // Never freed: the process ends with the tables printed, and taking apart a large song's
    // rows and pages took longer than printing some of them (see main).
    WorkChain& chain = *new WorkChain;
    TerminalProgress progress;
    try {
        chain.Open(o.file, progress);
    } catch (const MidiReadError& e) {
        std::fprintf(stderr, "korvel-cli: %s: %s\n", o.file.c_str(), e.Reason().c_str());
        return kReadError;
    }
    if (chain.Pending().song.EmptySong) {
        std::fprintf(stderr, "%s\n", kEmptySongMessage);
        return kEmptySong;
    }
    if (!TracksInRange(o, chain.Pending().song)) return Usage();
    if (stage.depth != Depth::Loaded) {
        if (!chain.ChooseTracks(Choice(o, chain.Pending()))) {
            std::fputs("No track is checked.\n", stderr);
            return kNoTrackChecked;
        }
        chain.ChooseResolution(ResolutionIndexOf(o.resolution));
        ChainOptions options;
        options.View.CheckBoxAnalysis = !o.noAnalysisRow;
        try {
            chain.RoundAndDraw(options, progress, stage.depth);
        } catch (const SongTooLarge& e) {
            std::fprintf(stderr, "korvel-cli: %s: %s\n", o.file.c_str(), e.what());
            return kReadError;
        }
    }
    chain.Take();
    const Session& s = chain.Current();
    if (exporting && o.format == "musicxml") {
        try {
            if (chain.SaveScore(o.out)) return kOk;
        } catch (const SongTooLarge& e) {
            std::fprintf(stderr, "korvel-cli: %s: %s\n", o.file.c_str(), e.what());
            return kReadError;
        }
        std::fprintf(stderr, "korvel-cli: cannot write %s%s\n", o.out.c_str(), kMusicXmlExtension);
        return kWriteError;
    }
    if (exporting) {
        std::string error = ExportPages(s.book, o.out, o.format, o.pages, program);
        if (error.empty()) return kOk;
        std::fprintf(stderr, "korvel-cli: %s\n", error.c_str());
        return kWriteError;
    }
    stage.print(stdout, s);
    // A write that failed earlier leaves only the error flag; the last errno says why.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return kOk;
    std::fprintf(stderr, "korvel-cli: cannot write the table (%s)\n", std::strerror(errno));
    return kWriteError;
}

// ---- several files ----

// Each file's outputs in the folder after its name; nothing when two files share a name.
std::optional<std::vector<std::string>> OutputBases(const Options& o) {
    namespace fs = std::filesystem;
    std::set<std::string> seen;
    std::vector<std::string> bases;
    for (const std::string& file : o.files) {
        std::string base = (fs::path(o.outDir) / fs::path(file).stem()).string();
        if (!seen.insert(base).second) return std::nullopt;
        bases.push_back(base);
    }
    return bases;
}

// One file as its own run, in a process of its own: the song, Qt and any fault stay there.
int RunOne(Options o, const std::string& base, const char* program) {
    if (o.command == "export") {
        o.out = base;
        return Run(o, program);
    }
    const std::string path = base + "." + o.stage + ".tsv";
    if (!std::freopen(path.c_str(), "w", stdout)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return kWriteError;
    }
    const int status = Run(o, program);
    std::fflush(stdout);
    if (status != kOk) std::remove(path.c_str());
    return status;
}

struct Running {
    size_t index;
    std::FILE* errors; // the child's stderr
};

// What the child said, each line after the file's name; its exit status when it said nothing.
void ReportFailure(const std::string& file, std::FILE* errors, int raw) {
    std::string text;
    std::rewind(errors);
    for (int c; (c = std::fgetc(errors)) != EOF;) text += char(c);
    for (const std::string& prefix : {std::string("korvel-cli: "), file + ": "})
        for (size_t at; (at = text.find(prefix)) != std::string::npos;)
            text.erase(at, prefix.size());
    while (!text.empty() && text.back() == '\n') text.pop_back();
    if (text.empty())
        text = WIFSIGNALED(raw) ? "stopped by signal " + std::to_string(WTERMSIG(raw))
                                : "exit status " + std::to_string(WEXITSTATUS(raw));
    for (size_t at; (at = text.find('\n')) != std::string::npos;) text.replace(at, 1, "; ");
    std::fprintf(stderr, "korvel-cli: %s: %s\n", file.c_str(), text.c_str());
}

int JobCount(const Options& o) {
    if (o.jobs > 0) return o.jobs;
    const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
    return cores > 0 ? int(std::min(cores, 256L)) : 1;
}

int RunMany(const Options& o, const char* program) {
    if (o.command == "dump" && Stages().find(o.stage) == Stages().end()) return Usage();
    if (o.command == "export" && (!o.stage.empty() || !KnownFormat(o.format))) return Usage();
    const auto bases = OutputBases(o);
    if (!bases) {
        std::fputs("korvel-cli: two files would write the same outputs\n", stderr);
        return kUsageError;
    }
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    const size_t jobs = size_t(JobCount(o));
    std::map<pid_t, Running> running;
    size_t next = 0, done = 0, failed = 0;
    std::fflush(nullptr);
    while (done < o.files.size()) {
        while (running.size() < jobs && next < o.files.size()) {
            std::FILE* errors = std::tmpfile();
            const pid_t pid = errors ? ::fork() : -1;
            if (pid == 0) {
                ::dup2(::fileno(errors), STDERR_FILENO);
                Options one = o;
                one.file = o.files[next];
                const int status = RunOne(one, (*bases)[next], program);
                std::fflush(nullptr);
                std::_Exit(status);
            }
            if (pid < 0) {
                std::fprintf(stderr, "korvel-cli: %s: cannot start: %s\n", o.files[next].c_str(),
                             std::strerror(errno));
                if (errors) std::fclose(errors);
                ++failed, ++done, ++next;
                continue;
            }
            running[pid] = {next++, errors};
        }
        int raw = 0;
        const pid_t pid = ::waitpid(-1, &raw, 0);
        auto found = running.find(pid);
        if (found == running.end()) continue;
        ++done;
        if (terminal) std::fputs("\r\033[K", stderr);
        if (!WIFEXITED(raw) || WEXITSTATUS(raw) != kOk) {
            ++failed;
            ReportFailure(o.files[found->second.index], found->second.errors, raw);
        }
        std::fclose(found->second.errors);
        running.erase(found);
        if (terminal && done < o.files.size())
            std::fprintf(stderr, "%zu of %zu files, %zu failed", done, o.files.size(), failed);
    }
    return failed == 0 ? kOk : kSomeFilesFailed;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return kOk;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::puts(kVersion);
        return kOk;
    }
    auto options = Parse(argc, argv);
    if (!options) return Usage();
    const bool many = options->files.size() > 1 || !options->outDir.empty();
    const int status = many ? RunMany(*options, argv[0]) : Run(*options, argv[0]);
    // Out without destructors: the song and, after an export, Qt's font and GUI state go with
    // the process.
    std::fflush(nullptr);
    std::_Exit(status);
}
