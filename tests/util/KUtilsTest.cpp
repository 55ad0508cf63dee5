/*
 * Runs the file-copying and file-replacing functions on real files in a scratch folder and
 * compares the bytes, modes and messages that come out. A test writes a patterned source with
 * Write, makes the call under test and reads the result back with Read or lstat. The fixture
 * empties the folder before a test and deletes it afterwards, so a test can count what is left in
 * it. The working directory, umask, file size limit and signal handling belong to the whole
 * process, so tests that change them put them back for those that follow.
 */
#include "util/KUtils.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvel {
namespace {

namespace fs = std::filesystem;

class KUtilsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time apart. Tests within one
        // process share the name, hence the removal before the folder is made.
        dir_ = fs::temp_directory_path() / ("korvel-copy-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // Deleting the entries needs the owner's rights on the folder itself, so they are set
        // before the removal.
        fs::permissions(dir_, fs::perms::owner_all);
        fs::remove_all(dir_);
    }
    std::string Write(const std::string& name, size_t size) {
        std::string bytes;
        // The pattern repeats after 251 bytes, and 8192 is no multiple of 251, so a block of 8192
        // bytes that is repeated, dropped or swapped changes the content.
        for (size_t i = 0; i < size; ++i) bytes += char(i * 7 % 251);
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // the caller gets the path.
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        return (dir_ / name).string();
    }
    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    fs::path dir_;
};

TEST_F(KUtilsTest, CopiesEveryByteWhateverTheBufferCount) {
    // The sizes are nothing, 8192 bytes, 20480 bytes (two and a half times 8192) and 100. The last
    // is copied over the 20480-byte copy, so it also shows that the old tail is cut off.
    for (size_t size : {size_t(0), size_t(8192), size_t(8192 * 5 / 2), size_t(100)}) {
        std::string source = Write("song.mid", size);
        CopyFileTo(source, (dir_ / "copy.mid").string());
        EXPECT_EQ(Read(dir_ / "copy.mid"), Read(source)) << size;
    }
}

TEST_F(KUtilsTest, AFolderGetsTheSourcesName) {
    std::string source = Write("song.mid", 300);
    fs::create_directories(dir_ / "out");
    CopyFileTo(source, (dir_ / "out").string());
    // This second copy finds the file the first one made, so a trailing slash and an existing
    // target are tried together.
    CopyFileTo(source, (dir_ / "out").string() + "/");
    EXPECT_EQ(Read(dir_ / "out" / "song.mid"), Read(source));
}

TEST_F(KUtilsTest, ARelativeDestinationIsMadeFull) {
    std::string source = Write("song.mid", 300);
    fs::path here = fs::current_path();
    fs::current_path(dir_);
    CopyFileTo(source, "relative.mid");
    fs::current_path(here);
    EXPECT_EQ(Read(dir_ / "relative.mid"), Read(source));
}

TEST_F(KUtilsTest, CopyOntoItselfLeavesTheFile) {
    std::string source = Write("song.mid", 9000);
    // Read before the call, because afterwards source and copy are the same file and would agree
    // even if it had been emptied.
    std::string before = Read(source);
    CopyFileTo(source, source);
    EXPECT_EQ(Read(source), before);
}

TEST_F(KUtilsTest, ErrorsNameTheFile) {
    std::string missing = (dir_ / "missing.mid").string();
    try {
        CopyFileTo(missing, (dir_ / "x.mid").string());
        ADD_FAILURE();
    } catch (const FileCopyError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file " + missing);
    }
    std::string source = Write("song.mid", 10);
    // The source exists here but the folders "no/such" do not, so it is creating the target that
    // fails.
    std::string target = (dir_ / "no" / "such" / "x.mid").string();
    try {
        CopyFileTo(source, target);
        ADD_FAILURE();
    } catch (const FileCopyError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create file " + target);
    }
}

TEST_F(KUtilsTest, AFailedWriteIsReportedAndTheHalfCopyRemoved) {
    // A file size limit makes the write fail half way, as a full disk would.
    std::string source = Write("song.mid", 20000);
    std::string target = (dir_ / "half.mid").string();
    struct rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be set again
    // without privileges. 10000 bytes is half of the 20000-byte source.
    small.rlim_cur = 10000;
    // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write returns an error instead.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &small);
    std::string message;
    try {
        CopyFileTo(source, target);
    } catch (const FileCopyError& e) {
        message = e.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(message, "Cannot write file " + target);
    EXPECT_FALSE(fs::exists(target));
}

// A replaced file keeps a regular file's permission bits, never set-user-id, set-group-id or
// sticky bits, and never takes the mode of what a link points at.
TEST_F(KUtilsTest, AReplacedFilesModeIsARegularFilesPermissions) {
    // With this mask a file created with mode 0666 ends up as 0644, the value expected wherever
    // there is no regular file whose mode could be kept.
    const mode_t mask = ::umask(022);
    const fs::path setuid = dir_ / "setuid";
    Write("setuid", 10);
    ::chmod(setuid.c_str(), 06777);
    const struct {
        const char* what;
        std::function<void(const fs::path&)> make;
        mode_t expected;
    } cases[] = {
        {"nothing", [](const fs::path&) {}, 0644},
        {"a regular file",
         [&](const fs::path& p) { Write(p.filename(), 1), ::chmod(p.c_str(), 0640); }, 0640},
        {"a set-user-id file",
         [&](const fs::path& p) { Write(p.filename(), 1), ::chmod(p.c_str(), 06755); }, 0755},
        {"a link to a set-user-id file", [&](const fs::path& p) { fs::create_symlink(setuid, p); },
         0644},
        {"a link to a device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, 0644},
    };
    for (const auto& c : cases) {
        const fs::path target = dir_ / "replaced";
        // Removes a link itself and not what it points at, so the set-user-id file outlives the
        // cases that link to it.
        fs::remove(target);
        c.make(target);
        EXPECT_EQ(ReplaceFileText(target.string(), "new"), "") << c.what;
        struct stat st {};
        // lstat does not follow links, so a link still in place would show up as a link and fail
        // the regular file check.
        ASSERT_EQ(::lstat(target.c_str(), &st), 0) << c.what;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << c.what;
        EXPECT_EQ(st.st_mode & 07777, c.expected) << c.what;
    }
    struct stat st {};
    ::stat(setuid.c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, mode_t(06777)); // the link's target untouched
    ::umask(mask);
}

TEST_F(KUtilsTest, NothingIsWrittenInTheFolderOfDevices) {
    // The last name's parent is written "/dev/shm/..", which is /dev again, so comparing the
    // parent's spelling with "/dev" would miss it.
    for (const char* name : {"/dev/full.musicxml", "/dev/null", "/dev/shm/../full.x"})
        EXPECT_EQ(ReplaceFileText(name, "x"), "it is in /dev, the folder of devices") << name;
    EXPECT_FALSE(fs::exists("/dev/full.musicxml"));
}

// Until it is committed, an aside file leaves the older file whole; a failed write removes it.
TEST_F(KUtilsTest, AnAsideFileReplacesOnlyWhenWhole) {
    const std::string path = Write("table.csv", 100);
    const std::string before = Read(path);
    {
        AsideFile aside(path);
        ASSERT_GE(aside.Fd(), 0);
        ASSERT_EQ(::write(aside.Fd(), "cut", 3), 3);
        EXPECT_EQ(aside.Commit(ENOSPC), std::strerror(ENOSPC));
    }
    EXPECT_EQ(Read(path), before);
    {
        AsideFile aside(path);
        ASSERT_EQ(::write(aside.Fd(), "whole", 5), 5);
    } // ended without a commit
    EXPECT_EQ(Read(path), before);
    AsideFile aside(path);
    ASSERT_EQ(::write(aside.Fd(), "whole", 5), 5);
    EXPECT_EQ(aside.Commit(), "");
    EXPECT_EQ(Read(path), "whole");
    // One entry, the table itself, means that none of the three aside files is left. The third
    // object is still alive here, so its file has to be gone after Commit and not just after
    // destruction.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

} // namespace
} // namespace korvel
