// korvel-cli: the program's pipeline without a window, printing its tables.
#include "chain/WorkChain.h"
#include "cli/Commands.h"
#include "cli/ExitStatus.h"
#include "cli/ExportModule.h"
#include "cli/ExportPages.h"
#include "cli/Harmony.h"
#include "cli/OutputNames.h"
#include "cli/StaffStages.h"
#include "cli/Stages.h"
#include "cli/Table.h"
#include "cli/Workers.h"
#include "exchange/MusicXml.h"
#include "pdf/PageFileNames.h"
#include "pdf/PageFormats.h"
#include "pdf/PdfDocument.h"
#include "rounding/RoundRows.h"
#include "song/OpenMIDIFile.h"
#include "song/TrackChoice.h"
#include "util/KUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace korvel;
using namespace korvel::cli;

constexpr const char* kVersion = "korvel-cli " KORVEL_VERSION;

struct Options {
    std::string command;
    std::string file;
    std::vector<std::string> files;
    std::string outDir;
    int jobs = 0; // 0: one per core
    std::string stage;
    std::string resolution{kDefaultResolution};
    std::optional<std::vector<int>> tracks;
    bool noAnalysisRow = false;
    std::string out;
    std::string format;
    std::vector<int> pages;
    std::string filesFrom;
    bool summary = false;
    bool csvPlain = false;
    std::string names; // harmony's note names
    // Threads that draw the pictures of one export: the CPUs it may use, or 1 in a batch,
    // whose files already run side by side.
    int pageThreads = 0;
};

int Usage() {
    std::fputs(UsageText().c_str(), stderr);
    return kUsageError;
}

// Reads a comma-separated list of plain numbers, for --pages and --jobs as well as --tracks. "1,3"
// gives {1, 3}; an empty text, "1,,3" and "1," give nothing. Zero passes here, so a caller that
// needs numbers from 1 must check that itself.
std::optional<std::vector<int>> ParseTracks(const std::string& text) {
    std::vector<int> tracks;
    size_t pos = 0;
    // The test is <= so that a trailing comma still yields its empty last part, which is refused:
    // for "1," pos becomes 2, the length of the text.
    while (pos <= text.size()) {
        size_t comma = text.find(',', pos);
        std::string part =
            text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        // Nine digits at most keep std::stoi in range (999999999 fits an int), and the digit test
        // rules out signs and spaces, so the call below cannot throw for its input.
        if (part.empty() || part.size() > 9 ||
            part.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        tracks.push_back(std::stoi(part));
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return tracks;
}

bool IsChoice(ValueKind kind, const std::string& value) {
    const std::vector<std::string_view> choices = Choices(kind);
    return std::find(choices.begin(), choices.end(), value) != choices.end();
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
        const cli::Option* option = FindOption(a);
        if (option && TakesValue(*option)) {
            auto v = next();
            if (!v) return std::nullopt;
            if (a == "--stage") o.stage = *v;
            if (a == "--resolution") o.resolution = *v;
            if (a == "--out") o.out = *v;
            if (a == "--format") o.format = *v;
            if (a == "--out-dir") o.outDir = *v;
            if (a == "--files-from") o.filesFrom = *v;
            if (a == "--names") o.names = *v;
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
        } else if (a == "--summary") {
            o.summary = true;
        } else if (a == "--csv-plain") {
            o.csvPlain = true;
        } else if (a.rfind("--", 0) == 0) {
            return std::nullopt;
        } else if (o.command.empty()) {
            o.command = a;
        } else {
            o.files.push_back(a);
        }
    }
    if (FindResolution(o.resolution) < 0) return std::nullopt;
    if (!o.out.empty() && o.out.back() == '/') return std::nullopt; // a folder, not a name
    if (o.command == "harmony") {
        const bool formatKnown = o.format.empty() || IsChoice(ValueKind::TableFormat, o.format);
        if (!o.names.empty() && !IsChoice(ValueKind::NoteNames, o.names)) return std::nullopt;
        if ((o.files.empty() && o.filesFrom.empty()) || !formatKnown || !o.stage.empty() ||
            !o.pages.empty() || (!o.out.empty() && !o.outDir.empty()))
            return std::nullopt;
        return o;
    }
    if (o.files.empty() || !o.filesFrom.empty() || o.summary || o.csvPlain || !o.names.empty())
        return std::nullopt;
    o.file = o.files.front();
    // Several files, or one into a folder: each writes its own files, named after it.
    const bool many = o.files.size() > 1 || !o.outDir.empty() || o.jobs != 0;
    if (many &&
        (o.outDir.empty() || !o.out.empty() || (o.command != "dump" && o.command != "export")))
        return std::nullopt;
    return o;
}

// The progress panel of the window becomes a line on a terminal's stderr.
class TerminalProgress : public Progress {
  public:
    TerminalProgress() : shown_(::isatty(STDERR_FILENO) == 1) {}
    ~TerminalProgress() override {
        // Returns to the start of the line and erases it, so the shell prompt or a table does not
        // land behind a stale percentage. Nothing is erased if no line was begun.
        if (shown_ && begun_) std::fputs("\r\033[K", stderr);
    }
    void Begin(const std::string& label) override {
        // The label has to be stored first, because SetPercent prints it.
        label_ = label;
        begun_ = true;
        SetPercent(0);
    }
    void SetPercent(int percent) override {
        // The carriage return without a newline rewrites the same line, and the fixed width of the
        // number makes 100 cover 99.
        if (shown_) std::fprintf(stderr, "\r%s %3d%%", label_.c_str(), percent);
    }

  private:
    bool shown_;
    bool begun_ = false;
    std::string label_;
};

using StagePrinter = std::function<void(std::FILE*, const Session&)>;

using Depth = ChainDepth; // how far the chain runs before a stage is printed

// A printer and the depth the chain must have reached before it is called; RunFile keeps the two
// in step.
struct Stage {
    StagePrinter print;
    Depth depth;
};

Stage StageOf(StageId id) {
    switch (id) {
    case StageId::Song:
        return {PrintSong, Depth::Loaded};
    case StageId::Loaded:
        return {PrintLoaded, Depth::Loaded};
    case StageId::TrackGrid:
        return {PrintTrackGrid, Depth::Loaded};
    case StageId::Info:
        return {PrintInfo, Depth::Loaded};
    case StageId::Rounded:
        return {PrintRounded, Depth::Rounded};
    case StageId::Grid:
        return {PrintGrid, Depth::Rounded};
    case StageId::Lists:
        return {PrintLists, Depth::Rounded};
    case StageId::Changes:
        return {PrintChanges, Depth::Rounded};
    case StageId::Analysis:
        return {PrintAnalysis, Depth::Rounded};
    case StageId::Groups:
        return {PrintGroups, Depth::Rounded};
    case StageId::Layout:
        return {[](std::FILE* f, const Session& s) { PrintLayout(f, s.book); }, Depth::Staff};
    case StageId::Draw:
        return {[](std::FILE* f, const Session& s) { PrintDraw(f, s.book); }, Depth::Staff};
    }
    return {PrintTracks, Depth::Loaded};
}

uint8_t ResolutionIndexOf(const std::string& resolution) {
    return uint8_t(FindResolution(resolution));
}

// The track list's start state, or the tracks named on the command line.
std::vector<bool> Choice(const Options& o, const Session& s) {
    if (!o.tracks) return DefaultTrackChoice(s.views.TrackItems);
    std::vector<bool> checked(s.views.TrackItems.size(), false);
    // TracksInRange must have accepted the numbers first, as k - 1 is used as an index without a
    // test. With four items, --tracks 1,3 checks the first and third; naming a track twice changes
    // nothing.
    for (int k : *o.tracks) checked[static_cast<size_t>(k - 1)] = true;
    return checked;
}

// Must run after the file is opened, since the upper bound is the song's own ListedCount. Without
// --tracks there is nothing to refuse.
bool TracksInRange(const Options& o, const Song& song) {
    if (!o.tracks) return true;
    for (int k : *o.tracks)
        if (k < 1 || k > song.ListedCount) return false;
    return true;
}

bool KnownFormat(const std::string& format) {
    return IsChoice(ValueKind::ExportFormat, format);
}

// The files an export of o writes: the score, the PDF, or a file for each page chosen.
std::vector<std::string> ExportFiles(const Options& o, const StaffBook& book) {
    if (o.format == "musicxml") return {MusicXmlFileName(o.out)};
    if (o.format == "pdf") return {pdf::PdfFileName(o.out)};
    std::vector<int> pages = o.pages;
    ChoosePages(book.PageCount,
                pages); // a page past the end is refused after, with its own message
    const std::string_view extension = pdf::FindPageFormat(o.format)->extension;
    std::vector<std::string> files;
    for (int p : pages) files.push_back(pdf::PageFileName(o.out, p, std::string(extension)));
    return files;
}

// An export never writes over the file it reads; a table is printed, not written.
bool WritesOverInput(const Options& o, const StaffBook& book) {
    if (o.command != "export") return false;
    for (const std::string& file : ExportFiles(o, book))
        if (SameFile(file, o.file)) {
            Report("korvel-cli: %s: --out %s would write %s over it; nothing was written",
                   o.file.c_str(), o.out.c_str(), file.c_str());
            return true;
        }
    return false;
}

// One file, from reading it to what it writes; `writing` tells how far it came.
int RunFile(const Options& o, const char* program, bool& writing) {
    Stage stage{PrintTracks, Depth::Loaded};
    const bool exporting = o.command == "export";
    if (o.command == "dump") {
        const StageEntry* found = FindStage(o.stage);
        if (!found) return Usage();
        stage = StageOf(found->id);
    } else if (o.command == "tracks") {
        if (!o.stage.empty()) return Usage();
    } else if (exporting) {
        if (!o.stage.empty() || o.out.empty() || !KnownFormat(o.format)) return Usage();
        // The score reads the rounded table; the pages are drawn one at a time as written.
        stage.depth = Depth::Rounded;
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
        Report("korvel-cli: %s: %s", o.file.c_str(), e.Reason().c_str());
        return kReadError;
    }
    if (chain.Pending().song.EmptySong) {
        std::fprintf(stderr, "%s\n", kEmptySongMessage);
        return kEmptySong;
    }
    if (!TracksInRange(o, chain.Pending().song)) {
        Report("korvel-cli: %s: the file lists %d tracks: --tracks names 1 to %d", o.file.c_str(),
               int(chain.Pending().song.ListedCount), int(chain.Pending().song.ListedCount));
        return Usage();
    }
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
            Report("korvel-cli: %s: %s", o.file.c_str(), e.what());
            return kReadError;
        }
    }
    chain.Take();
    const Session& s = chain.Current();
    // Never freed either, with the chain.
    StaffPageStream* pages = nullptr;
    if (exporting && o.format != "musicxml")
        pages = new StaffPageStream(s.song, s.table, s.options.View, chain.FirstTrackName());
    const StaffBook& book = pages ? pages->Book() : s.book;
    if (WritesOverInput(o, book)) return kUsageError;
    writing = true;
    if (exporting && o.format == "musicxml") {
        try {
            const std::string reason = chain.SaveScore(o.out);
            if (reason.empty()) return kOk;
            Report("korvel-cli: %s", reason.c_str());
        } catch (const SongTooLarge& e) {
            Report("korvel-cli: %s: %s", o.file.c_str(), e.what());
            return kReadError;
        }
        return kWriteError;
    }
    if (exporting) {
        std::vector<int> chosen = o.pages;
        if (const std::string missing = ChoosePages(book.PageCount, chosen); !missing.empty()) {
            Report("korvel-cli: %s: %s; the song has %d", o.file.c_str(), missing.c_str(),
                   book.PageCount);
            return Usage();
        }
        if (const std::string past = PagesPastLimit(book, chosen, s.song.Limits); !past.empty()) {
            Report("korvel-cli: %s: %s", o.file.c_str(), past.c_str());
            return kReadError;
        }
        const int threads = o.pageThreads > 0 ? o.pageThreads : std::min(JobCount(0), 8);
        std::string error = ExportPages(*pages, o.out, o.format, o.pages, program, threads);
        if (error.empty()) return kOk;
        Report("korvel-cli: %s", error.c_str());
        return kWriteError;
    }
    stage.print(stdout, s);
    // A write that failed earlier leaves only the error flag; the last errno says why.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return kOk;
    Report("korvel-cli: cannot write the table (%s)", std::strerror(errno));
    return kWriteError;
}

// Memory running out is a failure like another: said, and the writers leave no short file
// under the name asked for.
int Run(const Options& o, const char* program) {
    bool writing = false;
    try {
        return RunFile(o, program, writing);
    } catch (const std::bad_alloc&) {
        Report("korvel-cli: %s: there is not enough memory to %s", o.file.c_str(),
               writing ? "write it" : "read and draw it");
        return writing ? kWriteError : kReadError;
    }
}

// ---- several files ----

// The pages file would have, as the chain draws them for o; 0 when it cannot be drawn. In a
// process of its own, as every file of a batch runs.
int PageCount(const Options& o, const std::string& file) {
    // The pipe carries one int32_t from the child to the parent.
    int channel[2];
    if (::pipe(channel) != 0) return 0;
    // Text still in the stdio buffers would otherwise be copied into the child along with them.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(channel[0]);
        // Stays 0 when the file cannot be read, a track number is out of range, no track is
        // checked or an exception ends the attempt.
        int32_t count = 0;
        try {
            WorkChain chain;
            NoProgress progress;
            chain.Open(file, progress);
            if (TracksInRange(o, chain.Pending().song) &&
                chain.ChooseTracks(Choice(o, chain.Pending()))) {
                chain.ChooseResolution(ResolutionIndexOf(o.resolution));
                chain.RoundAndDraw({}, progress);
                count = chain.Pending().book.PageCount;
            }
        } catch (const std::exception&) {
        }
        const bool sent = ::write(channel[1], &count, sizeof count) == sizeof count;
        std::_Exit(sent ? 0 : 1);
    }
    ::close(channel[1]);
    // The parent has closed its own writing end, so a child that dies without writing brings end
    // of file instead of a wait without end. The read then returns 0 bytes, not 4, and the count
    // becomes 0.
    int32_t count = 0;
    if (pid < 0 || ::read(channel[0], &count, sizeof count) != sizeof count) count = 0;
    ::close(channel[0]);
    // Reaping the child here also keeps it away from RunMany, whose waitpid(-1) takes whichever
    // child ends.
    if (pid > 0) ::waitpid(pid, nullptr, 0);
    return count;
}

// The file of the clash that both inputs would write.
std::string ClashedFile(const Options& o, const OutputClash& clash, bool sameBase) {
    if (o.command == "dump") return clash.Name + "." + o.stage + ".tsv";
    if (o.format == "musicxml") return clash.Name + kMusicXmlExtension;
    if (o.format == "pdf") return clash.Name + ".pdf";
    // Two inputs with the same base clash from their first page on, so that page is named: base
    // out/a with --pages 3,4 and png gives out/a3.png. With different bases the clash's own name
    // is used without adding a number.
    const int page = o.pages.empty() ? 1 : o.pages.front();
    return clash.Name + (sameBase ? std::to_string(page) : "") + "." + o.format;
}

// Refuses a batch whose inputs would write the same file, before anything is written.
bool OutputsApart(const Options& o, const std::vector<std::string>& bases) {
    const bool numbered = o.command == "export" && o.format != "pdf" && o.format != "musicxml";
    const auto clash = FindOutputClash(bases, numbered, o.pages,
                                       [&](size_t i) { return PageCount(o, o.files[i]); });
    if (!clash) return true;
    const bool sameBase = bases[clash->First] == bases[clash->Second];
    Report("korvel-cli: %s and %s would both write %s", o.files[clash->First].c_str(),
           o.files[clash->Second].c_str(), ClashedFile(o, *clash, sameBase).c_str());
    return false;
}

// One file as its own run, in a process of its own: the song, Qt and any fault stay there.
int RunOne(Options o, const std::string& base, const char* program) {
    if (o.command == "export") {
        o.out = base;
        return Run(o, program);
    }
    // The table is written aside and renamed over its name, as every other output is.
    const std::string path = base + "." + o.stage + ".tsv";
    AsideFile aside(path);
    if (aside.Fd() < 0 || ::dup2(aside.Fd(), STDOUT_FILENO) < 0) {
        Report("korvel-cli: cannot write %s (%s)", path.c_str(),
               aside.Error().empty() ? std::strerror(errno) : aside.Error().c_str());
        return kWriteError;
    }
    int status = Run(o, program);
    if (status != kOk) return status;
    if (const std::string failure = aside.Commit(); !failure.empty()) {
        Report("korvel-cli: cannot write %s (%s)", path.c_str(), failure.c_str());
        return kWriteError;
    }
    return kOk;
}

// A started child, kept under its pid. The index points into the files and bases of the batch, and
// the parent closes errors once the child has been reaped.
struct Running {
    size_t index;
    std::FILE* errors; // the child's stderr
};

// What the child said, each line after the file's name; its exit status when it said nothing.
void ReportFailure(const std::string& file, std::FILE* errors, int raw) {
    Report("korvel-cli: %s: %s", file.c_str(), FailureText(file, errors, raw).c_str());
}

int RunMany(const Options& o, const char* program) {
    if (o.command == "dump" && !FindStage(o.stage)) return Usage();
    if (o.command == "export" && (!o.stage.empty() || !KnownFormat(o.format))) return Usage();
    const std::vector<std::string> bases = OutputBases(o.outDir, o.files);
    if (!OutputsApart(o, bases)) return kUsageError;
    std::error_code made;
    std::filesystem::create_directories(o.outDir, made);
    if (made) {
        Report("korvel-cli: cannot make the folder %s (%s)", o.outDir.c_str(),
               made.message().c_str());
        return kWriteError;
    }
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    const size_t jobs = size_t(JobCount(o.jobs));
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
                one.pageThreads = 1;
                one.file = o.files[next];
                const int status = RunOne(one, bases[next], program);
                std::fflush(nullptr);
                std::_Exit(status);
            }
            if (pid < 0) {
                Report("korvel-cli: %s: cannot start: %s", o.files[next].c_str(),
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
    // --help after a command too: the usage is what was asked for, not a mistake.
    if (std::any_of(argv + 1, argv + argc,
                    [](const char* a) { return std::strcmp(a, "--help") == 0; })) {
        const cli::Command* command = argc > 1 ? FindCommand(argv[1]) : nullptr;
        std::fputs((command ? CommandUsageText(*command) : UsageText()).c_str(), stdout);
        return kOk;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::puts(kVersion);
        return kOk;
    }
    auto options = Parse(argc, argv);
    if (!options) return Usage();
    if (options->command == "harmony") {
        HarmonyRun run;
        run.Files = options->files;
        run.FilesFrom = options->filesFrom;
        run.Format = options->format == "jsonl" ? HarmonyFormat::JsonLines : HarmonyFormat::Csv;
        run.Summary = options->summary;
        run.CsvPlain = options->csvPlain;
        run.Naming = options->names == "english" ? NoteNaming::English : NoteNaming::German;
        run.Out = options->out;
        run.OutDir = options->outDir;
        run.Jobs = options->jobs;
        run.ResolutionIndex = ResolutionIndexOf(options->resolution);
        run.Tracks = options->tracks;
        const int status = RunHarmony(run);
        std::fflush(nullptr);
        std::_Exit(status);
    }
    const bool many = options->files.size() > 1 || !options->outDir.empty();
    const int status = many ? RunMany(*options, argv[0]) : Run(*options, argv[0]);
    // Out without destructors: the song and, after an export, Qt's font and GUI state go with
    // the process.
    std::fflush(nullptr);
    std::_Exit(status);
}
