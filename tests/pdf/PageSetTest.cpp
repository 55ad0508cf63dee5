// Sets of page files replaced as a whole, on real files in a folder of their own: what an
// export leaves beside the old set, after a failure, after a kill, and over files it never
// wrote.
#include "pdf/PageSet.h"
#include "pdf/PageFileNames.h"
#include "util/KUtils.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvel::pdf {
namespace {

namespace fs = std::filesystem;
// name -> bytes, "<folder>" for a folder, "<other>" for a FIFO, a device, ...
using Files = std::map<std::string, std::string>;
using Writer = std::function<std::string(int, const std::string&)>;

std::vector<int> Upto(int last) {
    std::vector<int> pages(size_t(std::max(last, 0)));
    std::iota(pages.begin(), pages.end(), 1);
    return pages;
}

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The pages of the set `stem` as an export of `tag` writes them: "x3.svg" holds "a 3".
Files Set(const std::string& stem, const std::vector<int>& pages, const std::string& tag) {
    Files files;
    for (int page : pages)
        files[stem + std::to_string(page) + ".svg"] = tag + " " + std::to_string(page);
    return files;
}

Files operator+(Files a, const Files& b) {
    a.insert(b.begin(), b.end());
    return a;
}

class PageSetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        static int made = 0;
        dir_ = fs::temp_directory_path() /
               ("korvel-page-set-" + std::to_string(::getpid()) + "-" + std::to_string(++made));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Path(const std::string& entry) const { return (dir_ / entry).string(); }

    // Each page's file holds tag and its number; `before` runs ahead of each page's write and
    // may fail it.
    std::string Export(const std::string& stem, const std::vector<int>& pages, int count,
                       const std::string& tag, const Writer& before = {}) const {
        return WritePageFiles(pages, count, Path(stem), ".svg",
                              [&](int page, const std::string& aside) -> std::string {
                                  if (before)
                                      if (std::string error = before(page, aside); !error.empty())
                                          return error;
                                  const std::string reason =
                                      ReplaceFileText(aside, tag + " " + std::to_string(page));
                                  if (reason.empty()) return "";
                                  return "Cannot write file " + aside + ": " + reason;
                              });
    }

    // What a reader sees: every entry but the hidden ones.
    Files Shown() const {
        Files files;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with(".")) continue;
            files[name] = entry.is_directory()      ? "<folder>"
                          : entry.is_regular_file() ? Slurp(entry.path())
                                                    : "<other>";
        }
        return files;
    }

    // The hidden entries that are not a set's record: what a writer left aside.
    std::vector<std::string> Leftovers() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with(".") && !name.ends_with(".korvel-set")) names.push_back(name);
        }
        return names;
    }

    fs::path dir_;
};

struct Step {
    const char* stem;
    std::vector<int> pages;
    int count; // the song's pages
    const char* tag;
};

// The old set's other pages go when a whole song replaces it, and only files a set under the
// same name wrote: another set's page of the same name, a user's file, a page number with a
// leading zero stay.
TEST_F(PageSetTest, ASongReplacesTheSetItsNameHeld) {
    struct Case {
        const char* what;
        Files before; // files no export wrote
        std::vector<Step> steps;
        Files after;
    };
    const Case cases[] = {
        {"a shorter song over a longer one",
         {},
         {{"x", Upto(7), 7, "a"}, {"x", Upto(3), 3, "b"}},
         Set("x", Upto(3), "b")},
        {"a longer song over a shorter one",
         {},
         {{"x", Upto(3), 3, "a"}, {"x", Upto(7), 7, "b"}},
         Set("x", Upto(7), "b")},
        {"a chosen page keeps the song's others",
         {},
         {{"x", Upto(7), 7, "a"}, {"x", {3}, 7, "b"}},
         Set("x", {1, 2, 4, 5, 6, 7}, "a") + Set("x", {3}, "b")},
        {"a song after a choice removes what both wrote",
         {},
         {{"x", Upto(7), 7, "a"}, {"x", {3}, 7, "b"}, {"x", Upto(2), 2, "c"}},
         Set("x", Upto(2), "c")},
        {"every page chosen is the whole song",
         {},
         {{"x", Upto(7), 7, "a"}, {"x", {2, 1, 2}, 2, "b"}},
         Set("x", Upto(2), "b")},
        // song.mid's page 11 and song1.mid's page 1 are both song11.svg: song1's stays.
        {"another set's page of the same name",
         {},
         {{"x", Upto(12), 12, "a"}, {"x1", {1}, 1, "b"}, {"x", Upto(3), 3, "c"}},
         Set("x", Upto(3), "c") + Set("x1", {1}, "b")},
        {"files no export wrote",
         {{"x4.svg", "mine"}, {"x05.svg", "mine"}, {"x2.svg.old", "mine"}},
         {{"x", Upto(3), 3, "a"}, {"x", Upto(1), 1, "b"}},
         Set("x", {1}, "b") +
             Files{{"x4.svg", "mine"}, {"x05.svg", "mine"}, {"x2.svg.old", "mine"}}},
        {"the pages of an older program, with no record",
         Set("x", Upto(5), "old"),
         {{"x", Upto(2), 2, "a"}},
         Set("x", Upto(2), "a") + Set("x", {3, 4, 5}, "old")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        for (const auto& [name, bytes] : c.before) std::ofstream(dir_ / name) << bytes;
        for (const Step& step : c.steps)
            ASSERT_EQ(Export(step.stem, step.pages, step.count, step.tag), "");
        EXPECT_EQ(Shown(), c.after);
        EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    }
}

// A write that fails halfway through the new set, for whatever reason: the old set whole, no
// new page and nothing aside, and the message names the page's own file.
TEST_F(PageSetTest, AFailedWriteLeavesTheOldSetWhole) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& dir)> prepare;
        Writer before;
        std::string error; // after the file's path
    };
    const Case cases[] = {
        {"the writer fails at page 4",
         {},
         [](int page, const std::string& aside) -> std::string {
             return page == 4 ? "Cannot write file " + aside + ": No space left on device" : "";
         },
         "x4.svg: No space left on device (no page was written)"},
        // The size limit stands in for a full disk, which a test cannot make.
        {"the disk fills at page 4",
         {},
         [](int page, const std::string& aside) -> std::string {
             if (page != 4) return "";
             rlimit old{};
             ::getrlimit(RLIMIT_FSIZE, &old);
             rlimit small = old;
             small.rlim_cur = 512;
             ::setrlimit(RLIMIT_FSIZE, &small);
             const std::string reason = ReplaceFileText(aside, std::string(4096, 'b'));
             ::setrlimit(RLIMIT_FSIZE, &old);
             return "Cannot write file " + aside + ": " + reason;
         },
         "x4.svg: File too large (no page was written)"},
        {"a folder at page 6's name",
         [](const fs::path& dir) { fs::create_directory(dir / "x6.svg"); },
         {},
         "x6.svg: it is a folder (no page was written)"},
        {"a FIFO at page 6's name",
         [](const fs::path& dir) { ::mkfifo((dir / "x6.svg").c_str(), 0600); },
         {},
         "x6.svg: it is a FIFO (no page was written)"},
    };
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        ASSERT_EQ(Export("x", Upto(5), 5, "a"), "");
        const std::string record = Slurp(dir_ / ".x.svg.korvel-set");
        if (c.prepare) c.prepare(dir_);
        const Files old = Shown();
        EXPECT_EQ(Export("x", Upto(7), 7, "b", c.before), "Cannot write file " + Path(c.error));
        EXPECT_EQ(Shown(), old);
        EXPECT_EQ(Leftovers(), std::vector<std::string>{});
        EXPECT_EQ(Slurp(dir_ / ".x.svg.korvel-set"), record);
    }
    std::signal(SIGXFSZ, oldHandler);
}

// kill -9 while the new pages are written, after the first of them, in the middle of one,
// and at the last: the old set is whole, what was aside is marked as the set's, and the next
// export under the name removes it.
TEST_F(PageSetTest, AKilledExportLeavesTheOldSetWhole) {
    for (int killedAt : {1, 5, 9}) {
        SCOPED_TRACE(killedAt);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        ASSERT_EQ(Export("x", Upto(7), 7, "a"), "");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Export("x", Upto(9), 9, "b", [&](int page, const std::string& aside) -> std::string {
                if (page < killedAt) return "";
                ReplaceFileWith(aside, [](std::ostream& out) {
                    out << "half a page";
                    out.flush();
                    ::raise(SIGKILL);
                });
                return "";
            });
            std::_Exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        EXPECT_EQ(Shown(), Set("x", Upto(7), "a"));
        EXPECT_EQ(Leftovers().size(), size_t(killedAt)); // the pages before and half of one
        for (const std::string& name : Leftovers())
            EXPECT_TRUE(name.starts_with(".x.svg.korvel-new.")) << name;
        ASSERT_EQ(Export("x", Upto(3), 3, "c"), "");
        EXPECT_EQ(Shown(), Set("x", Upto(3), "c"));
        EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    }
}

// The renames stop halfway (a folder took page 8's place while the pages were written): the
// set is part new, part old, as a kill among the renames leaves it. The next export under the
// name finishes the switch before anything else, even when it fails itself.
TEST_F(PageSetTest, ASwitchCutShortIsFinishedByTheNextExport) {
    ASSERT_EQ(Export("x", Upto(12), 12, "a"), "");
    const std::string cut =
        Export("x", Upto(9), 9, "b", [&](int page, const std::string&) -> std::string {
            if (page == 9) {
                fs::remove(Path("x8.svg"));
                fs::create_directory(Path("x8.svg"));
            }
            return "";
        });
    EXPECT_EQ(cut, "Cannot write file " + Path("x8.svg") +
                       ": Is a directory (written: pages 1-7; not written: pages 8-9)");
    const Files halfway =
        Set("x", Upto(7), "b") + Set("x", {9, 10, 11, 12}, "a") + Files{{"x8.svg", "<folder>"}};
    EXPECT_EQ(Shown(), halfway);
    fs::remove(Path("x8.svg"));

    const std::string failed =
        Export("x", Upto(2), 2, "c", [](int, const std::string& aside) -> std::string {
            return "Cannot write file " + aside + ": Input/output error";
        });
    EXPECT_EQ(failed,
              "Cannot write file " + Path("x1.svg") + ": Input/output error (no page was written)");
    EXPECT_EQ(Shown(), Set("x", Upto(9), "b"));
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    ASSERT_EQ(Export("x", Upto(2), 2, "c"), "");
    EXPECT_EQ(Shown(), Set("x", Upto(2), "c"));
}

// While one export writes a set, another of the same set is refused and leaves the first's
// files alone; a set of another name goes on beside it.
TEST_F(PageSetTest, OneExportOfASetAtATime) {
    std::string second, other;
    const std::string first =
        Export("x", Upto(3), 3, "a", [&](int page, const std::string&) -> std::string {
            if (page == 2) {
                second = Export("x", Upto(1), 1, "b");
                other = Export("x1", Upto(1), 1, "c");
            }
            return "";
        });
    EXPECT_EQ(first, "");
    EXPECT_EQ(second, "Cannot write file " + Path("x1.svg") +
                          ": another export is writing these pages now (no page was written)");
    EXPECT_EQ(other, "");
    EXPECT_EQ(Shown(), Set("x", Upto(3), "a") + Set("x1", {1}, "c"));
}

// The record is a file like any other: a broken one removes nothing it does not name exactly;
// a link at its name is replaced, not followed; a FIFO there is refused without waiting.
TEST_F(PageSetTest, TheRecordIsOutsideInput) {
    const std::string head = "korvel page set\n";
    struct Case {
        const char* what;
        std::string record;
    };
    const Case cases[] = {
        {"empty", ""},
        {"no record", "page 2 0 0 0 0 0\n"},
        {"another file's identity", head + "gone 2 0 0 0 0 0\npage 3 1 2 3 4 5\n"},
        {"pages out of range", head + "gone 0 0 0 0 0 0\ngone -2 0 0 0 0 0\n"
                                      "gone 99999999999 0 0 0 0 0\n"},
        {"lines cut short", head + "gone 2 1 2\npage\n\n\ngone 3 x y z w v"},
        {"a name for a page", head + "gone ../x2.svg 0 0 0 0 0\n"},
        {"a long line", head + std::string(1 << 20, '9')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        const Files mine = Set("x", {2, 3}, "mine");
        for (const auto& [name, bytes] : mine) std::ofstream(dir_ / name) << bytes;
        std::ofstream(dir_ / ".x.svg.korvel-set") << c.record;
        ASSERT_EQ(Export("x", {1}, 1, "a"), "");
        EXPECT_EQ(Shown(), Set("x", {1}, "a") + mine);
    }

    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::create_symlink(dir_ / "target", dir_ / ".x.svg.korvel-set");
    ASSERT_EQ(Export("x", Upto(2), 2, "a"), "");
    EXPECT_FALSE(fs::exists(dir_ / "target"));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir_ / ".x.svg.korvel-set")));
    fs::remove(dir_ / ".x.svg.korvel-set");
    ASSERT_EQ(::mkfifo((dir_ / ".x.svg.korvel-set").c_str(), 0600), 0);
    EXPECT_EQ(Export("x", Upto(1), 1, "b"), "Cannot write file " + Path("x1.svg") + ": " +
                                                Path(".x.svg.korvel-set") +
                                                ": it is a FIFO (no page was written)");
    EXPECT_EQ(Shown(), Set("x", Upto(2), "a"));
}

TEST(PageCountTest, MorePagesThanTheLimitAreRefusedNamingIt) {
    struct Case {
        std::vector<int> pages;
        int count;
        int64_t most;
        const char* refusal;
    };
    const Case cases[] = {
        {Upto(3), 3, 3, ""},
        {Upto(4), 4, 3, "the song has 4 pages; at most 3 can be written at once"},
        {{2, 3, 4, 5}, 9, 3, "4 pages are chosen; at most 3 can be written at once"},
        {{1, 1, 2, 2}, 2, 3, "4 pages are chosen; at most 3 can be written at once"},
        {Upto(5), 9, 5, ""},
        {Upto(13'944), 13'944, 5'000,
         "the song has 13,944 pages; at most 5,000 can be written at once"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PageCountRefusal(c.pages, c.count, c.most), c.refusal) << c.pages.size();
}

} // namespace
} // namespace korvel::pdf
