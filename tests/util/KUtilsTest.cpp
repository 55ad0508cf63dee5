/*
 * Runs CopyFileTo on real files in a scratch folder and compares the bytes, the place of the copy
 * and the exact messages of FileCopyError. SetUp makes the folder anew for each test and TearDown
 * deletes it; between them Write puts a patterned source there and Read fetches bytes back. Two
 * tests change state of the whole process, the current folder and the file size limit, and put it
 * back before they check results.
 */
#include "util/KUtils.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

namespace korvel {
namespace {

namespace fs = std::filesystem;

class KUtilsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        dir_ = fs::temp_directory_path() / ("korvel-copy-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        fs::permissions(dir_, fs::perms::owner_all);
        fs::remove_all(dir_);
    }
    std::string Write(const std::string& name, size_t size) {
        std::string bytes;
        // The pattern repeats only after 251 bytes, which does not divide 8192, so blocks of that
        // size differ and one written twice or out of order shows.
        for (size_t i = 0; i < size; ++i) bytes += char(i * 7 % 251);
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
    // 20480 bytes are two and a half times 8192. The 100 bytes come last: they must replace the
    // longer copy of the pass before without leaving its tail.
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
    small.rlim_cur = 10000;
    // By default SIGXFSZ ends the process; ignored, it lets the write past 10000 bytes fail with
    // an error.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &small);
    std::string message;
    try {
        CopyFileTo(source, target);
    } catch (const FileCopyError& e) {
        message = e.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    // Limit and handler are back before the checks, so the test report is not held to 10000 bytes.
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(message, "Cannot write file " + target);
    EXPECT_FALSE(fs::exists(target));
}

} // namespace
} // namespace korvel
