// The work chain that the window and korvel-cli share: the song being built stays apart from
// the one shown, and every save uses the choice that drew the pages.
#include "chain/WorkChain.h"
#include "support/Chain.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/resource.h>

namespace korvel {
namespace {

using test::ChainRun;
using test::RunChain;
using test::Smf;
using test::TempFile;
using test::Track;

// With key 72 the lower note is 48. Both notes last 1920 ticks, four quarters at 480. The first
// track holds a name and no note, and the tests below choose between two tracks, not three.
test::Bytes TwoTracks(int key) {
    return Smf(480, {Track().Name(0, "Song"), Track().Name(0, "Upper").Note(0, 1920, key),
                     Track().Name(0, "Lower").Note(0, 1920, key - 24)});
}

// Binary mode keeps the bytes as they are on disk, so two results can be compared exactly. A file
// that cannot be opened gives an empty string.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(WorkChainTest, TheCurrentSongStaysUntilTheNewOneIsTaken) {
    WorkChain chain;
    TempFile first(TwoTracks(72), "first.mid");
    RunChain(chain, first.Path());
    // The row count stands for the first song in the later checks. It has to be above zero, or it
    // could not be told from an emptied song.
    const int32_t rows = chain.Current().song.EventCount;
    ASSERT_GT(rows, 0);

    NoProgress progress;
    TempFile second(Smf(480, {Track().Note(0, 480, 60).Note(480, 480, 62)}), "second.mid");
    // From here to Drop the new song lives only on the pending side. Even after it is rounded and
    // drawn, Current still answers for the first file.
    chain.Open(second.Path(), progress);
    ASSERT_TRUE(chain.ChooseTracks({true}));
    chain.RoundAndDraw({}, progress);
    EXPECT_EQ(chain.Current().reader.Filename(), first.Path()) << "not taken yet";
    EXPECT_EQ(chain.Current().song.EventCount, rows);
    chain.Drop();
    EXPECT_EQ(chain.Current().reader.Filename(), first.Path());
    EXPECT_EQ(chain.Pending().song.LoadedRowCount, 0) << "the dropped song is gone";

    // An Open that throws must leave the shown song with both its rows and its drawn pages.
    EXPECT_THROW(chain.Open("/nonexistent/korvel.mid", progress), MidiReadError);
    EXPECT_EQ(chain.Current().song.EventCount, rows);
    EXPECT_GT(chain.Current().book.PageCount, 0);
}

TEST(WorkChainTest, RoundingAgainKeepsTheFileAndChangesOnlyTheChoice) {
    WorkChain chain;
    TempFile file(TwoTracks(72), "song.mid");
    RunChain(chain, file.Path());
    const std::string caption = chain.Current().views.Caption;
    ASSERT_EQ(chain.Current().song.SelectedCount, 2);

    chain.Reround();
    // A refused choice also leaves the earlier selection alone, so the count stays at 2 instead of
    // falling to 0.
    EXPECT_FALSE(chain.ChooseTracks({false, false})) << "nothing checked is refused";
    EXPECT_EQ(chain.Pending().song.SelectedCount, 2);
    ASSERT_TRUE(chain.ChooseTracks({false, true}));
    chain.ChooseResolution(0);
    EXPECT_EQ(chain.PendingReader().Filename(), file.Path());
    NoProgress progress;
    chain.RoundAndDraw({}, progress);
    // Take makes the pending song the current one. The checks after it would still see two
    // selected tracks without this call.
    chain.Take();
    const SongSession& s = chain.Current();
    EXPECT_EQ(s.reader.Filename(), file.Path());
    EXPECT_EQ(s.views.Caption, caption);
    EXPECT_EQ(s.song.SelectedCount, 1);
    EXPECT_EQ(s.song.ResolutionIndex, 0);
    EXPECT_EQ(s.book.Groups, 1);

    // Left without rounding, the track list keeps only the resolution it shows.
    chain.Reround();
    chain.ChooseResolution(2);
    // This has to come before Drop, which discards the pending side. The resolution goes from 0 to
    // 2, while the selection stays at the one track taken above.
    chain.KeepPendingResolution();
    chain.Drop();
    EXPECT_EQ(chain.Current().song.ResolutionIndex, 2);
    EXPECT_EQ(chain.Current().song.SelectedCount, 1);
}

TEST(WorkChainTest, TheScoreIsSavedWithTheOptionsThatDrewThePages) {
    const struct {
        bool withAnalysis;
        bool lyrics;
    } cases[] = {{true, true}, {false, false}};
    TempFile file(TwoTracks(72), "song.mid");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.withAnalysis);
        WorkChain chain;
        ChainRun run;
        run.Options.View.CheckBoxAnalysis = c.withAnalysis;
        RunChain(chain, file.Path(), run);
        EXPECT_EQ(chain.Current().options.View.CheckBoxAnalysis, c.withAnalysis);

        // A track list left with other boxes and Exit draws nothing and changes no save.
        chain.Reround();
        chain.Drop();
        TempFile score(test::Bytes{}, "score.musicxml");
        ASSERT_EQ(chain.SaveScore(score.Path()), "");
        const std::string xml = Read(score.Path());
        EXPECT_NE(xml.find("<work-title>Song</work-title>"), std::string::npos);
        // The comparison works both ways: lyrics must be there with the analysis on and must be
        // absent with it off.
        EXPECT_EQ(xml.find("<lyric") != std::string::npos, c.lyrics);
    }
}

// A full disk, as a file size limit makes it: the score that was there stays whole, and the
// message says why the new one is not.
TEST(WorkChainTest, AScoreThatCannotBeWrittenLeavesTheOldOne) {
    WorkChain chain;
    TempFile file(TwoTracks(72), "song.mid");
    RunChain(chain, file.Path());
    TempFile old(test::Bytes{'o', 'l', 'd'}, "old.musicxml");
    const std::string whole = Read(old.Path());

    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again afterwards.
    struct rlimit small = before;
    small.rlim_cur = 1000;
    // By default SIGXFSZ ends the process. When it is ignored, the write past 1000 bytes fails
    // with EFBIG instead, and that error's text is the "File too large" expected below.
    auto* handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string reason = chain.SaveScore(old.Path());
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, handler);

    EXPECT_EQ(reason, "Cannot write file " + old.Path() + ": File too large");
    EXPECT_EQ(Read(old.Path()), whole);
    // The same save to the same path succeeds once the limit is lifted, so the failed attempt left
    // nothing behind that blocks a later one.
    ASSERT_EQ(chain.SaveScore(old.Path()), "");
    EXPECT_NE(Read(old.Path()).find("<score-partwise"), std::string::npos);
}

} // namespace
} // namespace korvel
