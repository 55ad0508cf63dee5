#include "staff/PlayLine.h"

#include "staff/StaffLayout.h"

#include <algorithm>

namespace korvel {

namespace {

constexpr int kSystemAbove = 35; // the bar numbers stand 30 above a system's top staff
constexpr int kSystemBelow = 40; // below the last row's top: its staff, low notes, its texts
constexpr int kHeadCentre = 4;   // a note head's middle, right of where its glyph is placed

int32_t RowsOfGroup(const StaffBook& book, int32_t group) {
    if (group < 1 || group >= int32_t(book.SystemRows.size())) return 1;
    return std::max(1, book.SystemRows[size_t(group)]);
}

// The y of the top staff of a line: each system is as high as its rows.
int64_t SystemTop(const StaffBook& book, int32_t line, int32_t group) {
    return kFirstSystemY + int64_t{kRowHeight} * (line - 1) * RowsOfGroup(book, group);
}

int32_t BarCount(const StaffBook& book) {
    return int32_t(book.BarSpans.size()) - 1;
}

} // namespace

int32_t BarOfTick(const StaffBook& book, int64_t tick) {
    if (BarCount(book) < 1) return 0;
    const auto first = book.BarSpans.begin() + 1;
    const auto after =
        std::upper_bound(first, book.BarSpans.end(), tick,
                         [](int64_t t, const BarSpan& b) { return t < b.StartTick; });
    return std::max(1, int32_t(after - book.BarSpans.begin()) - 1);
}

std::optional<PlaySpot> SpotOfTick(const StaffBook& book, int64_t tick, int32_t group) {
    const int32_t bar = BarOfTick(book, tick);
    if (bar == 0) return std::nullopt;
    const BarSpan& span = book.BarSpans[size_t(bar)];
    double columns = 0;
    if (span.ColumnTicks > 0) columns = double(tick - span.StartTick) / double(span.ColumnTicks);
    columns = std::clamp(columns, 0.0, double(std::max(0, span.Columns)));
    const BarPlace place = PlaceOfBar(book.BarPlacement, bar);
    const int64_t top = SystemTop(book, place.Line, group);
    PlaySpot spot;
    spot.Page = PageEntry(place.Page, group, std::max(1, book.Groups));
    spot.X = int(span.X + 9 + kHeadCentre + kColumnWidth * columns + 0.5);
    spot.Top = int(top - kSystemAbove);
    spot.Bottom = int(top + int64_t{kRowHeight} * (RowsOfGroup(book, group) - 1) + kSystemBelow);
    return spot;
}

int32_t GroupOfPage(const StaffBook& book, int32_t page) {
    const int32_t groups = std::max(1, book.Groups);
    return (std::max(1, page) - 1) % groups + 1;
}

std::optional<int64_t> BarTickAt(const StaffBook& book, int32_t page, int x, int y) {
    if (BarCount(book) < 1 || page < 1 || page > book.PageCount) return std::nullopt;
    const int32_t group = GroupOfPage(book, page);
    const int32_t pageOfGroup = (page - 1) / std::max(1, book.Groups) + 1;
    const int64_t band = int64_t{kRowHeight} * RowsOfGroup(book, group);
    const int64_t fromTop = y - (kFirstSystemY - kSystemAbove);
    if (fromTop < 0) return std::nullopt;
    const BarPlace wanted{int32_t(fromTop / band) + 1, pageOfGroup};
    // Bars stand in page and line order; the one whose music begins left of x is clicked,
    // and a click on the clefs and key of a line plays from its first bar.
    std::optional<int32_t> found;
    for (int32_t b = 1; b <= BarCount(book); ++b) {
        const BarPlace place = PlaceOfBar(book.BarPlacement, b);
        if (place.Page > wanted.Page || (place.Page == wanted.Page && place.Line > wanted.Line))
            break;
        if (place != wanted) continue;
        const BarSpan& span = book.BarSpans[size_t(b)];
        if (!found || span.X - 6 <= x) found = b;
    }
    if (!found) return std::nullopt;
    const BarSpan& span = book.BarSpans[size_t(*found)];
    if (x > span.X + kColumnWidth * (int64_t{span.Columns} + 1) + 3) return std::nullopt;
    return span.StartTick;
}

} // namespace korvel
