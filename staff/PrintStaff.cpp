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
                DrawPage(p, book_.StaffPages[size_t(PageEntry(p, group_, groups_))]);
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
        barStart_ = columnTicks_ = 0;
        int64_t lastStart = 0, lastColumns = 0;
        for (int32_t t = 1; t <= rows_.Count(); ++t) {
            if (!rows_.Row(t).Is(kBarRow)) continue;
            lastStart = rows_.Row(t).Start;
            lastColumns = rows_.Row(t).Duration;
        }
        for (int32_t l = 1; l <= groups_; ++l) {
            StartGroup(l);
            groups_state_[size_t(l)] = Saved();
            barStart_ = lastStart;
            columnTicks_ = lastColumns;
        }
    }

    // Draws page p of group l into page; the group's pages before it are drawn first when they
    // have not been, and from the start again when p is one of them.
    void DrawOnePage(int32_t p, int32_t l, PageImage& page) {
        if (groups_state_.empty() || groups_state_[size_t(l)].Drawn >= p) BeginPages();
        Restore(groups_state_[size_t(l)]);
        for (int32_t before = drawn_ + 1; before < p; ++before) {
            PageImage scratch;
            DrawPage(before, scratch);
        }
        DrawPage(p, page);
        drawn_ = p;
        groups_state_[size_t(l)] = Saved();
    }

  private:
    // What the drawing of one group carries from page to page.
    struct GroupState {
        int32_t Group = 0, H = 1, G = 0, Bar = 0;
        bool BarHasMusic = false;
        std::vector<const TupletSpan*> Marked;
        int Key = 0;
        Meter InForce;
        int64_t D = kContentX, W = kFirstSystemY, BarStart = 0, ColumnTicks = 0;
        int32_t Drawn = 0; // its pages drawn
    };
    GroupState Saved() const {
        return {group_, h_, g_, bar_,      barHasMusic_, marked_, key_,
                meter_, d_, w_, barStart_, columnTicks_, drawn_};
    }
    void Restore(const GroupState& s) {
        group_ = s.Group, h_ = s.H, g_ = s.G, bar_ = s.Bar, barHasMusic_ = s.BarHasMusic;
        marked_ = s.Marked, key_ = s.Key, meter_ = s.InForce, d_ = s.D, w_ = s.W;
        barStart_ = s.BarStart, columnTicks_ = s.ColumnTicks, drawn_ = s.Drawn;
    }

    void NoteBook() {
        book_.PageStartRow = layout_.PageStartRow;
        book_.BarPlacement = layout_.BarPlacement;
        book_.Pages = layout_.Pages;
        book_.Groups = groups_;
        book_.PageCount = groups_ * layout_.Pages;
    }

    void StartGroup(int32_t l) {
        group_ = l;
        drawn_ = 0;
        h_ = kStavesPerGroup * l - 9;
        g_ = std::min(kStavesPerGroup * l, staffCount_);
        book_.SystemRows.push_back(GroupStaves() + (analysis_ && l == groups_ ? 1 : 0));
        bar_ = 0;
        key_ = 0;
        marked_.assign(size_t(staffCount_) + 1, nullptr);
        meter_ = InitialMeter(rows_);
    }

    int32_t GroupStaves() const { return std::max(0, g_ - h_ + 1); }
    int64_t RowYOf(int32_t staff) const {
        return w_ + int64_t{kRowHeight} * ((staff - 1) % kStavesPerGroup);
    }
    int32_t CurrentBarColumns() const {
        return BarColumnCount(columnTicks_, rows_.TicksPerQuarter(), meter_.Numerator,
                              meter_.Denominator);
    }
    NotePlace PlaceOn(int32_t staff) const {
        return {d_,
                barStart_,
                columnTicks_,
                CurrentBarColumns(),
                RowYOf(staff),
                staves_[size_t(staff)].Bass,
                key_};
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
        w_ = kFirstSystemY;
        d_ = kContentX;
        canvas_->TextFont(kHeaderSize);
        canvas_->Text(10, 10, firstTrackName_);
        canvas_->MusicFont();
        DrawSystemHeader(!rows_.Row(first + 1).Is(kKeyRow));
    }

    // Names, staff lines and clefs of every staff, the left line, the key in force.
    void DrawSystemHeader(bool withKeySignature) {
        for (int32_t s = h_; s <= g_; ++s) {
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
            canvas_->Line(kStaffLeft, w_ + 10, kStaffLeft,
                          w_ + int64_t{kRowHeight} * GroupStaves() - 62);
        if (!withKeySignature) return;
        d_ += 5;
        for (int32_t s = h_; s <= g_; ++s)
            DrawKeySignature(*canvas_, key_, d_, RowYOf(s), staves_[size_t(s)].Bass);
        d_ += KeyAdvance(key_);
    }

    void DrawBarLines(int64_t x) {
        for (int32_t s = h_; s <= g_; ++s) canvas_->Text(x, RowYOf(s), kBarLine);
    }

    void DrawRow(int32_t t) {
        const EventRow& r = rows_.Row(t);
        if (analysis_ && group_ == groups_) DrawAnalysis(t);
        if (r.IsNote() || r.Is(kRestRow)) {
            barHasMusic_ = true;
            DrawStaffRow(t);
        } else if (r.Is(kBarRow)) {
            DrawBarRow(t);
            barHasMusic_ = false;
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
        if (group_ != 1 || bar_ == 0 || barHasMusic_) return;
        if (book_.BarSpans.size() <= size_t(bar_)) book_.BarSpans.emplace_back();
        book_.BarSpans[size_t(bar_)] = {barStart_, columnTicks_, CurrentBarColumns(), int32_t(d_)};
    }

    void DrawAnalysis(int32_t t) {
        const int64_t x0 =
            d_ + int64_t{kColumnWidth} * ColumnOfTick(rows_.Row(t).Start, barStart_, columnTicks_) +
            9;
        DrawAnalysisLines(*canvas_, rows_.Axre(t), x0, AnalysisBaseY(w_, h_, g_), options_);
    }

    void DrawStaffRow(int32_t t) {
        const EventRow& r = rows_.Row(t);
        if (r.Track < h_ || r.Track > g_) return;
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
        if (!span || span == marked_[size_t(r.Track)]) return;
        marked_[size_t(r.Track)] = span;
        DrawTupletMark(*canvas_, rows_, PlaceOn(r.Track), *span, t);
    }

    void DrawBarRow(int32_t t) {
        bar_ += 1;
        d_ += 3;
        const int64_t ending = CurrentBarColumns();
        const BarPlace before = layout_.PlaceOfBar(bar_ - 1);
        const BarPlace now = layout_.PlaceOfBar(bar_);
        if (before.Page == now.Page && before.Line != now.Line) {
            d_ += kColumnWidth * ending + 15;
            DrawBarLines(d_);
            d_ = kContentX;
            w_ += int64_t{kRowHeight} * (GroupStaves() + (analysis_ ? 1 : 0));
            DrawSystemHeader(!rows_.Row(t + 1).Is(kKeyRow));
        } else if (before.Line == now.Line && before.Page >= now.Page) {
            d_ += kColumnWidth * (ending + 1);
            DrawBarLines(d_);
        }
        d_ += 3;
        barStart_ = rows_.Row(t).Start;
        columnTicks_ = rows_.Row(t).Duration;
        canvas_->MusicFont(kBarNumberSize);
        canvas_->Text(d_ - 9, w_ - 30, std::to_string(bar_));
        canvas_->MusicFont();
    }

    void DrawMeterRow(const EventRow& r) {
        d_ += 3;
        for (int32_t s = h_; s <= g_; ++s) {
            canvas_->Text(d_, RowYOf(s) - 15, std::to_string(r.Value));
            canvas_->Text(d_, RowYOf(s), std::to_string(r.Duration));
        }
        meter_ = MeterOfRow(r);
        d_ += 15;
    }

    // A value that names no key leaves the key in force and draws nothing.
    void DrawKeyRow(const EventRow& r) {
        const std::optional<int> next = KeyOfRow(r);
        if (!next) return;
        for (int32_t s = h_; s <= g_; ++s)
            DrawKeyChange(*canvas_, *next, key_, d_, RowYOf(s), staves_[size_t(s)].Bass);
        if (*next == 0) {
            d_ += KeyWidth(key_);
            key_ = 0;
            return;
        }
        key_ = *next;
        d_ += KeyWidth(key_);
    }

    // The last bar begun on the page closes here when the next bar is on another page.
    void DrawEndOfPage() {
        if (layout_.PlaceOfBar(bar_).Page == layout_.PlaceOfBar(bar_ + 1).Page) return;
        DrawBarLines(d_ + int64_t{kColumnWidth} * (int64_t{CurrentBarColumns()} + 1));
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

    // the group
    int32_t group_ = 0, h_ = 1, g_ = 0;
    int32_t bar_ = 0;
    bool barHasMusic_ = false;
    std::vector<const TupletSpan*> marked_; // per staff: the last span marked
    int key_ = 0;
    Meter meter_;
    // the page and system
    StaffCanvas* canvas_ = nullptr;
    int64_t d_ = kContentX, w_ = kFirstSystemY;
    // the bar: kept from group to group, as the column ticks of one run
    int64_t barStart_ = 0, columnTicks_ = 0;
    int32_t drawn_ = 0;                    // pages of the group drawn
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
    book = StaffBook{};
    StaffPrinter(song, table, options, firstTrackName, book).Run(progress);
}

std::string StaffCaption(const std::string& fileName, const std::string& firstTrackName) {
    return "Staff - " + fileName + "    " + CaptionName(firstTrackName);
}

} // namespace korvel
