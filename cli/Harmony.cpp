/*
 * Analyses a list of songs, forking one child per file, and writes their tables in input order.
 * RunHarmony checks the output names and opens the list and the output; a Streamer then pulls
 * names from a NameSource and starts children up to the job limit. Each file has a Slot with two
 * temporary files, which the child fills and the parent reads once the slot is at the front of the
 * queue. A file that fails is reported and counted and the run goes on, while a failed write to
 * the shared output stops new starts.
 */
#include "cli/Harmony.h"

#include "chain/WorkChain.h"
#include "cli/ExitStatus.h"
#include "cli/Workers.h"
#include "rounding/RoundRows.h"
#include "song/OpenMIDIFile.h"
#include "song/TrackChoice.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvel::cli {

namespace {

// No path is longer; a longer name is refused without being held.
constexpr size_t kLongestName = PATH_MAX;

// The names to run: those of the command line, then those of a list, read as they are needed
// so that a list of any length costs the same memory. A list separates its names by NUL
// bytes (find -print0) or by newlines, as its first separator shows.
class NameSource {
  public:
    // Keeps a reference to `files`, which must outlive this object. A negative listFd means there
    // is no list.
    NameSource(const std::vector<std::string>& files, int listFd) : files_(files), fd_(listFd) {}

    // The next name; false after the last. A name too long for a path comes back cut, with
    // tooLong set.
    bool Next(std::string& name, bool& tooLong) {
        name.clear();
        tooLong = false;
        if (nextFile_ < files_.size()) {
            name = files_[nextFile_++];
            return true;
        }
        if (fd_ < 0) return false;
        for (;;) {
            // A last name without a separator still counts. Fill has set fd_ to -1 by then, so the
            // following call returns false at once.
            if (pos_ == len_ && !Fill()) return !name.empty() || tooLong;
            const char c = buffer_[pos_++];
            if (c == '\n' && separator_ == 0) separator_ = '\n';
            if (c == '\0' && separator_ == 0) separator_ = '\0';
            if (c == '\0' || (c == '\n' && separator_ == '\n')) {
                if (name.empty() && !tooLong) continue; // blank lines name nothing
                return true;
            }
            // The rest of an overlong name is read and dropped up to its separator, so that the
            // next call starts on a new name and not in the middle of this one.
            if (name.size() < kLongestName)
                name += c;
            else
                tooLong = true;
        }
    }

    bool ReadFailed() const { return readError_ != 0; }
    int ReadError() const { return readError_; }

  private:
    // Called only when the buffer is used up. At the end or on an error it drops the descriptor,
    // so nothing is read again; readError_ tells a failed list from a finished one.
    bool Fill() {
        pos_ = len_ = 0;
        for (;;) {
            const ssize_t got = ::read(fd_, buffer_, sizeof buffer_);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) readError_ = errno;
            if (got <= 0) {
                fd_ = -1;
                return false;
            }
            len_ = size_t(got);
            return true;
        }
    }

    const std::vector<std::string>& files_;
    size_t nextFile_ = 0;
    int fd_;
    char buffer_[65536];
    size_t pos_ = 0, len_ = 0;
    char separator_ = 0; // not yet known
    int readError_ = 0;
};

// ---- one file, in its own process ----

std::vector<bool> Choice(const std::optional<std::vector<int>>& tracks, const SongSession& s) {
    // Track numbers count from 1 and index without a test, so AnalyseFile must have checked them
    // first. With four items, {1, 3} gives true, false, true, false.
    if (!tracks) return DefaultTrackChoice(s.views.TrackItems);
    std::vector<bool> checked(s.views.TrackItems.size(), false);
    for (int k : *tracks) checked[static_cast<size_t>(k - 1)] = true;
    return checked;
}

// Writes the file's rows on standard output, or says on stderr why there are none.
int AnalyseFile(const HarmonyRun& run, const std::string& file, const HarmonyWriter& writer) {
    // Never freed: the process ends with the rows written.
    WorkChain& chain = *new WorkChain;
    NoProgress progress;
    try {
        chain.Open(file, progress);
    } catch (const MidiReadError& e) {
        std::fprintf(stderr, "korvel-cli: %s: %s\n", file.c_str(), e.Reason().c_str());
        return kReadError;
    }
    const Song& song = chain.Pending().song;
    if (song.EmptySong) {
        std::fprintf(stderr, "%s\n", kEmptySongMessage);
        return kEmptySong;
    }
    if (run.Tracks)
        for (int k : *run.Tracks)
            if (k < 1 || k > song.ListedCount) {
                std::fprintf(stderr, "korvel-cli: %s: no listed track %d (the file lists %d)\n",
                             file.c_str(), k, song.ListedCount);
                return kUsageError;
            }
    if (!chain.ChooseTracks(Choice(run.Tracks, chain.Pending()))) {
        std::fputs("No track is checked.\n", stderr);
        return kNoTrackChecked;
    }
    chain.ChooseResolution(run.ResolutionIndex);
    try {
        chain.RoundAndDraw(ChainOptions{}, progress, ChainDepth::Rounded);
    } catch (const SongTooLarge& e) {
        std::fprintf(stderr, "korvel-cli: %s: %s\n", file.c_str(), e.what());
        return kReadError;
    }
    // Up to here the session is read through Pending, from here on through Current.
    chain.Take();
    const SongSession& s = chain.Current();
    const HarmonyTable table = HarmonyOf(s.reader, s.song, s.table);
    const std::string text =
        run.Summary ? writer.Summary(file, SummaryOf(table)) : writer.Beats(file, table);
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Standard output is a temporary file here, so a full disk may show only when the buffer is
    // flushed. The exit status has to carry that to the parent.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return kOk;
    std::fprintf(stderr, "korvel-cli: cannot write the table (%s)\n", std::strerror(errno));
    return kWriteError;
}

// ---- the files in order ----

struct Slot {
    std::string File;
    std::FILE* Rows = nullptr;   // the child's stdout
    std::FILE* Errors = nullptr; // its stderr
    pid_t Pid = -1;
    // Also true for a file that never ran, which lets the queue move past it.
    bool Done = false;
    // The status as waitpid gives it, to be read with WIFEXITED and WEXITSTATUS; it has no meaning
    // when Refused is set.
    int Raw = 0;
    std::string Refused; // why the file never ran
};

// The child wrote through a descriptor that shares its file offset with `from`, so the position
// stands at the end of the data until rewind. False on a failed read as well as a failed write.
bool Copy(std::FILE* from, std::FILE* to) {
    std::rewind(from);
    char chunk[65536];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, from)) > 0;)
        if (std::fwrite(chunk, 1, got, to) != got) return false;
    return !std::ferror(from);
}

bool Put(const std::string& text, std::FILE* to) {
    return std::fwrite(text.data(), 1, text.size(), to) == text.size();
}

class Streamer {
  public:
    // Members are initialised in the order of their declaration, so jobs_ must stay declared
    // before window_. The window is four slots a job up to 256, but never under the job count: 8
    // jobs give 32, 100 give 256, 300 give 300.
    Streamer(const HarmonyRun& run, NameSource& names, std::FILE* out)
        : run_(run), names_(names), out_(out), writer_(run.Format, run.Summary),
          jobs_(size_t(JobCount(run.Jobs))),
          // Files finished ahead of a slow one wait for it; a few per job keep the cores busy.
          window_(std::max(jobs_, std::min<size_t>(4 * jobs_, 256))),
          known_(run.FilesFrom.empty() ? run.Files.size() : 0),
          single_(run.FilesFrom.empty() && run.Files.size() == 1),
          // Not over the rows themselves on the same terminal.
          terminal_(::isatty(STDERR_FILENO) == 1 &&
                    !(out == stdout && run.OutDir.empty() && ::isatty(STDOUT_FILENO) == 1)) {
        ::clock_gettime(CLOCK_REALTIME_COARSE, &started_);
    }

    // Each round fills the free job places, writes out the finished slots at the front, then
    // blocks until one child ends. The window bounds how many slots can pile up behind a slow
    // file, and with them the temporary files held open, two a slot.
    int Run() {
        // With a folder, each table gets its own header in WriteOwnTable instead.
        if (run_.OutDir.empty()) {
            if (!Put(writer_.Header(), out_)) writeErrno_ = errno, writeFailed_ = true;
            Flush();
        }
        bool more = true;
        for (;;) {
            while (more && !writeFailed_ && running_ < jobs_ && slots_.size() < window_) {
                std::string name;
                bool tooLong = false;
                if (!names_.Next(name, tooLong)) {
                    more = false;
                    break;
                }
                Start(name, tooLong);
            }
            // If A still runs while B and C behind it are done, nothing leaves the queue; when A
            // ends, all three are written in one pass. After a failed write the slots are only
            // closed.
            while (!slots_.empty() && slots_.front().Done) {
                if (!writeFailed_) Emit(slots_.front());
                Close(slots_.front());
                slots_.pop_front();
            }
            // After a failed write the children already running are still waited for, since their
            // slots must empty first.
            if (slots_.empty() && (!more || writeFailed_)) break;
            if (running_ == 0) continue; // room for more, or the next slot is done
            int raw = 0;
            const pid_t pid = ::waitpid(-1, &raw, 0);
            if (pid < 0 && errno == EINTR) continue;
            if (pid < 0) break; // no child left to wait for: cannot happen while one runs
            // Children end in any order, so the slot is found by its process id. Done slots are
            // skipped because the system may give the id of a reaped child to a newer one while
            // the old slot still waits in the queue.
            for (Slot& s : slots_)
                if (s.Pid == pid && !s.Done) {
                    s.Done = true;
                    s.Raw = raw;
                    --running_;
                }
        }
        if (terminal_ && done_ > 0) std::fputs("\r\033[K", stderr);
        if (names_.ReadFailed())
            std::fprintf(stderr, "korvel-cli: %s: cannot read the names (%s)\n",
                         run_.FilesFrom.c_str(), std::strerror(names_.ReadError()));
        // A failed shared output outranks every file's own status.
        if (writeFailed_) {
            std::fprintf(stderr, "korvel-cli: cannot write the table (%s)\n",
                         std::strerror(writeErrno_));
            return kWriteError;
        }
        // A list never counts as single, even when it holds one name.
        if (single_) return singleStatus_;
        return failed_ == 0 && !names_.ReadFailed() ? kOk : kSomeFilesFailed;
    }

  private:
    // ferror also catches an earlier write that failed although this flush succeeds. The errno of
    // the first failure is kept for the message in Run.
    void Flush() {
        if (std::fflush(out_) != 0 || std::ferror(out_)) {
            if (!writeFailed_) writeErrno_ = errno;
            writeFailed_ = true;
        }
    }

    // The slot joins the queue before anything can fail and begins as done, so a refused file
    // keeps its place in the output. Only a successful fork turns it into one to wait for.
    void Start(const std::string& name, bool tooLong) {
        slots_.emplace_back();
        Slot& s = slots_.back();
        s.File = name;
        s.Done = true;
        if (tooLong) {
            s.Refused = "the name is longer than " + std::to_string(kLongestName) + " bytes";
            return;
        }
        s.Rows = std::tmpfile();
        s.Errors = s.Rows ? std::tmpfile() : nullptr;
        // Buffered rows would be written again by the child.
        std::fflush(nullptr);
        const pid_t pid = s.Errors ? ::fork() : -1;
        if (pid == 0) {
            // Standard input may be the list of names, with an offset shared by parent and child;
            // a child reading it would take names away from the parent.
            const int none = ::open("/dev/null", O_RDONLY);
            if (none >= 0) ::dup2(none, STDIN_FILENO);
            ::dup2(::fileno(s.Rows), STDOUT_FILENO);
            ::dup2(::fileno(s.Errors), STDERR_FILENO);
            // This is the exit status when AnalyseFile throws; the handlers leave the message in
            // the Errors file, which Emit passes to FailureText.
            int status = kReadError;
            try {
                status = AnalyseFile(run_, name, writer_);
            } catch (const std::bad_alloc&) {
                std::fprintf(stderr, "korvel-cli: %s: out of memory\n", name.c_str());
            } catch (const std::exception& e) {
                std::fprintf(stderr, "korvel-cli: %s: %s\n", name.c_str(), e.what());
            }
            // _Exit flushes no streams and runs no destructors or exit handlers. The handlers
            // belong to the parent, whose state the child only copied, so the two streams are
            // flushed by hand.
            std::fflush(stdout);
            std::fflush(stderr);
            std::_Exit(status);
        }
        if (pid < 0) {
            s.Refused = std::string("cannot start: ") + std::strerror(errno);
            return;
        }
        s.Pid = pid;
        s.Done = false;
        ++running_;
    }

    // A file from tmpfile is deleted when closed, so this frees its disk space too. Either pointer
    // may be null when a file could not be made.
    static void Close(Slot& s) {
        if (s.Rows) std::fclose(s.Rows);
        if (s.Errors) std::fclose(s.Errors);
        s.Rows = s.Errors = nullptr;
    }

    // Only the last extension goes: in/a.b.mid with the folder out gives out/a.b.harmony.csv.
    std::string OutputOf(const std::string& file) const {
        namespace fs = std::filesystem;
        const std::string ending = std::string(run_.Summary ? ".summary" : ".harmony") +
                                   (run_.Format == HarmonyFormat::Csv ? ".csv" : ".jsonl");
        return (fs::path(run_.OutDir) / fs::path(file).stem()).string() + ending;
    }

    // A table in the folder written since this run started is another file's of that name.
    bool WrittenByThisRun(const std::string& path) const {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return false;
        const timespec m = st.st_mtim;
        // An equal stamp counts as written by this run, as the coarse clock may not have ticked
        // between the start and the write.
        return m.tv_sec > started_.tv_sec ||
               (m.tv_sec == started_.tv_sec && m.tv_nsec >= started_.tv_nsec);
    }

    // One file's own table in the folder; why it could not be written, or nothing.
    std::string WriteOwnTable(const Slot& s, bool ok, const std::string& reason) {
        const std::string path = OutputOf(s.File);
        // Names on the command line were compared in RunHarmony before the start; those of a list
        // are not known ahead, so the file's time has to tell.
        if (!run_.FilesFrom.empty() && WrittenByThisRun(path))
            return "another file of this name wrote " + path;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return "cannot write " + path + " (" + std::strerror(errno) + ")";
        bool written = Put(writer_.Header(), f);
        written = (ok ? Copy(s.Rows, f) : Put(writer_.Failure(s.File, reason), f)) && written;
        // fclose writes the last buffered bytes, so it can be the first call to fail.
        if (std::fclose(f) != 0) written = false;
        return written ? "" : "cannot write " + path;
    }

    void Emit(const Slot& s) {
        // A child ended by a signal has not exited and has no status of its own; it is given
        // kReadError below.
        const bool exited = s.Refused.empty() && WIFEXITED(s.Raw);
        bool ok = exited && WEXITSTATUS(s.Raw) == kOk;
        std::string reason;
        if (!ok) reason = s.Refused.empty() ? FailureText(s.File, s.Errors, s.Raw) : s.Refused;
        int status = ok ? kOk : exited ? WEXITSTATUS(s.Raw) : kReadError;
        if (!run_.OutDir.empty()) {
            // A table that cannot be written in the folder fails this file alone. In the other
            // branch the output is shared, so a failed write ends the run.
            const std::string unwritten = WriteOwnTable(s, ok, reason);
            if (!unwritten.empty()) {
                ok = false;
                reason = unwritten;
                status = kWriteError;
            }
        } else {
            if (ok ? !Copy(s.Rows, out_) : !Put(writer_.Failure(s.File, reason), out_)) {
                writeErrno_ = errno;
                writeFailed_ = true;
            }
            Flush(); // each file's rows as soon as they are in order
        }
        ++done_;
        // Erases the progress line, so that a message does not run on from it.
        if (terminal_) std::fputs("\r\033[K", stderr);
        if (!ok) {
            ++failed_;
            std::fprintf(stderr, "korvel-cli: %s: %s\n", s.File.c_str(), reason.c_str());
        }
        singleStatus_ = status;
        if (!terminal_) return;
        if (known_ > 0)
            std::fprintf(stderr, "%zu of %zu files, %zu failed", done_, known_, failed_);
        else
            std::fprintf(stderr, "%zu files, %zu failed", done_, failed_);
    }

    const HarmonyRun& run_;
    NameSource& names_;
    std::FILE* out_;
    const HarmonyWriter writer_;
    const size_t jobs_;
    const size_t window_;
    const size_t known_; // how many files, when the command line names them all
    const bool single_;  // its status is the run's
    const bool terminal_;
    // Taken from the coarse clock, which file times commonly come from; a finer one could read
    // later than the stamp of a file written just afterwards.
    timespec started_{};
    std::deque<Slot> slots_; // in input order, the next to write first
    // running_ counts the slots that are not Done: Start raises it after a fork, Run lowers it
    // when the child is reaped.
    size_t running_ = 0, done_ = 0, failed_ = 0;
    bool writeFailed_ = false;
    int writeErrno_ = 0;
    int singleStatus_ = kOk;
};

} // namespace

int RunHarmony(const HarmonyRun& run) {
    if (!run.OutDir.empty() && run.FilesFrom.empty()) {
        // Only stems are compared, since folder and ending are the same for all: a/x.mid and
        // b/x.mid would both write x.harmony.csv.
        std::set<std::string> stems;
        for (const std::string& file : run.Files)
            if (!stems.insert(std::filesystem::path(file).stem().string()).second) {
                std::fputs("korvel-cli: two files would write the same outputs\n", stderr);
                return kUsageError;
            }
    }
    int listFd = -1;
    if (run.FilesFrom == "-") {
        listFd = STDIN_FILENO;
    } else if (!run.FilesFrom.empty()) {
        listFd = ::open(run.FilesFrom.c_str(), O_RDONLY | O_CLOEXEC);
        if (listFd < 0) {
            std::fprintf(stderr, "korvel-cli: %s: cannot open the list (%s)\n",
                         run.FilesFrom.c_str(), std::strerror(errno));
            return kReadError;
        }
    }
    std::FILE* out = stdout;
    // Opening truncates the file, so it comes after the list has been opened: a wrong list name
    // leaves an earlier table intact. With OutDir set, Out is not used.
    if (run.OutDir.empty() && !run.Out.empty()) out = std::fopen(run.Out.c_str(), "wb");
    if (!out) {
        std::fprintf(stderr, "korvel-cli: cannot write %s (%s)\n", run.Out.c_str(),
                     std::strerror(errno));
        return kWriteError;
    }
    NameSource names(run.Files, listFd);
    int status = Streamer(run, names, out).Run();
    // fclose stands before the status test so that the file is closed in either case; a write
    // error already reported is not reported twice.
    if (out != stdout && std::fclose(out) != 0 && status != kWriteError) {
        std::fprintf(stderr, "korvel-cli: cannot write %s (%s)\n", run.Out.c_str(),
                     std::strerror(errno));
        status = kWriteError;
    }
    return status;
}

} // namespace korvel::cli
