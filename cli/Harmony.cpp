#include "cli/Harmony.h"

#include "chain/WorkChain.h"
#include "cli/ExitStatus.h"
#include "cli/Table.h"
#include "cli/Workers.h"
#include "rounding/RoundRows.h"
#include "song/OpenMIDIFile.h"
#include "song/TrackChoice.h"
#include "util/KUtils.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <ostream>
#include <poll.h>
#include <set>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unordered_set>
#include <utility>
#include <vector>

namespace korvel::cli {

namespace {

// No path is longer; a longer name is refused without being held.
constexpr size_t kLongestName = PATH_MAX;

enum class NameState { Name, Wait, End };

// The names to run: those of the command line, then those of a list, read as they are needed
// so that a list of any length costs the same memory. A list separates its names by NUL
// bytes (find -print0) or by newlines, as the first bytes read that hold one show.
class NameSource {
  public:
    // Keeps a reference to `files`, which must outlive this object. A negative listFd means there
    // is no list.
    NameSource(const std::vector<std::string>& files, int listFd) : files_(files), fd_(listFd) {}

    // The next name when it is at hand; Wait while the list has not sent it yet (poll Fd()),
    // End after the last. A name too long for a path comes back cut, with tooLong set.
    NameState Take(std::string& name, bool& tooLong) {
        if (nextFile_ < files_.size()) {
            name = files_[nextFile_++];
            tooLong = false;
            return NameState::Name;
        }
        for (;;) {
            if (pos_ == len_) {
                if (fd_ >= 0 && !Ready()) return NameState::Wait;
                if (fd_ >= 0 && Fill()) continue;
                // The list's end ends a name without its separator.
                if (partial_.empty() && !partialTooLong_) return NameState::End;
                return Hand(name, tooLong);
            }
            const char c = buffer_[pos_++];
            if (c == '\0' || (c == '\n' && separator_ == '\n')) {
                if (partial_.empty() && !partialTooLong_) continue; // blank lines name nothing
                return Hand(name, tooLong);
            }
            if (partial_.size() < kLongestName)
                partial_ += c;
            else
                partialTooLong_ = true;
        }
    }

    int Fd() const { return fd_; } // -1 once the list is read
    bool ReadFailed() const { return readError_ != 0; }
    int ReadError() const { return readError_; }

  private:
    NameState Hand(std::string& name, bool& tooLong) {
        name.swap(partial_);
        tooLong = partialTooLong_;
        partial_.clear();
        partialTooLong_ = false;
        return NameState::Name;
    }

    // Whether a read would not block: a pipe or a terminal may send the next name later.
    bool Ready() const {
        pollfd p{fd_, POLLIN, 0};
        int got;
        do got = ::poll(&p, 1, 0);
        while (got < 0 && errno == EINTR);
        return got != 0;
    }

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
            // The first bytes that hold a separator tell which: a NUL among them makes every
            // newline part of a name, as find -print0 writes them.
            if (separator_ == kUnknown && std::memchr(buffer_, '\0', len_)) separator_ = '\0';
            if (separator_ == kUnknown && std::memchr(buffer_, '\n', len_)) separator_ = '\n';
            return true;
        }
    }

    const std::vector<std::string>& files_;
    size_t nextFile_ = 0;
    int fd_;
    char buffer_[65536];
    size_t pos_ = 0, len_ = 0;
    static constexpr int kUnknown = -1; // NUL is a separator too
    int separator_ = kUnknown;
    std::string partial_; // the name being read
    bool partialTooLong_ = false;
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
        Report("korvel-cli: %s: %s", file.c_str(), e.Reason().c_str());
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
                Report("korvel-cli: %s: no listed track %d (the file lists %d)", file.c_str(), k,
                       song.ListedCount);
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
        Report("korvel-cli: %s: %s", file.c_str(), e.what());
        return kReadError;
    }
    chain.Take();
    const SongSession& s = chain.Current();
    const HarmonyTable table = HarmonyOf(s.reader, s.song, s.table);
    const std::string text =
        run.Summary ? writer.Summary(file, SummaryOf(table)) : writer.Beats(file, table);
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return kOk;
    Report("korvel-cli: cannot write the table (%s)", std::strerror(errno));
    return kWriteError;
}

// ---- the files in order ----

// A descriptor readable once the child has ended, to poll beside the list; -1 on a kernel
// without them. Called by number: glibc's own declaration cannot be linked from C++.
int PidFd(pid_t pid) {
    return int(::syscall(SYS_pidfd_open, pid, 0));
}

struct Slot {
    std::string File;
    std::FILE* Rows = nullptr;   // the child's stdout
    std::FILE* Errors = nullptr; // its stderr
    pid_t Pid = -1;
    int PidFd = -1; // readable once the child has ended
    bool Done = false;
    int Raw = 0;
    std::string Refused;     // why the file never ran
    bool OverOutput = false; // refused: reading it, or writing its table, would meet this run's
};

// A child's rows from the start of its file, chunk by chunk, to put(bytes, size), which says
// whether it took them.
template <typename Put> bool CopyRows(std::FILE* from, Put put) {
    std::rewind(from);
    char chunk[65536];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, from)) > 0;)
        if (!put(chunk, got)) return false;
    return !std::ferror(from);
}

bool Put(const std::string& text, std::FILE* to) {
    return std::fwrite(text.data(), 1, text.size(), to) == text.size();
}

class Streamer {
  public:
    Streamer(const HarmonyRun& run, NameSource& names, std::FILE* out, std::string outAside,
             CsvOptions csv)
        : run_(run), names_(names), out_(out), outAside_(std::move(outAside)),
          writer_(run.Format, run.Summary, csv, run.Naming), jobs_(size_t(JobCount(run.Jobs))),
          // Files finished ahead of a slow one wait for it; a few per job keep the cores busy.
          window_(std::max(jobs_, std::min<size_t>(4 * jobs_, 256))),
          known_(run.FilesFrom.empty() ? run.Files.size() : 0),
          single_(run.FilesFrom.empty() && run.Files.size() == 1),
          // Not over the rows themselves on the same terminal.
          terminal_(::isatty(STDERR_FILENO) == 1 && !csv.Terminal) {}

    int Run() {
        if (run_.OutDir.empty()) {
            if (!Put(writer_.Header(), out_)) writeErrno_ = errno, writeFailed_ = true;
            Flush();
        }
        bool more = true;
        for (;;) {
            bool waiting = false; // for the list to send the next name
            while (more && !writeFailed_ && running_ < jobs_ && slots_.size() < window_) {
                std::string name;
                bool tooLong = false;
                const NameState got = names_.Take(name, tooLong);
                if (got == NameState::End) more = false;
                if (got == NameState::Wait) waiting = true;
                if (got != NameState::Name) break;
                Start(name, tooLong);
            }
            Reap();
            // Rows already in order go out now, not when the next name arrives.
            while (!slots_.empty() && slots_.front().Done) {
                if (!writeFailed_) Emit(slots_.front());
                Close(slots_.front());
                slots_.pop_front();
            }
            if (slots_.empty() && (!more || writeFailed_)) break;
            if (waiting || running_ > 0) Await(waiting);
        }
        if (terminal_ && done_ > 0) std::fputs("\r\033[K", stderr);
        if (names_.ReadFailed())
            Report("korvel-cli: %s: cannot read the names (%s)", run_.FilesFrom.c_str(),
                   std::strerror(names_.ReadError()));
        if (writeFailed_) {
            Report("korvel-cli: cannot write the table (%s)", std::strerror(writeErrno_));
            return kWriteError;
        }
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

    // Until a child ends or, when `names`, the list sends more.
    void Await(bool names) {
        std::vector<pollfd> fds;
        if (names && names_.Fd() >= 0) fds.push_back({names_.Fd(), POLLIN, 0});
        bool everyChild = true;
        for (const Slot& s : slots_)
            if (!s.Done) {
                if (s.PidFd >= 0) fds.push_back({s.PidFd, POLLIN, 0});
                everyChild = everyChild && s.PidFd >= 0;
            }
        if (fds.empty() && running_ > 0) {
            WaitForAnyChild();
            return;
        }
        // A child without a pidfd (an old kernel) is looked at now and then.
        const int timeout = everyChild ? -1 : 100;
        while (::poll(fds.data(), fds.size(), timeout) < 0 && errno == EINTR) {
        }
    }

    void WaitForAnyChild() {
        int raw = 0;
        const pid_t pid = ::waitpid(-1, &raw, 0);
        if (pid > 0) Ended(pid, raw);
    }

    void Reap() {
        int raw = 0;
        for (pid_t pid; running_ > 0 && (pid = ::waitpid(-1, &raw, WNOHANG)) > 0;) Ended(pid, raw);
    }

    void Ended(pid_t pid, int raw) {
        for (Slot& s : slots_)
            if (s.Pid == pid && !s.Done) {
                s.Done = true;
                s.Raw = raw;
                if (s.PidFd >= 0) ::close(s.PidFd);
                s.PidFd = -1;
                --running_;
            }
    }

    // Why a name may not be read, when reading it would read what this run writes.
    std::string OverOutput(const std::string& name) const {
        if (!run_.Out.empty() && (SameFile(name, run_.Out) || SameFile(name, outAside_)))
            return "it is the table being written (--out " + run_.Out + ")";
        if (!run_.OutDir.empty() && SameFile(name, OutputOf(name)))
            return "its table " + OutputOf(name) + " would be written over it";
        if (!run_.OutDir.empty() && !run_.FilesFrom.empty() && run_.FilesFrom != "-" &&
            SameFile(run_.FilesFrom, OutputOf(name)))
            return "its table " + OutputOf(name) + " would be written over the list of names";
        return "";
    }

    void Start(const std::string& name, bool tooLong) {
        slots_.emplace_back();
        Slot& s = slots_.back();
        s.File = name;
        s.Done = true;
        if (tooLong) {
            s.Refused = "the name is longer than " + std::to_string(kLongestName) + " bytes";
            return;
        }
        if (s.Refused = OverOutput(name); !s.Refused.empty()) {
            s.OverOutput = true;
            return;
        }
        s.Rows = std::tmpfile();
        s.Errors = s.Rows ? std::tmpfile() : nullptr;
        // Buffered rows would be written again by the child.
        std::fflush(nullptr);
        const pid_t pid = s.Errors ? ::fork() : -1;
        if (pid == 0) RunChild(s, name);
        if (pid < 0) {
            s.Refused = std::string("cannot start: ") + std::strerror(errno);
            return;
        }
        s.Pid = pid;
        s.PidFd = PidFd(pid);
        s.Done = false;
        ++running_;
    }

    [[noreturn]] void RunChild(const Slot& s, const std::string& name) const {
        const int none = ::open("/dev/null", O_RDONLY);
        if (none >= 0) ::dup2(none, STDIN_FILENO);
        ::dup2(::fileno(s.Rows), STDOUT_FILENO);
        ::dup2(::fileno(s.Errors), STDERR_FILENO);
        int status = kReadError;
        try {
            status = AnalyseFile(run_, name, writer_);
        } catch (const std::bad_alloc&) {
            Report("korvel-cli: %s: out of memory", name.c_str());
        } catch (const std::exception& e) {
            Report("korvel-cli: %s: %s", name.c_str(), e.what());
        }
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(status);
    }

    static void Close(Slot& s) {
        if (s.Rows) std::fclose(s.Rows);
        if (s.Errors) std::fclose(s.Errors);
        if (s.PidFd >= 0) ::close(s.PidFd);
        s.Rows = s.Errors = nullptr;
        s.PidFd = -1;
    }

    // Only the last extension goes: in/a.b.mid with the folder out gives out/a.b.harmony.csv.
    std::string OutputOf(const std::string& file) const {
        namespace fs = std::filesystem;
        const std::string ending = std::string(run_.Summary ? ".summary" : ".harmony") +
                                   (run_.Format == HarmonyFormat::Csv ? ".csv" : ".jsonl");
        return (fs::path(run_.OutDir) / fs::path(file).stem()).string() + ending;
    }

    // A table in the folder that this run wrote is another file's of that name. Known by the
    // files themselves, not by their times, which a shared folder's clock may set ahead.
    bool WrittenByThisRun(const std::string& path) const {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 && written_.count(FileId(st)) > 0;
    }

    static uint64_t FileId(const struct stat& st) {
        return uint64_t(st.st_ino) ^ (uint64_t(st.st_dev) << 48);
    }

    void Wrote(const std::string& path) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0) written_.insert(FileId(st));
    }

    // One file's own table in the folder, written aside and renamed over an older one; why it
    // could not be written, or nothing.
    std::string WriteOwnTable(const Slot& s, bool ok, const std::string& reason) {
        const std::string path = OutputOf(s.File);
        if (!run_.FilesFrom.empty() && WrittenByThisRun(path))
            return "another file of this name wrote " + path;
        bool copied = true;
        const std::string failure = ReplaceFileWith(path, [&](std::ostream& out) {
            out << writer_.Header();
            if (ok)
                copied = CopyRows(s.Rows, [&](const char* bytes, size_t size) {
                    return bool(out.write(bytes, std::streamsize(size)));
                });
            else
                out << writer_.Failure(s.File, reason);
        });
        if (!failure.empty()) return "cannot write " + path + " (" + failure + ")";
        if (!run_.FilesFrom.empty()) Wrote(path);
        return copied ? "" : "cannot write " + path;
    }

    void Emit(const Slot& s) {
        const bool exited = s.Refused.empty() && WIFEXITED(s.Raw);
        bool ok = exited && WEXITSTATUS(s.Raw) == kOk;
        std::string reason;
        if (!ok) reason = s.Refused.empty() ? FailureText(s.File, s.Errors, s.Raw) : s.Refused;
        int status = ok ? kOk : exited ? WEXITSTATUS(s.Raw) : kReadError;
        if (s.OverOutput) status = kUsageError;
        if (!run_.OutDir.empty() && !s.OverOutput) {
            const std::string unwritten = WriteOwnTable(s, ok, reason);
            if (!unwritten.empty()) {
                ok = false;
                reason = unwritten;
                status = kWriteError;
            }
        } else {
            const auto put = [&](const char* bytes, size_t size) {
                return std::fwrite(bytes, 1, size, out_) == size;
            };
            if (ok ? !CopyRows(s.Rows, put) : !Put(writer_.Failure(s.File, reason), out_)) {
                writeErrno_ = errno;
                writeFailed_ = true;
            }
            Flush(); // each file's rows as soon as they are in order
        }
        ++done_;
        if (terminal_) std::fputs("\r\033[K", stderr);
        if (!ok) {
            ++failed_;
            Report("korvel-cli: %s: %s", s.File.c_str(), reason.c_str());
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
    const std::string outAside_; // where --out is being written until the end
    const HarmonyWriter writer_;
    const size_t jobs_;
    const size_t window_;
    const size_t known_; // how many files, when the command line names them all
    const bool single_;  // its status is the run's
    const bool terminal_;
    std::unordered_set<uint64_t> written_; // the tables of --out-dir, with names from a list
    std::deque<Slot> slots_;               // in input order, the next to write first
    // running_ counts the slots that are not Done: Start raises it after a fork, Run lowers it
    // when the child is reaped.
    size_t running_ = 0, done_ = 0, failed_ = 0;
    bool writeFailed_ = false;
    int writeErrno_ = 0;
    int singleStatus_ = kOk;
};

} // namespace

namespace {

// Why --out may not be written: it names a file this run reads.
std::string OutIsInput(const HarmonyRun& run, int listFd) {
    for (const std::string& file : run.Files)
        if (SameFile(file, run.Out)) return "--out " + run.Out + " is " + file + ", which is read";
    struct stat list {
    }, out{};
    if (listFd >= 0 && ::fstat(listFd, &list) == 0 && ::stat(run.Out.c_str(), &out) == 0 &&
        list.st_dev == out.st_dev && list.st_ino == out.st_ino)
        return "--out " + run.Out + " is the list of names";
    return "";
}

int OpenList(const std::string& list) {
    if (list == "-") return STDIN_FILENO;
    if (list.empty()) return -1;
    const int fd = ::open(list.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        Report("korvel-cli: %s: cannot open the list (%s)", list.c_str(), std::strerror(errno));
    return fd;
}

// The rows into --out, written aside and renamed over an older table only when whole.
int RunIntoFile(const HarmonyRun& run, NameSource& names, CsvOptions csv) {
    AsideFile aside(run.Out);
    const int fd = aside.Fd() >= 0 ? ::dup(aside.Fd()) : -1;
    std::FILE* out = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!out) {
        Report("korvel-cli: cannot write %s (%s)", run.Out.c_str(),
               aside.Error().empty() ? std::strerror(errno) : aside.Error().c_str());
        if (fd >= 0) ::close(fd);
        return kWriteError;
    }
    int status = Streamer(run, names, out, aside.Path(), csv).Run();
    const int closed = std::fclose(out) == 0 ? 0 : errno;
    if (status == kWriteError) return status; // the older table stays
    if (const std::string failure = aside.Commit(closed); !failure.empty()) {
        Report("korvel-cli: cannot write %s (%s)", run.Out.c_str(), failure.c_str());
        status = kWriteError;
    }
    return status;
}

} // namespace

int RunHarmony(const HarmonyRun& run) {
    if (!run.OutDir.empty() && run.FilesFrom.empty()) {
        std::set<std::string> stems;
        for (const std::string& file : run.Files)
            if (!stems.insert(std::filesystem::path(file).stem().string()).second) {
                std::fputs("korvel-cli: two files would write the same outputs\n", stderr);
                return kUsageError;
            }
    }
    if (!run.OutDir.empty()) {
        std::error_code made;
        std::filesystem::create_directories(run.OutDir, made);
        if (made) {
            Report("korvel-cli: cannot make the folder %s (%s)", run.OutDir.c_str(),
                   made.message().c_str());
            return kWriteError;
        }
    }
    const int listFd = OpenList(run.FilesFrom);
    if (!run.FilesFrom.empty() && listFd < 0) return kReadError;
    const bool intoFile = run.OutDir.empty() && !run.Out.empty();
    if (intoFile)
        if (const std::string clash = OutIsInput(run, listFd); !clash.empty()) {
            Report("korvel-cli: %s; nothing was written", clash.c_str());
            return kUsageError;
        }
    CsvOptions csv;
    csv.Plain = run.CsvPlain;
    csv.Terminal = run.OutDir.empty() && !intoFile && ::isatty(STDOUT_FILENO) == 1;
    NameSource names(run.Files, listFd);
    if (intoFile) return RunIntoFile(run, names, csv);
    return Streamer(run, names, stdout, "", csv).Run();
}

} // namespace korvel::cli
