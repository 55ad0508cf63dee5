#include "staff/PrintStaff.h"

#include "notation/Tuplets.h"
#include "rounding/TableRows.h"
#include "song/SongViews.h"
#include "staff/AnalysisLines.h"
#include "staff/DrawNotes.h"
#include "staff/StaffCanvas.h"
#include "staff/Staves.h"
#include "staff/TupletMarks.h"
#include "util/PageText.h"

#include <algorithm>
#include <optional>

namespace korvel {

namespace {

constexpr int kHeaderSize = 25;   // the first track's name on every page
constexpr int kStaffNameSize = 8; // each staff's name above it
constexpr int kStaffLeft = 10;    // staff strings and the system's left line
constexpr int kClefX = 15;

// A text drawn from inside a page shows at most a character for each pixel of the page's
// width; the rest of a longer name (a title of megabytes) can never be seen, so no page
// carries it.
std::string ShownText(const std::string& text) {
    return LeadingPageText(text, kPageWidth);
}

// Entry 0 is a filler, so a staff number indexes the list directly and the staff count is the size
// less one.
std::vector<StaffInfo> ShownStaves(const Song& song) {
    std::vector<StaffInfo> staves = StavesOf(song);
    for (StaffInfo& staff : staves) staff.Name = ShownText(staff.Name);
    return staves;
}

std::string GroupProgressText(int32_t group, int32_t groups) {
    return "Creting Staff " + std::to_string(group) + " of " + std::to_string(groups) + " ...";
}

class StaffPrinter {
  public:
    StaffPrinter(const Song& song, const RoundedTable& table, const StaffOptions& options,
                 const std::string& firstTrackName, StaffBook& book)
        : rows_(song, table), options_(options), firstTrackName_(ShownText(firstTrackName)),
          book_(book), staves_(ShownStaves(song)), staffCount_(int32_t(staves_.size()) - 1),
          analysis_(options.CheckBoxAnalysis), staffRows_(StaffRowCount(staffCount_, analysis_)),
          groups_(GroupCount(staffRows_)), layout_(LayOutBars(rows_, staffRows_)) {}

    void Run(Progress& progress) {
        book_.StaffPages.assign(size_t(groups_) * size_t(layout_.Pages) + 1, PageImage{});
        book_.BarSpans.reserve(layout_.BarPlacement.size());
        for (int32_t l = 1; l <= groups_; ++l) {
            progress.Begin(GroupProgressText(l, groups_));
            PercentGate gate(progress);
            StartGroup(l);
            for (int32_t p = 1; p <= layout_.Pages; ++p) {
                gate.Show(int(RoundRatio(int64_t{p} * 100, layout_.Pages)));
                DrawPage(p, book_.StaffPages[size_t(PageEntry(p, s_.Group, groups_))]);
            }
        }
        NoteBook();
    }

    // ---- the pages one at a time, page p of every group before page p + 1 ----

    // Each group starts as after the groups before it had drawn all their pages: with the
    // column ticks of the table's last bar.
    void BeginPages() {
        NoteBook();
        book_.BarSpans.reserve(layout_.BarPlacement.size());
        book_.SystemRows.assign(1, 0);
        groups_state_.assign(size_t(groups_) + 1, GroupState{});
        int64_t lastStart = 0, lastColumns = 0;
        for (int32_t t = 1; t <= rows_.Count(); ++t) {
            if (!rows_.Row(t).Is(kBarRow)) continue;
            lastStart = rows_.Row(t).Start;
            lastColumns = rows_.Row(t).Duration;
        }
        for (int32_t l = 1; l <= groups_; ++l) {
            s_ = GroupState{};
            if (l > 1) s_.BarStart = lastStart, s_.ColumnTicks = lastColumns;
            StartGroup(l);
            groups_state_[size_t(l)] = s_;
        }
    }

    // Draws page p of group l into page; the group's pages before it are drawn first when they
    // have not been, and from the start again when p is one of them.
    void DrawOnePage(int32_t p, int32_t l, PageImage& page) {
        if (groups_state_.empty() || groups_state_[size_t(l)].Drawn >= p) BeginPages();
        std::swap(s_, groups_state_[size_t(l)]);
        for (int32_t before = s_.Drawn + 1; before < p; ++before) {
            PageImage scratch;
            DrawPage(before, scratch);
        }
        DrawPage(p, page);
        s_.Drawn = p;
        std::swap(s_, groups_state_[size_t(l)]);
    }

  private:
    void NoteBook() {
        book_.PageStartRow = layout_.PageStartRow;
        book_.BarPlacement = layout_.BarPlacement;
        book_.Pages = layout_.Pages;
        book_.Groups = groups_;
        book_.PageCount = groups_ * layout_.Pages;
    }

    void StartGroup(int32_t l) {
        s_.Group = l;
        s_.Drawn = 0;
        s_.H = kStavesPerGroup * l - 9;
        s_.G = std::min(kStavesPerGroup * l, staffCount_);
        book_.SystemRows.push_back(GroupStaves() + (analysis_ && l == groups_ ? 1 : 0));
        s_.Bar = 0;
        s_.Key = 0;
        s_.Marked.assign(size_t(staffCount_) + 1, nullptr);
        s_.InForce = InitialMeter(rows_);
    }

    int32_t GroupStaves() const { return std::max(0, s_.G - s_.H + 1); }
    int64_t RowYOf(int32_t staff) const {
        return s_.W + int64_t{kRowHeight} * ((staff - 1) % kStavesPerGroup);
    }
    int32_t CurrentBarColumns() const {
        return BarColumnCount(s_.ColumnTicks, rows_.TicksPerQuarter(), s_.InForce.Numerator,
                              s_.InForce.Denominator);
    }
    NotePlace PlaceOn(int32_t staff) const {
        return {s_.D,           s_.BarStart,
                s_.ColumnTicks, CurrentBarColumns(),
                RowYOf(staff),  staves_[size_t(staff)].Bass,
                s_.Key};
    }

    void DrawPage(int32_t p, PageImage& page) {
        StaffCanvas canvas(page);
        canvas_ = &canvas;
        const int32_t first = layout_.PageStartRow[size_t(p - 1)];
        const int32_t end = layout_.PageStartRow[size_t(p)];
        DrawPageHeader(first);
        for (int32_t t = first; t < end; ++t) DrawRow(t);
        DrawEndOfPage();
        page.Finish();
        canvas_ = nullptr;
    }

    void DrawPageHeader(int32_t first) {
        s_.W = kFirstSystemY;
        s_.D = kContentX;
        canvas_->TextFont(kHeaderSize);
        canvas_->Text(10, 10, firstTrackName_);
        canvas_->MusicFont();
        DrawSystemHeader(!rows_.Row(first + 1).Is(kKeyRow));
    }

    // Names, staff lines and clefs of every staff, the left line, the key in force.
    void DrawSystemHeader(bool withKeySignature) {
        for (int32_t s = s_.H; s <= s_.G; ++s) {
            const int64_t rowY = RowYOf(s);
            canvas_->TextFont(kStaffNameSize);
            canvas_->Text(kClefX, rowY - 30, staves_[size_t(s)].Name);
            canvas_->MusicFont();
            canvas_->Text(kStaffLeft, rowY, kStaffGlyphs);
            if (staves_[size_t(s)].Bass)
                canvas_->Text(kClefX, rowY - 4, kBassClef);
            else
                canvas_->Text(kClefX, rowY, kTrebleClef);
        }
        if (GroupStaves() > 0)
            canvas_->Line(kStaffLeft, s_.W + 10, kStaffLeft,
                          s_.W + int64_t{kRowHeight} * GroupStaves() - 62);
        if (!withKeySignature) return;
        s_.D += 5;
        for (int32_t s = s_.H; s <= s_.G; ++s)
            DrawKeySignature(*canvas_, s_.Key, s_.D, RowYOf(s), staves_[size_t(s)].Bass);
        s_.D += KeyAdvance(s_.Key);
    }

    void DrawBarLines(int64_t x) {
        for (int32_t s = s_.H; s <= s_.G; ++s) canvas_->Text(x, RowYOf(s), kBarLine);
    }

    void DrawRow(int32_t t) {
        const EventRow& r = rows_.Row(t);
        if (analysis_ && s_.Group == groups_) DrawAnalysis(t);
        if (r.IsNote() || r.Is(kRestRow)) {
            s_.BarHasMusic = true;
            DrawStaffRow(t);
        } else if (r.Is(kBarRow)) {
            DrawBarRow(t);
            s_.BarHasMusic = false;
            NoteBarSpan();
        } else if (r.Is(kMeterRow)) {
            DrawMeterRow(r);
            NoteBarSpan();
        } else if (r.Is(kKeyRow)) {
            DrawKeyRow(r);
            NoteBarSpan();
        }
    }

    // The bar's music starts after the signs that open it; drawn alike in every group, so the
    // first group's pages tell.
    void NoteBarSpan() {
        if (s_.Group != 1 || s_.Bar == 0 || s_.BarHasMusic) return;
        if (book_.BarSpans.size() <= size_t(s_.Bar)) book_.BarSpans.emplace_back();
        book_.BarSpans[size_t(s_.Bar)] = {s_.BarStart, s_.ColumnTicks, CurrentBarColumns(),
                                          int32_t(s_.D)};
    }

    void DrawAnalysis(int32_t t) {
        const int64_t x0 =
            s_.D +
            int64_t{kColumnWidth} * ColumnOfTick(rows_.Row(t).Start, s_.BarStart, s_.ColumnTicks) +
            9;
        DrawAnalysisLines(*canvas_, rows_.Axre(t), x0, AnalysisBaseY(s_.W, s_.H, s_.G), options_);
    }

    void DrawStaffRow(int32_t t) {
        const EventRow& r = rows_.Row(t);
        if (r.Track < s_.H || r.Track > s_.G) return;
        if (r.IsNote())
            DrawNote(*canvas_, rows_, PlaceOn(r.Track), t);
        else
            DrawRest(*canvas_, rows_, PlaceOn(r.Track), t);
        DrawTupletOf(t);
    }

    // A span of triplets is marked at its staff's first row in it.
    void DrawTupletOf(int32_t t) {
        const EventRow& r = rows_.Row(t);
        const TupletSpan* span = TupletSpanAt(rows_, r.Track, r.Start);
        if (!span || span == s_.Marked[size_t(r.Track)]) return;
        s_.Marked[size_t(r.Track)] = span;
        DrawTupletMark(*canvas_, rows_, PlaceOn(r.Track), *span, t);
    }

    void DrawBarRow(int32_t t) {
        s_.Bar += 1;
        s_.D += 3;
        const int64_t ending = CurrentBarColumns();
        const BarPlace before = layout_.PlaceOfBar(s_.Bar - 1);
        const BarPlace now = layout_.PlaceOfBar(s_.Bar);
        if (before.Page == now.Page && before.Line != now.Line) {
            s_.D += kColumnWidth * ending + 15;
            DrawBarLines(s_.D);
            s_.D = kContentX;
            s_.W += int64_t{kRowHeight} * (GroupStaves() + (analysis_ ? 1 : 0));
            DrawSystemHeader(!rows_.Row(t + 1).Is(kKeyRow));
        } else if (before.Line == now.Line && before.Page >= now.Page) {
            s_.D += kColumnWidth * (ending + 1);
            DrawBarLines(s_.D);
        }
        s_.D += 3;
        s_.BarStart = rows_.Row(t).Start;
        s_.ColumnTicks = rows_.Row(t).Duration;
        canvas_->MusicFont(kBarNumberSize);
        canvas_->Text(s_.D - 9, s_.W - 30, std::to_string(s_.Bar));
        canvas_->MusicFont();
    }

    void DrawMeterRow(const EventRow& r) {
        s_.D += 3;
        for (int32_t s = s_.H; s <= s_.G; ++s) {
            canvas_->Text(s_.D, RowYOf(s) - 15, std::to_string(r.Value));
            canvas_->Text(s_.D, RowYOf(s), std::to_string(r.Duration));
        }
        s_.InForce = MeterOfRow(r);
        s_.D += 15;
    }

    // A value that names no key leaves the key in force and draws nothing.
    void DrawKeyRow(const EventRow& r) {
        const std::optional<int> next = KeyOfRow(r);
        if (!next) return;
        for (int32_t s = s_.H; s <= s_.G; ++s)
            DrawKeyChange(*canvas_, *next, s_.Key, s_.D, RowYOf(s), staves_[size_t(s)].Bass);
        if (*next == 0) {
            s_.D += KeyWidth(s_.Key);
            s_.Key = 0;
            return;
        }
        s_.Key = *next;
        s_.D += KeyWidth(s_.Key);
    }

    // The last bar begun on the page closes here when the next bar is on another page.
    void DrawEndOfPage() {
        if (layout_.PlaceOfBar(s_.Bar).Page == layout_.PlaceOfBar(s_.Bar + 1).Page) return;
        DrawBarLines(s_.D + int64_t{kColumnWidth} * (int64_t{CurrentBarColumns()} + 1));
    }

    const TableRows rows_;
    const StaffOptions& options_;
    const std::string firstTrackName_;
    StaffBook& book_;
    const std::vector<StaffInfo> staves_;
    const int32_t staffCount_;
    const bool analysis_;
    const int32_t staffRows_;
    const int32_t groups_;
    const StaffLayout layout_;

    // What the drawing of one group carries from page to page.
    struct GroupState {
        int32_t Group = 0, H = 1, G = 0; // the group and its staves H..G
        int32_t Bar = 0;
        bool BarHasMusic = false;
        std::vector<const TupletSpan*> Marked; // per staff: the last span marked
        int Key = 0;
        Meter InForce;
        // the page and system
        int64_t D = kContentX, W = kFirstSystemY;
        // the bar: kept from group to group, as the column ticks of one run
        int64_t BarStart = 0, ColumnTicks = 0;
        int32_t Drawn = 0; // pages of the group drawn
    };
    GroupState s_;
    StaffCanvas* canvas_ = nullptr;
    std::vector<GroupState> groups_state_; // [l]: where group l stands, drawing a page at a time
};

} // namespace

struct StaffPageStream::Printer {
    StaffPrinter printer;
};

StaffPageStream::StaffPageStream(const Song& song, const RoundedTable& table,
                                 const StaffOptions& options, const std::string& firstTrackName)
    : printer_(std::make_unique<Printer>(
          Printer{StaffPrinter(song, table, options, firstTrackName, book_)})) {
    printer_->printer.BeginPages();
}

StaffPageStream::~StaffPageStream() = default;

const PageImage& StaffPageStream::Acquire(int32_t entry) {
    if (entry < 1 || entry > book_.PageCount) return StaffPage(book_, entry);
    const int32_t groups = std::max(book_.Groups, 1);
    PageImage& page = live_[entry];
    page = PageImage{};
    printer_->printer.DrawOnePage((entry - 1) / groups + 1, (entry - 1) % groups + 1, page);
    return page;
}

void StaffPageStream::Release(int32_t entry) {
    live_.erase(entry);
}

void PrintStaff(const Song& song, const RoundedTable& table, const StaffOptions& options,
                const std::string& firstTrackName, StaffBook& book, Progress& progress) {
    // The run appends to SystemRows after its entry 0, so a used book would leave the new counts
    // at the wrong index.
    book = StaffBook{};
    StaffPrinter(song, table, options, firstTrackName, book).Run(progress);
}

std::string StaffCaption(const std::string& fileName, const std::string& firstTrackName) {
    return "Staff - " + fileName + "    " + CaptionName(firstTrackName);
}

} // namespace korvel
