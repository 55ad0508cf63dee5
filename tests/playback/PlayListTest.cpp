// The play list's entries and its files on disk.
#include "playback/PlayList.h"
#include "playback/AudioFixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace korvel;
using namespace korvel::test;
using Entries = std::vector<std::string>;

namespace {

// The tests cover a play list in memory, with places counted from 1 and a limit on its entries,
// and its form on disk, one entry per line. Lists in memory are built by ListOf and then edited;
// lists on disk are written as raw bytes through TextFile, read by ReadPlayListFile and compared
// entry by entry. Saving is checked both as bytes and by reading back. A file that can't be read
// or saved raises PlayListError, whose message starts with the action and the path.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Owns a file under a unique temporary name for as long as the object lives, so a test that stops
// at a failed assertion still removes it.
struct TextFile {
    explicit TextFile(const std::string& text, const std::string& leaf = "list.kpl")
        : path(TempName(leaf)) {
        // The stream is a temporary that closes at the end of this statement, so the bytes are on
        // disk before a test reads them.
        std::ofstream(path, std::ios::binary) << text;
    }
    ~TextFile() { std::remove(path.c_str()); }
    std::string path;
};

TPlayList ListOf(const Entries& entries, int index) {
    TPlayList list;
    list.Assign(entries);
    list.SetPlayIndex(index);
    return list;
}

} // namespace

TEST(PlayListEntries, InsertAndDeleteKeepTheirPlaces) {
    TPlayList abc = ListOf({"A", "B", "C"}, 1);
    // The new entries go in front of the one at place 2. The result is the number of entries that
    // found no room, here 0.
    EXPECT_EQ(abc.InsertAt(2, {"new1", "new2"}), 0);
    EXPECT_EQ(abc.PlayFiles(), (Entries{"A", "new1", "new2", "B", "C"}));
    EXPECT_EQ(abc.PlayIndex(), 1);

    TPlayList abcd = ListOf({"A", "B", "C", "D"}, 4);
    // Taking out C moves D from place 4 to 3, and the play index moves with it, so the same song
    // stays current.
    EXPECT_TRUE(abcd.DeleteAt(3));
    EXPECT_EQ(abcd.PlayFiles(), (Entries{"A", "B", "D"}));
    EXPECT_EQ(abcd.PlayIndex(), 3);

    TPlayList one = ListOf({"A"}, 1);
    // A list keeps its last entry: the deletion is refused and nothing changes.
    EXPECT_FALSE(one.DeleteAt(1));
    EXPECT_EQ(one.PlayFiles(), (Entries{"A"}));
}

TEST(PlayListEntries, NextAndPreviousWrap) {
    const TPlayList first = ListOf({"A", "B", "C"}, 1), last = ListOf({"A", "B", "C"}, 3);
    EXPECT_EQ(first.PreviousIndex(), 3);
    EXPECT_EQ(first.NextIndex(), 2);
    EXPECT_EQ(last.NextIndex(), 1);
    EXPECT_EQ(last.PreviousIndex(), 2);
}

TEST(PlayListEntries, AtMostAHundred) {
    TPlayList list;
    // Of 101 entries 100 fit, and the one left over is the result.
    EXPECT_EQ(list.Assign(Entries(101, "x")), 1);
    EXPECT_EQ(list.PlayCount(), kMaxPlayFiles);
    list.DeleteAt(1);
    list.DeleteAt(1);
    // After two deletions 98 entries remain, so there is room for two of the three. The last of
    // the new ones, "c", is dropped, and no entry already in the list is pushed out.
    EXPECT_EQ(list.InsertAt(1, {"a", "b", "c"}), 1);
    EXPECT_EQ(list.PlayCount(), kMaxPlayFiles);
    EXPECT_EQ(list.PlayFile(1), "a");
    EXPECT_EQ(list.PlayFile(2), "b");
    EXPECT_EQ(list.PlayFile(3), "x");
}

// A line end closes an entry and doesn't open another, so a final one adds nothing, while two in a
// row give an empty entry. The longest allowed line is measured without its CR LF. Bytes that are
// not valid UTF-8 pass through unchanged.
TEST(PlayListFile, ReadsItsLines) {
    const struct {
        const char* name;
        std::string text;
        Entries entries;
    } cases[] = {
        {"CR LF lines", "/a.mid\r\n/b c.wav\r\n", {"/a.mid", "/b c.wav"}},
        {"LF lines", "/a.mid\n/b.mp3\n", {"/a.mid", "/b.mp3"}},
        {"last line unended", "/a.mid\r\n/b.mid", {"/a.mid", "/b.mid"}},
        {"an empty line is an empty entry", "/a.mid\r\n\r\n/b.mid\r\n", {"/a.mid", "", "/b.mid"}},
        {"an empty file", "", {}},
        {"non-ASCII bytes", "/M\xC3\xBCller/\xE9t\xE9.mid\r\n", {"/M\xC3\xBCller/\xE9t\xE9.mid"}},
        {"a line as long as allowed",
         "/" + std::string(kMaxPlayListLine - 1, 'a') + "\r\n",
         {"/" + std::string(kMaxPlayListLine - 1, 'a')}},
    };
    for (const auto& c : cases) {
        TextFile file(c.text);
        const PlayListText read = ReadPlayListFile(file.path);
        EXPECT_EQ(read.Entries, c.entries) << c.name;
        EXPECT_FALSE(read.Truncated) << c.name;
    }
}

// As the play lists of other players: a relative entry is looked up beside the list, not in
// the folder the program started in.
TEST(PlayListFile, RelativeEntriesAreBesideTheList) {
    // None of these songs exists: entries are resolved by their text alone, and the one starting
    // with a slash stays as it is.
    TextFile file("b.mid\r\nsub/c.wav\r\n/d.mp3\r\n");
    const std::string folder = std::filesystem::path(file.path).parent_path().string();
    EXPECT_EQ(ReadPlayListFile(file.path).Entries,
              (Entries{folder + "/b.mid", folder + "/sub/c.wav", "/d.mp3"}));
}

TEST(PlayListFile, StopsAtAHundredEntries) {
    std::string text;
    for (int i = 1; i <= 150; ++i) text += "/song" + std::to_string(i) + ".mid\r\n";
    TextFile file(text);
    const PlayListText read = ReadPlayListFile(file.path);
    // Stops the test before back() could be called on an empty list.
    ASSERT_EQ(read.Entries.size(), size_t{kMaxPlayFiles});
    EXPECT_EQ(read.Entries.back(), "/song100.mid");
    // Tells a caller that entries 101 to 150 were left out, since the cut is not an error.
    EXPECT_TRUE(read.Truncated);
}

TEST(PlayListFile, RefusesWhatIsNoPlayList) {
    const std::string folder = TempName("folder.kpl");
    // A folder can have a play list's name, so the ending alone must not get it accepted.
    std::filesystem::create_directory(folder);
    // The explicit length carries the text past the zero byte at offset 10, where a plain C string
    // would end.
    TextFile nul(std::string("/a.mid\r\n/b\0.mid\r\n", 16));
    // The literal is split because E is a hexadecimal digit and would otherwise be taken into the
    // escape before it.
    TextFile binary("\x7F"
                    "ELF\x02\x01\x01");
    // One character over the limit; a line of exactly the limit is read in the test of the lines
    // above.
    TextFile longLine(std::string(kMaxPlayListLine + 1, 'a') + "\r\n");
    // A megabyte without any line end, which must be refused as well.
    TextFile endless(std::string(1 << 20, 'a'));
    const std::string cases[] = {TempName("missing.kpl"), folder,      nul.path, binary.path,
                                 longLine.path,           endless.path};
    for (const std::string& path : cases) {
        try {
            ReadPlayListFile(path);
            // Reached only when nothing was thrown. An exception of another type isn't caught
            // below and fails the test too.
            ADD_FAILURE() << path << " was read";
        } catch (const PlayListError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Cannot open play list " + path + ": ", 0), 0)
                << e.what();
        }
    }
    std::filesystem::remove(folder);
}

TEST(PlayListFile, SavedListReadsBackTheSame) {
    const Entries entries{"/music/a b.mid", "", "/music/\xC3\xA9t\xC3\xA9.mp3", "/c.wav"};
    const std::string folder = TempName("lists");
    std::filesystem::create_directory(folder);
    const std::string path = folder + "/saved.kpl";
    // Saving has to replace a file that exists, with permissions of its own, and not just create a
    // new one.
    std::ofstream(path) << "old contents\n";
    ::chmod(path.c_str(), 0640);
    WritePlayListFile(path, entries);
    // Entries end in CR LF, and the empty one is saved as a bare CR LF, which keeps its place when
    // the list is read back.
    EXPECT_EQ(Slurp(path), "/music/a b.mid\r\n\r\n/music/\xC3\xA9t\xC3\xA9.mp3\r\n/c.wav\r\n");
    EXPECT_EQ(ReadPlayListFile(path).Entries, entries);
    struct stat st {};
    ::stat(path.c_str(), &st);
    // The mask removes the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "a replaced list keeps its permissions";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              1)
        << "nothing left beside it";

    // A name that no line can hold leaves the old file whole.
    EXPECT_THROW(WritePlayListFile(path, {"/a.mid", "/two\nlines.mid"}), PlayListError);
    // A line feed inside a name would read back as two entries, so the save is refused as a whole,
    // including the good entry before it.
    EXPECT_EQ(ReadPlayListFile(path).Entries, entries);
    std::filesystem::remove_all(folder);

    // This folder is never created, so the save can't even begin; the message names the full path
    // of the list.
    const std::string nowhere = TempName("no-folder") + "/list.kpl";
    try {
        WritePlayListFile(nowhere, entries);
        ADD_FAILURE() << "saved into a missing folder";
    } catch (const PlayListError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Cannot save play list " + nowhere + ": ", 0), 0);
    }
}

// The ending is recognised in any mix of case and kept as typed. A name that is just "kpl" has no
// dot and so gets the ending, as does one with another extension.
TEST(PlayListFile, SaveNameEndsInKpl) {
    const struct {
        const char* chosen;
        const char* saved;
    } cases[] = {
        {"/l/list", "/l/list.kpl"},         {"/l/list.kpl", "/l/list.kpl"},
        {"/l/list.KPL", "/l/list.KPL"},     {"/l/list.Kpl", "/l/list.Kpl"},
        {"/l/list.txt", "/l/list.txt.kpl"}, {"/l/kpl", "/l/kpl.kpl"},
    };
    for (const auto& c : cases) EXPECT_EQ(PlayListFileName(c.chosen), c.saved) << c.chosen;
}
