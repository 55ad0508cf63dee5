// All staff pages of the song, laid out and drawn as page images.
#pragma once

#include "rounding/RoundedTable.h"
#include "song/Song.h"
#include "staff/PageImage.h"
#include "staff/StaffLayout.h"
#include "staff/StaffOptions.h"
#include "util/Progress.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace korvel {

// Where a bar's music stands across its line: the same on the pages of every group.
struct BarSpan {
    int64_t StartTick = 0;
    int64_t ColumnTicks = 0; // its rows stand at X + 18 x ColumnOfTick + 9
    int32_t Columns = 0;
    int32_t X = 0;
};

struct StaffBook {
    // Entry (p - 1) x groups + l is page p of staff group l; entry 0 is never used. The
    // entry number is the page number the staff window shows.
    std::vector<PageImage> StaffPages{1};
    std::vector<int32_t> PageStartRow{1}; // [p]: first row of page p + 1; [pages]: one past the end
    std::vector<BarPlace> BarPlacement{{}}; // [b]: line and page of bar b; [0] = (0, 0)
    std::vector<BarSpan> BarSpans{{}};      // [b]: where bar b's music stands; [0] unused
    std::vector<int32_t> SystemRows{0};     // [l]: staff rows of a system of group l
    int32_t Pages = 0;                      // pages of one group
    int32_t Groups = 0;
    int32_t PageCount = 0; // the staff window's page maximum: groups x pages
};

// Page i as the staff window numbers it, or an empty (white) page when the book has none.
inline const PageImage& StaffPage(const StaffBook& book, int page) {
    static const PageImage empty;
    if (page < 1 || page >= static_cast<int>(book.StaffPages.size())) return empty;
    return book.StaffPages[static_cast<size_t>(page)];
}

inline int32_t PageEntry(int32_t page, int32_t group, int32_t groups) {
    return (page - 1) * groups + group;
}

// The pages a writer takes, one after another: those of a drawn book, or of a song drawn as
// they are asked for. A page acquired stays as it is until it is released; callers acquire one
// at a time (a writer on several threads takes them in turn).
class PageSource {
  public:
    virtual ~PageSource() = default;
    virtual int32_t PageCount() const = 0;
    // Page `entry` as the staff window numbers it; an empty page outside 1..PageCount().
    virtual const PageImage& Acquire(int32_t entry) = 0;
    virtual void Release(int32_t /*entry*/) {}
};

// A page acquired from a source for as long as this lives.
class HeldPage {
  public:
    HeldPage(PageSource& source, int32_t entry)
        : source_(source), entry_(entry), page_(source.Acquire(entry)) {}
    ~HeldPage() { source_.Release(entry_); }
    HeldPage(const HeldPage&) = delete;
    HeldPage& operator=(const HeldPage&) = delete;
    const PageImage& operator*() const { return page_; }

  private:
    PageSource& source_;
    int32_t entry_;
    const PageImage& page_;
};

// The pages of a book drawn whole, as the staff window holds it.
class BookPages final : public PageSource {
  public:
    explicit BookPages(const StaffBook& book) : book_(book) {}
    int32_t PageCount() const override { return book_.PageCount; }
    const PageImage& Acquire(int32_t entry) override { return StaffPage(book_, entry); }

  private:
    const StaffBook& book_;
};

// A song's pages drawn only as a writer asks for them, so that an export holds the display
// lists of the pages in hand and no more: its book has the layout and no page. Pages asked
// for in their order are drawn once each; an earlier one makes the drawing start again.
class StaffPageStream final : public PageSource {
  public:
    StaffPageStream(const Song& song, const RoundedTable& table, const StaffOptions& options,
                    const std::string& firstTrackName);
    ~StaffPageStream() override;
    StaffPageStream(const StaffPageStream&) = delete;
    StaffPageStream& operator=(const StaffPageStream&) = delete;

    const StaffBook& Book() const { return book_; }
    int32_t PageCount() const override { return book_.PageCount; }
    const PageImage& Acquire(int32_t entry) override;
    void Release(int32_t entry) override;

  private:
    struct Printer;
    StaffBook book_;
    std::unique_ptr<Printer> printer_;
    std::map<int32_t, PageImage> live_; // the pages acquired and not yet released
};

// Throws the previous pages away and lays out and draws every page of every group.
void PrintStaff(const Song& song, const RoundedTable& table, const StaffOptions& options,
                const std::string& firstTrackName, StaffBook& book, Progress& progress);

// "Staff - " + file name + four blanks + the first track's name.
std::string StaffCaption(const std::string& fileName, const std::string& firstTrackName);

} // namespace korvel
