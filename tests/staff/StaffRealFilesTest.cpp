// Every sample file through the whole chain to its staff pages.
#include "staff/StaffFixture.h"
#include "support/Chain.h"
#include "support/RecordingProgress.h"
#include "support/SharedMidi.h"
#include "support/SmfBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>

#ifndef KORVEL_SHARED_MIDI
#define KORVEL_SHARED_MIDI "/work/shared/midi"
#endif

namespace korvel {
namespace {

namespace fs = std::filesystem;

// Compares a printed book with the rows it was printed from. An ASSERT here leaves this function
// only, so the calling loop still goes on to the next option or file.
void CheckBook(const SongSession& c, const StaffBook& book) {
    const TableRows rows(c.song, c.table);
    std::vector<int32_t> barRows;
    // Table rows are counted from 1 to Count() inclusive. The bar rows found here give the number
    // of bars that the placements and the printed numbers must match.
    for (int32_t t = 1; t <= rows.Count(); ++t)
        if (rows.Row(t).Is(kBarRow)) barRows.push_back(t);

    ASSERT_GE(book.Pages, 1);
    EXPECT_EQ(book.PageCount, book.Groups * book.Pages);
    // Entries are counted from 1, so the list has one element more than PageCount and index 0
    // stands for no page.
    ASSERT_EQ(book.StaffPages.size(), size_t(book.PageCount) + 1);
    // Page p covers rows PageStartRow[p - 1] up to, but not including, PageStartRow[p]. Three
    // pages therefore need four elements, the last being one past the final row.
    ASSERT_EQ(book.PageStartRow.size(), size_t(book.Pages) + 1);
    EXPECT_EQ(book.PageStartRow.front(), 1);
    EXPECT_EQ(book.PageStartRow.back(), rows.Count() + 1);
    // Index p holds the start of page p + 1, so this loop visits the inner page breaks only. Each
    // must fall on a bar row and lie beyond the break before it.
    for (int32_t p = 1; p < book.Pages; ++p) {
        EXPECT_TRUE(rows.Row(book.PageStartRow[size_t(p)]).Is(kBarRow)) << p;
        EXPECT_LT(book.PageStartRow[size_t(p - 1)], book.PageStartRow[size_t(p)]) << p;
    }
    ASSERT_EQ(book.BarPlacement.size(), barRows.size() + 1);
    // Bars are counted from 1 too. Element 0 serves only as the lower limit for the first bar's
    // page; after that a bar may share the page of the one before but never go back.
    for (size_t b = 1; b < book.BarPlacement.size(); ++b) {
        EXPECT_GE(book.BarPlacement[b].Line, 1);
        EXPECT_GE(book.BarPlacement[b].Page, book.BarPlacement[b - 1].Page);
        EXPECT_LE(book.BarPlacement[b].Page, book.Pages);
    }

    const std::string header = "text 10 10 Arial 25 238 " + c.reader.TrackAt(0).Name();
    for (int32_t l = 1; l <= book.Groups; ++l) {
        std::vector<std::string> numbers;
        for (int32_t p = 1; p <= book.Pages; ++p) {
            // One page number has an entry in each group, and PageEntry turns the pair into the
            // index in StaffPages.
            const PageImage& page = book.StaffPages[size_t(PageEntry(p, l, book.Groups))];
            ASSERT_FALSE(page.Ops().empty());
            EXPECT_EQ(test::OpText(page, page.Ops().front()), header);
            // Bar numbers are told from other text by their size alone, so any other text drawn at
            // kBarNumberSize would be counted as a bar number here.
            for (const DrawOp& op : page.Ops())
                if (op.Kind == DrawOp::Kind::Text && page.TextAt(op).Size == kBarNumberSize)
                    numbers.push_back(std::string(page.TextAt(op).Text));
        }
        ASSERT_EQ(numbers.size(), barRows.size()) << "group " << l;
        // Numbers run on across the pages of a group and start from 1 again in the next group. A
        // bar lost or drawn twice at a page break shows up in the count or in this sequence.
        for (size_t b = 0; b < numbers.size(); ++b) EXPECT_EQ(numbers[b], std::to_string(b + 1));
    }
}

TEST(StaffRealFiles, EveryPageOfEverySample) {
    const fs::path folder = KORVEL_SHARED_MIDI;
    SHARED_MIDI_OR_SKIP(folder);
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".mid") continue;
        ++files;
        SCOPED_TRACE(entry.path().filename().string());
        WorkChain chain;
        // The chain stops at the rounded table, leaving the drawing to PrintStaff below, once with
        // the analysis and once without.
        const SongSession& c = test::RunChain(chain, entry.path().string(), test::RoundedAt());
        for (const bool analysis : {true, false}) {
            StaffOptions options;
            options.CheckBoxAnalysis = analysis;
            StaffBook book;
            NoProgress progress;
            PrintStaff(c.song, c.table, options, c.reader.TrackAt(0).Name(), book, progress);
            CheckBook(c, book);
        }
    }
    // A folder that exists but holds no .mid file would otherwise pass with nothing checked.
    EXPECT_GT(files, 0);
}

// A song drawn a page at a time gives the pages of the book drawn whole, entry by entry, and
// the same layout; an earlier page asked for after a later one too (the drawing starts again).
// Twelve staves make two groups, whose pages interleave, the analysis under the second.
TEST(StaffRealFiles, PagesDrawnOneAtATimeAreTheBooksPages) {
    // Track 0 carries the meter only; the other twelve hold the notes.
    std::vector<test::Track> tracks(13);
    tracks[0].TimeSignature(0, 4, 2);
    for (int t = 1; t <= 12; ++t)
        for (int i = 0; i < 300; ++i)
            tracks[size_t(t)].Note(i * 48 + t % 5, 40, 40 + (i * 5 + t) % 40, t % 9 + 1);
    const test::TempFile twelve(test::Smf(96, tracks));
    // The built song comes first and needs no shared folder, so this test has work to do on any
    // machine.
    std::vector<std::string> files{twelve.Path()};
    if (fs::is_directory(KORVEL_SHARED_MIDI))
        for (const auto& entry : fs::directory_iterator(KORVEL_SHARED_MIDI))
            if (entry.path().extension() == ".mid") files.push_back(entry.path().string());
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        WorkChain chain;
        // With the default depth the chain draws the staff as well, and c.book is the whole book
        // the stream is measured against.
        const SongSession& c = test::RunChain(chain, file);
        StaffPageStream stream(c.song, c.table, c.options.View, c.reader.TrackAt(0).Name());
        const StaffBook& book = stream.Book();
        if (file == twelve.Path()) EXPECT_EQ(book.Groups, 2);
        EXPECT_EQ(book.PageCount, c.book.PageCount);
        EXPECT_EQ(book.Groups, c.book.Groups);
        EXPECT_EQ(book.PageStartRow, c.book.PageStartRow);
        EXPECT_EQ(book.SystemRows, c.book.SystemRows);
        std::vector<int32_t> entries;
        for (int32_t e = 1; e <= book.PageCount; ++e) entries.push_back(e);
        // With five entries the order becomes 1 2 3 4 5 3 1, so the stream has to step back twice.
        if (book.PageCount >= 3) entries.insert(entries.end(), {3, 1});
        for (int32_t e : entries) {
            EXPECT_EQ(test::OpTexts(stream.Acquire(e)), test::OpTexts(StaffPage(c.book, e)))
                << "page " << e;
            // The texts are compared before the release, and one entry is held at a time.
            stream.Release(e);
        }
    }
}

// Progress goes through one label per group and the percent of pages drawn.
TEST(StaffRealFiles, ProgressTexts) {
    test::StaffSong s(10);
    s.options.CheckBoxAnalysis = true;
    s.Bars(3, 384, 48);
    s.Close();
    StaffBook book;
    test::RecordingProgress progress;
    PrintStaff(s.song, s.table, s.options, "", book, progress);
    EXPECT_EQ(progress.labels,
              (std::vector<std::string>{"Creting Staff 1 of 2 ...", "Creting Staff 2 of 2 ..."}));
    // Calling back() on an empty vector is undefined, so this check has to stop the test first.
    ASSERT_FALSE(progress.percents.empty());
    EXPECT_EQ(progress.percents.back(), 100);
}

} // namespace
} // namespace korvel
