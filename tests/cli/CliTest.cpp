// korvel-cli run as a user runs it: real files, real exit codes.
#include "support/SmfBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvel {
namespace {

using test::Smf;
using test::TempFile;
using test::Track;

// What one shell command left behind. Both texts are held whole and byte for byte, so tests can
// compare them with carriage returns and control bytes included.
struct Result {
    // The exit code from 0 to 255, or -1 when the shell itself did not end by exiting. No expected
    // status is -1, so such a run fails its check.
    int status;
    std::string out, err;
};

// A file that cannot be opened reads as an empty string, the same as an empty file. Tests that
// must tell the two apart ask the file system instead. Binary mode and the stream buffer iterators
// keep every byte, white space included.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Runs the command through the system shell and returns its status and both streams. The
// redirections are added at the end, so they bind to the last simple command only: a list of
// commands has to be wrapped in sh -c '...' by the caller, or the output of its first parts would
// escape the capture.
Result Shell(const std::string& command) {
    TempFile out({}), err({});
    int raw = std::system((command + " >" + out.Path() + " 2>" + err.Path()).c_str());
    // std::system gives a wait status, not an exit code: a program that exits with 1 typically
    // comes back as 256, which WEXITSTATUS turns into 1. A program killed by a signal under the
    // shell can show here as a code above 128.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(out.Path()), Slurp(err.Path())};
}

// runner: a command that korvel-cli runs under, such as "timeout 20".
Result Cli(const std::string& args, const std::string& runner = "") {
    // The arguments are pasted in unquoted, so the shell splits them and obeys redirections such
    // as "<list" among them. A name with special characters must bring its own quotes. With no
    // runner the command starts with a space, which the shell ignores.
    return Shell(runner + " " + std::string(KORVEL_CLI) + " " + args);
}

// Many tests depend on this file beyond its being readable: its stem is spelled out in the
// expected output names, and SongTableOfTheSample fixes its resolution, its track count and its
// two listed tracks. Another sample means changing those too.
const std::string kSample = std::string(KORVEL_SAMPLES) + "/jam_satie_gymnopedie_no1.mid";

// Splits a dump into rows and tab-separated fields. Empty fields are kept, so "a", tab, tab, "b"
// gives three, and an empty line gives one empty field, which makes the first field of any row
// valid to read. The final newline adds no extra row.
std::vector<std::vector<std::string>> Lines(const std::string& text) {
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Starting with one empty field gives fields.back() something to append to and makes the
        // field count the number of tabs plus one.
        std::vector<std::string> fields{""};
        for (char c : line) {
            if (c == '\t')
                fields.emplace_back();
            else
                fields.back().push_back(c);
        }
        // A carriage return at the end of a line is not stripped: it stays in the last field.
        lines.push_back(fields);
    }
    return lines;
}

TEST(CliTest, HelpAndVersion) {
    // After a command, that command's usage: its options and not the others'.
    const struct {
        // The text the help must contain and the text it must not. The two leading spaces in some
        // of them are part of the match, so a mention of the option after a single space does not
        // count.
        const char *args, *holds, *lacks;
    } cases[] = {
        {"--help", "korvel-cli harmony FILE...", "  --stage STAGE"},
        {"harmony --help", "  --files-from LIST", "--stage"},
        {"dump x.mid --help", "  --stage STAGE", "--files-from"},
        {"export --help", "  --format png|", "--summary"},
    };
    for (const auto& c : cases) {
        Result help = Cli(c.args);
        EXPECT_EQ(help.status, 0) << c.args;
        // rfind with position 0 can match only at the very start, so a result of 0 means "begins
        // with". The same idiom is used throughout these tests.
        EXPECT_EQ(help.out.rfind("usage: korvel-cli", 0), 0u) << c.args;
        EXPECT_NE(help.out.find(c.holds), std::string::npos) << c.args;
        EXPECT_EQ(help.out.find(c.lacks), std::string::npos) << c.args;
        // Help that was asked for goes to standard output with status 0, while the usage after a
        // wrong option goes to standard error with status 2, as the next test checks.
        EXPECT_EQ(help.err, "") << c.args;
    }
    Result version = Cli("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "korvel-cli 0.1.0\n");
}

TEST(CliTest, WrongOptionsPrintTheUsage) {
    // Each entry has one thing wrong: no command, no file, a missing or unknown value, an unknown
    // option or an unknown command. "--tracks 3" is wrong although the sample has three tracks,
    // because the number counts listed tracks and the sample lists two.
    const std::string cases[] = {
        "",
        "dump",
        "dump " + kSample,
        "dump " + kSample + " --stage",
        "dump " + kSample + " --stage nonsense",
        "dump " + kSample + " --stage song --resolution 1/7",
        "dump " + kSample + " --stage song --tracks 1,x",
        "dump " + kSample + " --stage song --tracks 3",
        "dump " + kSample + " --stage song --frobnicate",
        "tracks",
        "play " + kSample,
    };
    for (const auto& args : cases) {
        Result r = Cli(args);
        EXPECT_EQ(r.status, 2) << args;
        // Standard output stays empty on a wrong option, so a script that redirects it gets no
        // usage text mixed into its table.
        EXPECT_EQ(r.out, "") << args;
        EXPECT_NE(r.err.find("usage:"), std::string::npos) << args;
    }
    // Track numbers may be repeated and come in any order, so 2,1,2 is accepted where the 3 above
    // is refused.
    EXPECT_EQ(Cli("dump " + kSample + " --stage song --tracks 2,1,2").status, 0);
}

TEST(CliTest, UnreadableAndEmptyFiles) {
    // Three bytes, one short of the four-byte chunk name MThd, so the file ends before even the
    // name of its first chunk is complete.
    TempFile broken({'M', 'T', 'h'});
    Result r = Cli("dump " + broken.Path() + " --stage song");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "korvel-cli: " + broken.Path() + ": file ends inside the header of chunk 1\n");

    Result missing = Cli("tracks /nonexistent.mid");
    EXPECT_EQ(missing.status, 3);
    // Only the beginning is compared, because the system's own reason follows in the message.
    EXPECT_EQ(missing.err.rfind("korvel-cli: /nonexistent.mid: cannot open the file", 0), 0u);

    // A well-formed file whose two tracks hold no events. It is read without error and then found
    // to be empty, so it has status 4 of its own instead of the 3 of a file that cannot be read.
    TempFile empty(Smf(480, {Track(), Track()}));
    Result e = Cli("dump " + empty.Path() + " --stage loaded");
    EXPECT_EQ(e.status, 4);
    EXPECT_EQ(e.out, "");
    // Here dump prints the message without the program and file name, whereas harmony puts both
    // before it, as HarmonyOfOneFile expects. The two forms have to be kept apart.
    EXPECT_EQ(e.err, "This is empty MIDI file.\n");
}

TEST(CliTest, TablesThatCannotBeWrittenAreReported) {
    TempFile err({});
    // Not run through Shell, whose own redirection of standard output would come later on the
    // command line and win over the one to /dev/full. That device refuses every write with "No
    // space left on device".
    const std::string command = std::string(KORVEL_CLI) + " dump " + kSample +
                                " --stage rounded >/dev/full 2>" + err.Path();
    const int raw = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1);
    EXPECT_EQ(Slurp(err.Path()), "korvel-cli: cannot write the table (No space left on device)\n");
}

TEST(CliTest, EveryTableKeepsItsColumns) {
    // The stages layout and draw are not in this list; StaffPagesAsTablesAndPictures looks at
    // those two.
    for (const char* stage :
         {"song", "loaded", "trackgrid", "info", "rounded", "grid", "lists", "changes"}) {
        Result r = Cli("dump " + kSample + " --stage " + stage);
        ASSERT_EQ(r.status, 0) << stage << r.err;
        auto lines = Lines(r.out);
        // More than one line means a header and at least one row. Without this the loop below
        // would pass on a table that holds nothing but its header.
        ASSERT_GT(lines.size(), 1u) << stage;
        // The header row sets the count. A tab from a text in the file that reached the table
        // unescaped would add a field to its row and show up here.
        for (const auto& line : lines) EXPECT_EQ(line.size(), lines[0].size()) << stage;
    }
}

TEST(CliTest, RoundedStagesFollowTheChoice) {
    // The only note is on channel 10. Its track is listed but not chosen by default, so the
    // rounded stage has nothing to work on and ends with status 5 until --tracks names the track.
    TempFile drums(Smf(480, {Track(), Track().Note(0, 480, 36, 10)}));
    Result none = Cli("dump " + drums.Path() + " --stage rounded");
    EXPECT_EQ(none.status, 5);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "No track is checked.\n");
    // The song stages show the file as loaded, whatever the choice.
    EXPECT_EQ(Cli("dump " + drums.Path() + " --stage song --tracks 1").status, 0);
    // Track 1 is the second track of the file: the empty first one is not listed, and --tracks
    // counts listed tracks.
    Result chosen = Cli("dump " + drums.Path() + " --stage rounded --tracks 1 --resolution 1/8");
    ASSERT_EQ(chosen.status, 0);
    // The newlines on both sides make this match one whole row and not a piece of a longer one.
    // The note built above can be seen in it: channel 10, start 0, length 480 and pitch 36.
    EXPECT_NE(chosen.out.find("\n4\t10\t1\t0\t480\t100\t36\t0\t0\n"), std::string::npos)
        << chosen.out;

    Result both = Cli("dump " + kSample + " --stage rounded");
    Result bass = Cli("dump " + kSample + " --stage rounded --tracks 2");
    // Choosing one of the sample's two tracks has to drop rows. Comparing sizes shows that the
    // choice had an effect without fixing the exact rows.
    EXPECT_LT(bass.out.size(), both.out.size());
    Result changes = Cli("dump " + kSample + " --stage changes");
    // The match stops at the tab before the value, so the header, the first row's name and its
    // time are fixed but the tempo itself is not.
    EXPECT_EQ(changes.out.rfind("window\trow\tTime\tValue\nBPM Change\t1\t1:01:000\t", 0), 0u)
        << changes.out;
}

TEST(CliTest, StaffPagesAsTablesAndPictures) {
    Result layout = Cli("dump " + kSample + " --stage layout");
    ASSERT_EQ(layout.status, 0) << layout.err;
    // The header and the first page row, which has index 0. ABatchWhosePagesWouldMeetWritesNothing
    // relies on this numbering when it counts pages.
    EXPECT_EQ(layout.out.rfind("kind\tindex\ta\tb\npage\t0\t1\t-\n", 0), 0u);
    EXPECT_NE(layout.out.find("\nbar\t1\t1\t1\n"), std::string::npos);
    Result draw = Cli("dump " + kSample + " --stage draw");
    ASSERT_EQ(draw.status, 0) << draw.err;
    EXPECT_EQ(draw.out.rfind("entry\top\targs\n1\t", 0), 0u);
    EXPECT_NE(draw.out.find("\ttext\t"), std::string::npos);
    EXPECT_NE(draw.out.find("\tline\t"), std::string::npos);
    // Without the analysis row the pages hold fewer operations.
    EXPECT_LT(Cli("dump " + kSample + " --stage draw --no-analysis-row").out.size(),
              draw.out.size());

    // The process id in the folder name keeps test processes that run at the same time from
    // writing into each other's files. The other tests that make a folder under the temporary path
    // do the same.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("korvel-export-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string base = (dir / "pages").string();
    // The name is given with its extension, and the page number goes in before it: pages.png
    // becomes pages1.png and pages2.png. The exports further down give the bare name and get the
    // extension added.
    Result png = Cli("export " + kSample + " --out " + base + ".png --format png --pages 1,2");
    ASSERT_EQ(png.status, 0) << png.err;
    for (const char* page : {"1", "2"}) {
        std::string picture = Slurp(base + page + ".png");
        // These eight bytes are the signature that opens every PNG file. A page that was not
        // written reads as an empty string and fails here as well.
        EXPECT_EQ(picture.substr(0, 8), "\x89PNG\r\n\x1a\n") << page;
        // Page 1 has to be gone before the next export, because the check that the refused export
        // wrote no page looks for this same file.
        std::remove((base + page + ".png").c_str());
    }
    // Page 2 cannot replace a folder: no page is written, and the message says so.
    std::filesystem::create_directory(base + "2.png");
    // Page 1 could be written and page 2 could not. The pages are one set, so neither appears and
    // the status is 1, the one for output that cannot be made.
    Result cut = Cli("export " + kSample + " --out " + base + ".png --format png --pages 1,2");
    EXPECT_EQ(cut.status, 1);
    EXPECT_NE(cut.err.find(base + "2.png: it is a folder (no page was written)\n"),
              std::string::npos)
        << cut.err;
    EXPECT_FALSE(std::filesystem::exists(base + "1.png"));
    // The folder is empty, so a plain remove is enough, and the name is free again for the exports
    // that follow.
    std::filesystem::remove(base + "2.png");
    Result pdf = Cli("export " + kSample + " --out " + base + " --format pdf");
    ASSERT_EQ(pdf.status, 0) << pdf.err;
    EXPECT_EQ(Slurp(base + ".pdf").rfind("%PDF", 0), 0u);
    std::remove((base + ".pdf").c_str());
    // A page keeps its own number even when it is the only one asked for, so the file is
    // pages2.svg and not pages1.svg.
    Result svg = Cli("export " + kSample + " --out " + base + " --format svg --pages 2");
    ASSERT_EQ(svg.status, 0) << svg.err;
    EXPECT_NE(Slurp(base + "2.svg").find("<svg"), std::string::npos);
    std::remove((base + "2.svg").c_str());
    Result xml = Cli("export " + kSample + " --out " + base + " --format musicxml");
    ASSERT_EQ(xml.status, 0) << xml.err;
    const std::string score = Slurp(base + ".musicxml");
    EXPECT_EQ(score.rfind("<?xml", 0), 0u);
    EXPECT_NE(score.find("<score-partwise version=\"4.0\">"), std::string::npos);
    std::remove((base + ".musicxml").c_str());
    // The folder of an --out name is not created, so a missing one is a failure to write, status
    // 1. An unknown format or a page the song does not have is a wrong option, status 2.
    EXPECT_EQ(Cli("export " + kSample + " --out /nonexistent/dir/x --format musicxml").status, 1);
    EXPECT_EQ(Cli("export " + kSample + " --out " + base + " --format gif").status, 2);
    EXPECT_EQ(Cli("export " + kSample + " --out /nonexistent/dir/x --format bmp").status, 1);
    EXPECT_EQ(Cli("export " + kSample + " --out " + base + " --format jpg --pages 999").status, 2);
    std::filesystem::remove_all(dir);
}

// An export with no XDG_RUNTIME_DIR (cron, ssh without a session, a container) says nothing on
// stderr, where Qt would warn that the folder is missing; the private one it gets for the run
// is gone after.
TEST(CliTest, PicturesWithoutARuntimeFolderSayNothing) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("korvel-runtime-" + std::to_string(::getpid()));
    // The inner tmp folder is what the program sees as TMPDIR. Being empty at the start, it shows
    // at the end whether a run left something behind.
    std::filesystem::create_directories(dir / "tmp");
    // env removes the one variable and sets the other for the program alone; the environment of
    // the test process is left as it is.
    const std::string runner = "env -u XDG_RUNTIME_DIR TMPDIR=" + (dir / "tmp").string();
    for (const std::string format : {"png", "jpg", "bmp"}) {
        Result r = Cli("export " + kSample + " --out " + (dir / "page").string() + " --format " +
                           format + " --pages 1",
                       runner);
        EXPECT_EQ(r.status, 0) << format;
        // The whole of standard error is compared, so a single warning from a library fails the
        // test even when the picture itself is right.
        EXPECT_EQ(r.err, "") << format;
        EXPECT_TRUE(std::filesystem::exists(dir / ("page1." + format))) << format;
    }
    // Checked once after all three formats, so something left by any of them is found.
    EXPECT_TRUE(std::filesystem::is_empty(dir / "tmp"));
    std::filesystem::remove_all(dir);
}

// An export replaces the pages its name held as a whole, through both page writers: a
// shorter song's pages leave none of a longer one's; a chosen page keeps the others.
TEST(CliTest, AnExportReplacesThePagesItsNameHeld) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("korvel-sets-" + std::to_string(::getpid()));
    Track longTune, shortTune;
    // At 480 ticks a quarter, 1920 ticks are one bar of 4/4, so this is one whole note a bar with
    // pitches from 60 to 71.
    for (int bar = 0; bar < 150; ++bar) longTune.Note(bar * 1920, 1920, 60 + bar % 12);
    // Half a bar of sound and half a bar of rest, with pitches falling from 67 to 61. The pages
    // therefore look different from the longer tune's, and a page that was not replaced shows in
    // its bytes and not only in its name.
    for (int bar = 0; bar < 60; ++bar) shortTune.Note(bar * 1920, 960, 67 - bar % 7);
    TempFile longSong(Smf(480, {longTune})), shortSong(Smf(480, {shortTune}));
    using Files = std::map<std::string, std::string>;
    // Reads the visible files of a folder into a map from name to content. Names that begin with a
    // dot are left out, since the set's record is checked on its own below. The map sorts by name,
    // so the order in which the folder is read does not matter.
    const auto shown = [](const fs::path& folder) {
        Files files;
        for (const auto& entry : fs::directory_iterator(folder))
            if (!entry.path().filename().string().starts_with("."))
                files[entry.path().filename().string()] = Slurp(entry.path().string());
        return files;
    };
    // Only the names, for a comparison whose failure can be read. The contents are compared
    // afterwards as a plain true or false, which keeps whole pictures out of the test's output.
    const auto names = [](const Files& files) {
        std::vector<std::string> list;
        for (const auto& [name, bytes] : files) list.push_back(name);
        return list;
    };
    for (const std::string format : {"svg", "png"})
        for (const std::string pages : {"", " --pages 1"}) {
            SCOPED_TRACE(format + pages);
            // Each pass starts from an empty folder, so the pages and the record of the pass
            // before cannot influence it.
            fs::remove_all(dir);
            fs::create_directories(dir / "alone");
            const std::string options = " --format " + format + " --out ";
            // The shorter song is first exported where nothing was before, which gives the pages
            // to expect. It uses the same name x, so the file names can be compared directly with
            // those in the shared folder.
            ASSERT_EQ(
                Cli("export " + shortSong.Path() + options + (dir / "alone/x").string()).status, 0);
            const Files shorter = shown(dir / "alone");
            // The folder has to go before shown(dir) runs, or it would be taken for one of the
            // exported files.
            fs::remove_all(dir / "alone");
            ASSERT_EQ(Cli("export " + longSong.Path() + options + (dir / "x").string()).status, 0);
            Files expected = shown(dir);
            // The test has something to prove only if the longer song leaves pages beyond the
            // shorter one's.
            ASSERT_GT(expected.size(), shorter.size());
            // With at least two pages in the shorter song, "--pages 1" really leaves one of them
            // out.
            ASSERT_GE(shorter.size(), 2u);
            ASSERT_EQ(
                Cli("export " + shortSong.Path() + options + (dir / "x").string() + pages).status,
                0);
            // Were the longer song five pages and the shorter two, a full export must leave x1 and
            // x2 alone, while "--pages 1" must leave all five with only x1 changed.
            if (pages.empty())
                expected = shorter;
            else
                expected["x1." + format] = shorter.at("x1." + format);
            const Files after = shown(dir);
            EXPECT_EQ(names(after), names(expected));
            EXPECT_TRUE(after == expected);
            // Beside them only the set's record; nothing left aside.
            std::vector<std::string> hidden;
            // Looks at exactly the names shown() skips. Comparing with a list of one also catches
            // a temporary file that was not cleaned up.
            for (const auto& entry : fs::directory_iterator(dir))
                if (entry.path().filename().string().starts_with("."))
                    hidden.push_back(entry.path().filename().string());
            EXPECT_EQ(hidden, std::vector<std::string>{".x." + format + ".korvel-set"});
        }
    fs::remove_all(dir);
}

// A folder of files, one broken among them: every other file's outputs, the broken one
// named with its reason, and a status that says some failed.
TEST(CliTest, SeveralFilesIntoAFolder) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("korvel-many-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    Track track;
    track.Name(0, "Tune").Note(0, 480, 60).Note(480, 480, 64);
    TempFile tune(Smf(480, {track}));
    TempFile broken({'M', 'T', 'h', 'd'});
    // With --out-dir the outputs are named after the stem of each input, so the expected names are
    // derived from the temporary file's path.
    const std::string stem = fs::path(tune.Path()).stem().string();
    // The broken file stands in the middle, so the run has to go on after a failure to reach the
    // last one.
    const std::string files = kSample + " " + broken.Path() + " " + tune.Path();

    Result xml =
        Cli("export " + files + " --format musicxml --out-dir " + dir.string() + " --jobs 2");
    EXPECT_EQ(xml.status, 6);
    // The whole text is compared: the files that worked add nothing to standard error.
    EXPECT_EQ(xml.err,
              "korvel-cli: " + broken.Path() + ": file ends inside the header of chunk 1\n");
    for (const std::string& name : {std::string("jam_satie_gymnopedie_no1"), stem})
        EXPECT_NE(Slurp((dir / (name + ".musicxml")).string()).find("</score-partwise>"),
                  std::string::npos)
            << name;
    // An export that fails leaves no file. The harmony tables differ: there a broken input still
    // gets a table, with a row that holds the reason.
    EXPECT_FALSE(fs::exists(dir / (fs::path(broken.Path()).stem().string() + ".musicxml")));

    // A dump into the folder holds what the single dump prints.
    Result dump =
        Cli("dump " + kSample + " " + tune.Path() + " --stage rounded --out-dir " + dir.string());
    EXPECT_EQ(dump.status, 0) << dump.err;
    // A dump into a folder is named stem, stage and .tsv, so several stages of one song can lie
    // side by side.
    EXPECT_EQ(Slurp((dir / (stem + ".rounded.tsv")).string()),
              Cli("dump " + tune.Path() + " --stage rounded").out);

    // All of these can be told from the command line alone, so the status is 2 and not the 6 of a
    // run in which some files failed. The last one names a file twice, and both would have the
    // same output name.
    const std::string wrong[] = {
        "export " + files + " --format musicxml", // no folder
        "export " + files + " --format musicxml --out x --out-dir " + dir.string(),
        "export " + files + " --format musicxml --out-dir " + dir.string() + " --jobs 0",
        "tracks " + files + " --out-dir " + dir.string(),
        "export " + kSample + " " + kSample + " --format svg --out-dir " + dir.string(),
    };
    for (const std::string& args : wrong) EXPECT_EQ(Cli(args).status, 2) << args;
    fs::remove_all(dir);
}

// Page files are NAME + page number: song.mid's page 11 and song1.mid's page 1 are both
// song11.png. The batch is refused before anything is written, naming both inputs.
TEST(CliTest, ABatchWhosePagesWouldMeetWritesNothing) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("korvel-clash-" + std::to_string(::getpid()));
    // Two levels that do not exist yet. They show that the refusal comes before any folder is
    // made, and further down that --out-dir creates missing parents.
    const fs::path out = dir / "new" / "pages";
    fs::create_directories(dir);
    Track longTune, shortTune;
    // Long enough to reach page 11 by a good margin; the count below makes sure of it, so a change
    // of page layout fails there with a clear message.
    for (int bar = 0; bar < 600; ++bar) longTune.Note(bar * 1920, 1920, 60 + bar % 12);
    shortTune.Note(0, 480, 67);
    const std::string song = (dir / "song.mid").string(), song1 = (dir / "song1.mid").string();
    // The files are written by hand because the clash depends on their exact names, song and
    // song1, which TempFile is not given.
    for (const auto& [path, track] : {std::pair{song, longTune}, std::pair{song1, shortTune}}) {
        const test::Bytes bytes = Smf(480, {track});
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Starts at -1 because the page rows are numbered from 0: twelve rows, 0 to 11, give 11.
    int pages = -1;
    for (const auto& line : Lines(Cli("dump " + song + " --stage layout").out))
        pages += line[0] == "page";
    ASSERT_GE(pages, 11) << "song.mid must reach page 11";

    const Result clash =
        Cli("export " + song + " " + song1 + " --format png --out-dir " + out.string());
    // The clash is treated as a wrong request, status 2, and not as a file that failed, since no
    // input could be exported without risk to the other's pages.
    EXPECT_EQ(clash.status, 2);
    EXPECT_EQ(clash.err, "korvel-cli: " + song + " and " + song1 + " would both write " +
                             (out / "song11.png").string() + "\n");
    EXPECT_FALSE(fs::exists(out)) << "nothing written";

    // Apart, the folder is made; a page past the end is a wrong option.
    const Result apart = Cli("export " + song1 + " --format png --out-dir " + out.string());
    EXPECT_EQ(apart.status, 0) << apart.err;
    // The same file name as in the clash, now written by song1.mid alone: stem song1 and page 1.
    EXPECT_TRUE(fs::exists(out / "song11.png"));
    const Result past =
        Cli("export " + song1 + " --format png --pages 9 --out " + (dir / "x").string());
    EXPECT_EQ(past.status, 2);
    // The message names the missing page and how many there are. Only its beginning is compared,
    // which leaves room for text after it.
    EXPECT_EQ(past.err.rfind("korvel-cli: " + song1 + ": there is no page 9; the song has 1\n", 0),
              0u)
        << past.err;
    fs::remove_all(dir);
}

// Memory running out, as a limit on the address space makes it: said, with the "cannot"
// status, and no file under the name asked for.
TEST(CliTest, OutOfMemoryIsAFailureLikeAnother) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#endif
    namespace fs = std::filesystem;
    Track dense;
    // Notes start every 30 ticks and last 120, so about four sound at any time. Pitches run from
    // 40 to 89 and one returns after 1500 ticks, so it never overlaps itself. The end lies near
    // tick 3,000,000, more than 1,500 bars of 4/4.
    for (int i = 0; i < 100000; ++i) dense.Note(i * 30, 120, 40 + i % 50);
    TempFile song(Smf(480, {dense}));
    const std::string out =
        (fs::temp_directory_path() / ("korvel-oom-" + std::to_string(::getpid()))).string();
    for (const char* format : {"pdf", "musicxml"}) {
        SCOPED_TRACE(format);
        // The song's pages and score take some hundred megabytes: 40 starts the program only.
        const std::string limited = "sh -c 'ulimit -v 40000; exec " + std::string(KORVEL_CLI) +
                                    " export " + song.Path() + " --format " + format + " --out " +
                                    out + "'";
        TempFile err({});
        // The limit is set in the inner shell, which then becomes the program by exec, so neither
        // the test nor later commands are bound by it. ulimit counts in units of 1024 bytes, which
        // makes this about 39 MiB.
        const int raw = std::system((limited + " 2>" + err.Path()).c_str());
        ASSERT_TRUE(WIFEXITED(raw));
        // Memory may run out while the song is read, status 3, or while the output is made, status
        // 1; which comes first is not fixed. A crash would give neither, for instance 134 for an
        // abort reported by the shell.
        EXPECT_TRUE(WEXITSTATUS(raw) == 1 || WEXITSTATUS(raw) == 3) << WEXITSTATUS(raw);
        EXPECT_NE(Slurp(err.Path()).find("there is not enough memory"), std::string::npos)
            << Slurp(err.Path());
        // A file cut short must not be left under the name asked for, where it could be taken for
        // a finished export.
        EXPECT_FALSE(fs::exists(out + "." + format));
    }
}

// A FIFO at an output name is refused at once, where opening it would wait for a reader; a
// symbolic link is replaced by the file, never written through to its target.
TEST(CliTest, OutputNamesThatAreNoPlainFiles) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("korvel-names-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Deliberately not created. The links below point to nothing, so a write that followed one
    // would bring this file into being, which the loop checks for.
    const fs::path target = dir / "target";
    struct Case {
        const char* format;
        const char* written; // the name of the first output after NAME
    };
    // Page formats put a number after the name, so their first file is x1; pdf and musicxml make a
    // single file without one. The FIFO has to sit at exactly this name, or the export would not
    // meet it.
    const Case cases[] = {{"png", "x1.png"}, {"jpg", "x1.jpg"}, {"bmp", "x1.bmp"},
                          {"svg", "x1.svg"}, {"pdf", "x.pdf"},  {"musicxml", "x.musicxml"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const fs::path name = dir / c.written;
        const std::string args = "export " + kSample + " --pages 1 --format " + c.format +
                                 " --out " + (dir / "x").string();
        ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0);
        // timeout ends a waiting program with status 124, so an export that blocks on the FIFO
        // fails the next check instead of hanging the whole run.
        const Result fifo = Cli(args, "timeout 20"); // not for ever, should it wait
        EXPECT_EQ(fifo.status, 1);
        EXPECT_NE(fifo.err.find("it is a FIFO"), std::string::npos) << fifo.err;
        // The FIFO has to be removed first, as a link cannot be made at a name that is taken.
        fs::remove(name);
        fs::create_symlink(target, name);
        EXPECT_EQ(Cli(args).status, 0);
        // Both checks are needed: is_regular_file follows a link, so alone it would also accept a
        // link to a plain file.
        EXPECT_FALSE(fs::is_symlink(name));
        EXPECT_TRUE(fs::is_regular_file(name));
        EXPECT_FALSE(fs::exists(target)) << "written through the link";
        fs::remove(name);
    }
    const fs::path table = dir / "jam_satie_gymnopedie_no1.song.tsv";
    ASSERT_EQ(::mkfifo(table.c_str(), 0600), 0);
    // The same refusal through --out-dir. It counts as a failed file, so the status is 6 even
    // though there is one input, where the exports above gave 1.
    const Result dump = Cli("dump " + kSample + " --stage song --out-dir " + dir.string());
    EXPECT_EQ(dump.status, 6);
    EXPECT_NE(dump.err.find("it is a FIFO"), std::string::npos) << dump.err;
    // A name that ends in a slash gives a folder and no file name, which is a wrong option and not
    // a failed write.
    EXPECT_EQ(Cli("export " + kSample + " --format pdf --out " + dir.string() + "/").status, 2);
    // A device's name with the extension added is still no file to make.
    const Result device = Cli("export " + kSample + " --format musicxml --out /dev/full");
    EXPECT_EQ(device.status, 1);
    EXPECT_NE(device.err.find("/dev/full.musicxml: it is in /dev"), std::string::npos)
        << device.err;
    // Matters most when the tests run with the right to create files in /dev, where a plain write
    // would have succeeded.
    EXPECT_FALSE(fs::exists("/dev/full.musicxml"));
    fs::remove_all(dir);
}

// ---- harmony tables ----

// The rows of a CSV table after its header.
std::string CsvRows(const std::string& table) {
    // Cuts after the first line end, which in these tables is a carriage return and a newline.
    // Text without one gives an empty string, so a run that printed no table compares as having no
    // rows.
    const size_t header = table.find("\r\n");
    return header == std::string::npos ? "" : table.substr(header + 2);
}

TEST(CliTest, HarmonyWrongOptions) {
    // Some options belong to another command, such as --stage, --pages or, for dump, --summary.
    // Others are known but used wrongly: --resolution is accepted by harmony with 1/8 in
    // HarmonyOfOneFile, so here it is the value 1/4 that is refused.
    const std::string cases[] = {
        "harmony",
        "harmony " + kSample + " --format tsv",
        "harmony " + kSample + " --stage analysis",
        "harmony " + kSample + " --out x.csv --out-dir /tmp",
        "harmony " + kSample + " --pages 1",
        "harmony " + kSample + " --resolution 1/4",
        "harmony " + kSample + " --files-from",
        "dump " + kSample + " --stage song --summary",
        "dump " + kSample + " --stage song --files-from -",
        "harmony " + kSample + " " + kSample + " --out-dir /tmp", // both would write one table
    };
    for (const auto& args : cases) {
        Result r = Cli(args);
        EXPECT_EQ(r.status, 2) << args;
        // No table is begun, not even its header, when the options are wrong.
        EXPECT_EQ(r.out, "") << args;
    }
}

// One file: its rows, or the row that says why there are none, and the exit status of dump.
TEST(CliTest, HarmonyOfOneFile) {
    TempFile broken({'M', 'T', 'h'});
    TempFile empty(Smf(480, {Track(), Track()}));
    TempFile drums(Smf(480, {Track(), Track().Note(0, 480, 36, 10)}));
    // The empty columns after file and status in a row that has no bar to describe. A new column
    // in the table needs one more comma here and in the literal at the end of
    // HarmonyOfNamesFromStandardInput.
    const std::string nulls = ",,,,,,,,,,,,,,,,,,,,,,,,,,\r\n";
    // Args begins with the file name, Row is everything after the header and Err is the whole of
    // standard error. The reason appears in both, so a reader of the table alone still learns why
    // a file has no bars.
    const struct {
        std::string Args;
        int Status;
        std::string Row, Err;
    } cases[] = {
        {broken.Path(), 3, broken.Path() + ",file ends inside the header of chunk 1" + nulls,
         "korvel-cli: " + broken.Path() + ": file ends inside the header of chunk 1\n"},
        {empty.Path(), 4, empty.Path() + ",This is empty MIDI file." + nulls,
         "korvel-cli: " + empty.Path() + ": This is empty MIDI file.\n"},
        {drums.Path(), 5, drums.Path() + ",No track is checked." + nulls,
         "korvel-cli: " + drums.Path() + ": No track is checked.\n"},
        {drums.Path() + " --tracks 2", 2,
         drums.Path() + ",no listed track 2 (the file lists 1)" + nulls,
         "korvel-cli: " + drums.Path() + ": no listed track 2 (the file lists 1)\n"},
        {drums.Path() + " --tracks 1 --resolution 1/8", 0,
         drums.Path() + ",ok,1,1,0,0,4/4,C/a,X,,,unrecognised,,C/a,,,TX,,FX,C2,,C2,,4,2,36,0,\r\n",
         ""},
    };
    for (const auto& c : cases) {
        Result r = Cli("harmony " + c.Args);
        // A track the file does not list gives 2 like a wrong option, yet it is known only once
        // the file is read. So unlike the cases in HarmonyWrongOptions it does write a row.
        EXPECT_EQ(r.status, c.Status) << c.Args;
        EXPECT_EQ(CsvRows(r.out), c.Row) << c.Args;
        EXPECT_EQ(r.err, c.Err) << c.Args;
    }
    Result sample = Cli("harmony " + kSample + " --format jsonl");
    ASSERT_EQ(sample.status, 0) << sample.err;
    // The path is put into the expected JSON as it is, which works as long as it has no character
    // that JSON escapes. The bar is a number and stands without quotes.
    EXPECT_EQ(sample.out.rfind("{\"file\":\"" + kSample + "\",\"status\":\"ok\",\"bar\":1,", 0), 0u)
        << sample.out.substr(0, 200);
}

// Names from standard input, as find -print0 or ls writes them: the rows of each file in the
// order given, whatever the order they finish in, and the names that are no file among them.
TEST(CliTest, HarmonyOfNamesFromStandardInput) {
    Track track;
    track.Note(0, 480, 60).Note(0, 480, 64).Note(480, 480, 65).Note(480, 480, 69);
    TempFile tune(Smf(480, {track}));
    TempFile broken({'M', 'T', 'h', 'd'});
    // Longer than the 4096 bytes a name may have; used at the end of the test.
    const std::string tooLong(5000, 'x');
    // The largest sample first: the small files after it finish before it.
    const std::vector<std::string> files = {kSample,     tune.Path(), broken.Path(), "/nonexistent",
                                            "/dev/zero", "/tmp",      tune.Path()};
    // The expected table is joined from runs of one file each, in list order. The tune is in the
    // list twice and must get its rows twice, since nothing is overwritten when all rows go to one
    // output.
    std::string expected;
    for (const std::string& f : files) expected += CsvRows(Cli("harmony " + f).out);

    for (const char separator : {'\0', '\n'}) {
        std::string list;
        for (const std::string& f : files) list += f + separator;
        // Put before the broken file's name, it makes two separators in a row. Nothing is added to
        // the expected rows or messages for it, so a blank name must be passed over in silence.
        list.insert(list.find(broken.Path()), std::string(1, separator)); // a blank name
        TempFile names(test::Bytes(list.begin(), list.end()));
        // Three jobs for seven names, so files are worked on side by side and can finish out of
        // order.
        Result r = Cli("harmony --files-from - --jobs 3 <" + names.Path());
        EXPECT_EQ(r.status, 6) << int(separator);
        EXPECT_EQ(CsvRows(r.out), expected) << int(separator);
        // The messages follow the order of the list too. /dev/zero has to be refused for its kind
        // without being read, since reading it would never come to an end.
        EXPECT_EQ(r.err, "korvel-cli: " + broken.Path() +
                             ": file ends inside the header of chunk 1\n"
                             "korvel-cli: /nonexistent: cannot open the file (No such file or "
                             "directory)\n"
                             "korvel-cli: /dev/zero: not a regular file\n"
                             "korvel-cli: /tmp: not a regular file\n")
            << int(separator);
    }

    // A name longer than any path is refused without running, and the rest go on.
    TempFile names(test::Bytes(tooLong.begin(), tooLong.end()));
    // A name on the command line and a list together: the rows of the former come first. This list
    // has no separator at all, so its one name ends where the file ends.
    Result r = Cli("harmony " + tune.Path() + " --files-from " + names.Path());
    EXPECT_EQ(r.status, 6);
    // The name is cut to its first 4096 bytes in the row, so a list that is really some other kind
    // of file cannot fill the table with its content.
    EXPECT_EQ(CsvRows(r.out),
              CsvRows(Cli("harmony " + tune.Path()).out) + tooLong.substr(0, 4096) +
                  ",the name is longer than 4096 bytes,,,,,,,,,,,,,,,,,,,,,,,,,,\r\n");
    // When the list itself cannot be opened there is nothing to run, and the status is 3 as for an
    // input that cannot be read.
    EXPECT_EQ(Cli("harmony --files-from /nonexistent").status, 3);
}

// A table per file in the folder, as one file's run prints it; a summary row per file.
TEST(CliTest, HarmonyTablesIntoAFolder) {
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / ("korvel-harmony-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    TempFile broken({'M', 'T', 'h', 'd'});
    const std::string brokenStem = fs::path(broken.Path()).stem().string();
    Result r = Cli("harmony " + kSample + " " + broken.Path() + " --out-dir " + dir.string());
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(Slurp((dir / "jam_satie_gymnopedie_no1.harmony.csv").string()),
              Cli("harmony " + kSample).out);
    // The broken file gets its table too, holding the row with the reason, so the folder has one
    // table for each input.
    EXPECT_EQ(Slurp((dir / (brokenStem + ".harmony.csv")).string()),
              Cli("harmony " + broken.Path()).out);

    Result summary =
        Cli("harmony " + kSample + " --summary --format jsonl --out-dir " + dir.string());
    EXPECT_EQ(summary.status, 0) << summary.err;
    // A summary has its own part in the name, .summary instead of .harmony, so it does not replace
    // the table of bars written just before.
    EXPECT_EQ(Slurp((dir / "jam_satie_gymnopedie_no1.summary.jsonl").string()),
              Cli("harmony " + kSample + " --summary --format jsonl").out);

    // Two names of the same file in a list: the second would write over the first.
    const std::string list = kSample + "\n" + kSample + "\n";
    TempFile twice(test::Bytes(list.begin(), list.end()));
    // On the command line a repeated name is refused with status 2 before the run. In a list it is
    // met while the run is under way, so the first table stays, the second file counts as failed
    // and the status is 6.
    Result again = Cli("harmony --files-from " + twice.Path() + " --out-dir " + dir.string());
    EXPECT_EQ(again.status, 6);
    EXPECT_EQ(again.err, "korvel-cli: " + kSample + ": another file of this name wrote " +
                             (dir / "jam_satie_gymnopedie_no1.harmony.csv").string() + "\n");
    fs::remove_all(dir);
}

// On a terminal, how far the run is; not over the rows when they go to the same terminal.
TEST(CliTest, HarmonyProgressOnATerminal) {
    TempFile table({});
    const std::string run = std::string(KORVEL_CLI) + " harmony " + kSample + " " + kSample;
    // script runs the command on a pseudo-terminal and copies what appears there to its own
    // output, so out holds the program's standard output and standard error together. Its log goes
    // to /dev/null.
    Result toFile = Shell("script -qec '" + run + " --out " + table.Path() + "' /dev/null");
    // A carriage return and the erase sequence clear the line before each count, and once more at
    // the end so that nothing of it stays. The count goes by files finished, so it reads 1 and
    // then 2 whichever is done first.
    EXPECT_NE(
        toFile.out.find("\r\033[K1 of 2 files, 0 failed\r\033[K2 of 2 files, 0 failed\r\033[K"),
        std::string::npos)
        << toFile.out;
    Result toTerminal = Shell("script -qec '" + run + "' /dev/null");
    EXPECT_EQ(toTerminal.out.find(" of 2 files"), std::string::npos);
    // Shows that the second run did print its table, so the missing progress line is not simply a
    // run that failed.
    EXPECT_NE(toTerminal.out.find("file,status,bar,"), std::string::npos);
}

TEST(CliTest, HarmonyTablesThatCannotBeWritten) {
    Result out = Cli("harmony " + kSample + " --out /dev/full");
    EXPECT_EQ(out.status, 1);
    // Refused for the folder it lies in, before a write is tried. When the shell opens /dev/full
    // instead, as in TablesThatCannotBeWrittenAreReported, the program meets the error of the
    // write itself.
    EXPECT_EQ(out.err,
              "korvel-cli: cannot write /dev/full (it is in /dev, the folder of devices)\n");
    // The kernel does not let folders be made in /proc, not even by root, so this fails for every
    // user.
    Result folder = Cli("harmony " + kSample + " --out-dir /proc/korvel");
    EXPECT_EQ(folder.status, 1);
    EXPECT_EQ(folder.err.rfind("korvel-cli: cannot make the folder /proc/korvel (", 0), 0u)
        << folder.err;
}

// What a corpus run meets: a folder not yet there, a name holding a newline in a NUL list, an
// older table whose time is ahead of the machine's (a shared folder's clock).
TEST(CliTest, HarmonyTablesOfACorpus) {
    namespace fs = std::filesystem;
    const fs::path dir = test::TestFolder() / "corpus";
    const fs::path made = dir / "new" / "tables";
    const std::string odd = (dir / "line\nbreak.mid").string();
    fs::create_directories(dir);
    fs::copy_file(kSample, odd);
    // Each name ends in a zero byte, the one separator that cannot be part of a path. The strings
    // are streamed as they are; a path object would be written with quotes around it.
    std::ofstream(dir / "list", std::ios::binary) << odd << '\0' << kSample << '\0';
    const std::string run =
        "harmony --files-from " + (dir / "list").string() + " --out-dir " + made.string();
    Result first = Cli(run);
    EXPECT_EQ(first.status, 0) << first.err;
    // The output keeps the newline of the input's name, which shows that the list was read by its
    // zero bytes.
    EXPECT_TRUE(fs::exists(made / "line\nbreak.harmony.csv")) << "the name split at its newline";
    const fs::path older = made / "jam_satie_gymnopedie_no1.harmony.csv";
    std::ofstream(older) << "older";
    // The stream above is a temporary and is closed by the end of its statement, so no later write
    // can undo the time set here. Judging by that time, the old table would look newer than the
    // run and so like one the run had written itself.
    ASSERT_EQ(std::system(("touch -d 2100-01-01 " + older.string()).c_str()), 0);
    Result again = Cli(run);
    EXPECT_EQ(again.status, 0) << again.err; // not "another file of this name wrote" it
    // The old content must be replaced in full by what a run of this one file prints.
    EXPECT_EQ(Slurp(older.string()), Cli("harmony " + kSample).out);
    fs::remove_all(dir);
}

TEST(CliTest, SongTableOfTheSample) {
    Result r = Cli("dump " + kSample + " --stage song");
    auto lines = Lines(r.out);
    std::vector<std::string> names;
    for (const auto& l : lines) names.push_back(l[0]);
    // The order of the rows is fixed as well as their names. The group with an index comes once
    // for each listed track, so two groups stand against a TrackCount of 3.
    const std::vector<std::string> expected{"name",
                                            "TicksPerQuarter",
                                            "TrackCount",
                                            "SongLengthTicks",
                                            "ListedCount",
                                            "EmptySong",
                                            "LoadedRowCount",
                                            "ListedSource[1]",
                                            "BassClef[1]",
                                            "PitchStatsSum[1]",
                                            "PitchStatsCount[1]",
                                            "TrackItem[1]",
                                            "TrackChecked[1]",
                                            "ListedSource[2]",
                                            "BassClef[2]",
                                            "PitchStatsSum[2]",
                                            "PitchStatsCount[2]",
                                            "TrackItem[2]",
                                            "TrackChecked[2]"};
    EXPECT_EQ(names, expected);
    // Row 0 is the header, so these indexes match the list above: 1 is TicksPerQuarter, 2 is
    // TrackCount, 11 is TrackItem[1] and 14 is BassClef[2].
    EXPECT_EQ(lines[1][1], "384");
    EXPECT_EQ(lines[2][1], "3");
    EXPECT_EQ(lines[11][1], "1 treble:            chn: 1");
    EXPECT_EQ(lines[14][1], "1"); // the bass staff's clef
}

TEST(CliTest, TextsFromTheFileAreEscapedOnlyForTabAndNewline) {
    TempFile file(Smf(
        480, {Track().Meta(0, 2, "(c)\tme\nyou\r"), Track().Name(0, "a\tb\nc").Note(0, 10, 60)}));
    Result tracks = Cli("tracks " + file.Path());
    // The tab and the newline in the name come out as a backslash and a letter, which keeps the
    // row at three fields on one line.
    EXPECT_EQ(tracks.out, "k\tchecked\titem\n1\t1\t1 a\\tb\\nc              chn: 1\n");
    Result info = Cli("dump " + file.Path() + " --stage info");
    // The carriage return of the text passes unchanged: it is the last byte of the value, and the
    // newline after it ends the row.
    EXPECT_NE(info.out.find("Copyrigth\t1\t(c)\\tme\\nyou\r\n"), std::string::npos);
}

// On a terminal (a pseudo-terminal of script(1) here) the file's control bytes are shown
// escaped; the pipe above gets them as they are.
TEST(CliTest, ControlBytesOfTheFileReachNoTerminal) {
    // The name starts with the terminal sequence that clears the screen, so a raw copy of it would
    // wipe what the user sees.
    TempFile file(Smf(480, {Track(), Track().Name(0, "\x1b[2Jx").Note(0, 10, 60)}));
    TempFile out({});
    const std::string command = "script -qec '" + std::string(KORVEL_CLI) + " tracks " +
                                file.Path() + "' /dev/null >" + out.Path();
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string shown = Slurp(out.Path());
    // The escape byte has become four visible characters, and the rest of the name follows
    // unchanged.
    EXPECT_NE(shown.find("1 \\x1b[2Jx"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("\x1b[2J"), std::string::npos); // the progress line may clear itself
}

// ---- what a run reads is never what it writes ----

std::string Song() {
    // A short tune of two quarter notes, built once and then copied out as a string, which can be
    // streamed straight into a file.
    static const test::Bytes song = Smf(480, {Track().Note(0, 480, 60).Note(480, 480, 64)});
    return std::string(song.begin(), song.end());
}

TEST(CliTest, InputIsNeverTheOutput) {
    namespace fs = std::filesystem;
    const fs::path dir = test::TestFolder() / "over-input";
    // Ends in a slash so that it serves both as the folder for --out-dir and as the front part of
    // a file name.
    const std::string d = dir.string() + "/";
    const struct {
        const char* input; // what is read: a MIDI file whatever its name, or a list of names
        std::string args;
        // 2 where the single output is known to collide before the run starts, 6 where the outputs
        // go into a folder and the collision counts as one failed file.
        int status;
        const char* said;
    } cases[] = {
        {"song.mid", "harmony IN --out IN", 2, "is read; nothing was written"},
        {"list.txt", "harmony --files-from IN --out IN", 2, "is the list of names; nothing"},
        {"list.txt", "harmony --files-from - --out IN <IN", 2, "is the list of names; nothing"},
        {"song.musicxml", "export IN --format musicxml --out " + d + "song", 2, "over it; nothing"},
        {"song.pdf", "export IN --format pdf --out " + d + "song", 2, "over it; nothing"},
        {"song1.svg", "export IN --format svg --out " + d + "song", 2, "over it; nothing"},
        {"song1.png", "export IN --format png --out " + d + "song.png", 2, "over it; nothing"},
        {"song.musicxml", "export IN " + kSample + " --format musicxml --out-dir " + d, 6,
         "over it; nothing"},
        {"song.harmony.csv", "harmony --files-from IN --out-dir " + d, 6,
         "would be written over the list of names"},
    };
    for (const auto& c : cases) {
        fs::create_directories(dir);
        const std::string input = d + c.input;
        // Tells by its name what the input has to be: list.txt and song.harmony.csv are lists, the
        // other names are songs. A new case has to fall on the right side of this test.
        const bool list = std::string(c.input).find(".mid") == std::string::npos &&
                          std::string(c.input) != "song.musicxml" &&
                          std::string(c.input).find("song1") == std::string::npos &&
                          std::string(c.input) != "song.pdf";
        // Written for every case, because the lists name this file and it has to be readable when
        // they are used.
        std::ofstream(d + "song.mid", std::ios::binary) << Song();
        if (list) std::ofstream(input, std::ios::binary) << d + "song.mid\n";
        if (!list) std::ofstream(input, std::ios::binary) << Song();
        const std::string content = Slurp(input);
        std::string args = c.args;
        // Replaces each IN, since some cases use the input both as what is read and as what would
        // be written.
        for (size_t at; (at = args.find("IN")) != std::string::npos;) args.replace(at, 2, input);
        const Result r = Cli(args);
        EXPECT_EQ(r.status, c.status) << args << "\n" << r.err;
        // The point of the test: whatever the program says, the bytes of its input are the same as
        // before.
        EXPECT_EQ(Slurp(input), content) << args;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << args << "\n" << r.err;
        fs::remove_all(dir);
    }
}

// A harmony table in a folder replaces a link planted at its name, never its target, and a
// write that fails half way (a full disk: a small file system of a namespace of its own)
// leaves the older table whole, for one table or for one per file.
TEST(CliTest, HarmonyTablesAreWrittenAsideAndRenamed) {
    namespace fs = std::filesystem;
    const fs::path dir = test::TestFolder() / "aside";
    fs::create_directories(dir);
    const fs::path table = dir / "jam_satie_gymnopedie_no1.harmony.csv";
    const fs::path target = dir / "target";
    std::ofstream(target) << "precious";
    fs::create_symlink(target, table);
    EXPECT_EQ(Cli("harmony " + kSample + " --out-dir " + dir.string()).status, 0);
    EXPECT_EQ(Slurp(target.string()), "precious");
    EXPECT_FALSE(fs::is_symlink(table));
    // Replacing the link must still give the complete table, the same as the run that prints it.
    EXPECT_EQ(Slurp(table.string()), Cli("harmony " + kSample).out);

    const fs::path full = dir / "full";
    fs::create_directories(full);
    // The commands below run after a change of folder, so the paths of the program and of the
    // sample must both be absolute.
    const std::string k = std::string(KORVEL_CLI) + " harmony " + kSample;
    // Makes 20000 bytes of the letter o as the older table. The zero byte is in double quotes
    // because the whole script already stands in single ones.
    const std::string older = "head -c 20000 /dev/zero | tr \"\\0\" o";
    // unshare gives the script its own user and mount namespaces, so it can mount without being
    // root and the mount goes away with it. With pages of 4 KiB the two older tables take 40 of
    // the 48 KiB, so a new table can be begun but not finished.
    const Result r =
        Shell("unshare -r -m sh -c 'mount -t tmpfs -o size=48k tmpfs " + full.string() +
              " || exit 77; cd " + full.string() + " && " + older + " >jam_satie_gymnopedie_no1" +
              ".harmony.csv && " + older + " >one.csv && " + k + " --out-dir .; echo $?; " + k +
              " --out one.csv; echo $?; " + older + " | cmp - one.csv && " + older +
              " | cmp - jam_satie_gymnopedie_no1.harmony.csv && ls'");
    // 77 is the script's own code for a mount that was refused, chosen apart from the statuses the
    // program returns.
    if (r.status == 77) GTEST_SKIP() << "no namespace for a small file system: " << r.err;
    // The two ones are the statuses of the two runs. The names come from ls, which runs only if
    // both comparisons found the older tables unchanged.
    EXPECT_EQ(r.out, "1\n1\njam_satie_gymnopedie_no1.harmony.csv\none.csv\n") << r.err;
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
    fs::remove_all(dir);
}

// Every message and table that reaches a terminal shows a name's control bytes escaped, by
// the rule of the dump tables; a pipe gets them as they are, but for tab and newline.
TEST(CliTest, ControlBytesOfNamesReachNoTerminal) {
    // One sequence that sets the title of a terminal window and one that clears the screen, in a
    // name that does not exist so that it comes back in an error message.
    const std::string name = "/nonexistent/\x1b]0;owned\x07\x1b[2J.mid";
    const std::string escaped = "/nonexistent/\\x1b]0;owned\\x07\\x1b[2J.mid";
    // In single quotes, as the semicolon and the brackets in the name would otherwise mean
    // something to the shell.
    const std::string quoted = "'" + name + "'";
    for (const std::string& command : {"dump " + quoted + " --stage song", "harmony " + quoted,
                                       "harmony " + quoted + " " + quoted + " --format jsonl"}) {
        SCOPED_TRACE(command);
        const Result piped = Cli(command);
        EXPECT_NE(piped.err.find("korvel-cli: " + name + ": cannot open"), std::string::npos)
            << piped.err;
        TempFile shown({});
        // The command carries single quotes of its own, so the argument of script is put in double
        // quotes here and not in single ones as elsewhere.
        const std::string run = "script -qec \"" + std::string(KORVEL_CLI) + " " + command +
                                "\" /dev/null >" + shown.Path();
        // Only a failure to start the shell is caught: the file is missing, so the program fails,
        // and script passes that status on.
        ASSERT_NE(std::system(run.c_str()), -1);
        const std::string terminal = Slurp(shown.Path());
        EXPECT_NE(terminal.find("korvel-cli: " + escaped + ": cannot open"), std::string::npos)
            << terminal;
        EXPECT_EQ(terminal.find("\x1b]0;"), std::string::npos) << terminal;
        EXPECT_EQ(terminal.find("\x1b[2J"), std::string::npos) << terminal;
    }
    // A newline in a name is escaped even in a pipe, so that each message stays on a line of its
    // own.
    const Result lines = Cli("harmony 'line\nbreak.mid' --jobs 2 x.mid");
    EXPECT_NE(lines.err.find("korvel-cli: line\\nbreak.mid: cannot open the file"),
              std::string::npos)
        << lines.err;
}

// With names from a pipe, a file's rows go out when it is done, not when the next name comes.
TEST(CliTest, HarmonyRowsAreWrittenWhileTheListWaits) {
    const std::string bytes = Song();
    TempFile song(test::Bytes(bytes.begin(), bytes.end()));
    // Its path also gives the FIFO its name, with .names added, so the two belong together and do
    // not meet those of another run.
    TempFile table({});
    // The second name is sent only once the first file's rows are in the table (a minute at
    // most), and then its own follow.
    const std::string script = "mkfifo " + table.Path() + ".names && (" + std::string(KORVEL_CLI) +
                               " harmony --files-from " + table.Path() + ".names >" + table.Path() +
                               " &) && exec 3>" + table.Path() + ".names && echo " + song.Path() +
                               " >&3 && i=0; while [ $i -lt 600 ] && " + "! grep -q ',ok,' " +
                               table.Path() + "; do sleep 0.1; i=$((i+1)); done; " +
                               "grep -c ',ok,' " + table.Path() + "; echo " + kSample +
                               " >&3; exec 3>&-; " + "while ! grep -q jam_satie " + table.Path() +
                               "; do sleep 0.1; done; rm " + table.Path() + ".names";
    // Descriptor 3 holds the FIFO open between the names, so the program waits instead of seeing
    // the list end; closing it ends the list. The inner quotes around ,ok, only close and reopen
    // the outer ones, which leaves the word the same. The timeout also bounds the last loop, which
    // has no limit of its own.
    const Result r = Shell("timeout 120 sh -c '" + script + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    // The count is taken before the second name is sent. Rows held back until then would make it 0
    // after the 600 waits of a tenth of a second.
    EXPECT_EQ(r.out, "2\n") << "the first file's rows before the second name";
}

} // namespace
} // namespace korvel
