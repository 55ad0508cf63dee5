/*
 * Walks the table's rows once and decides where lines and pages break. A bar row adds its
 * estimated width to a running x; when that passes the right limit the bar opens a new line or
 * page, and only then is its place recorded. Meter and key carry over from bar to bar, so the rows
 * must be taken in order.
 */
#include "staff/StaffLayout.h"

#include "analysis/Harmony.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvel {

namespace {

int32_t ToInt32(double x) {
    // The comparisons are negated so that NaN ends here too, since converting it to an integer is
    // undefined.
    if (!(x > std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    if (!(x < std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(Round(x));
}

// Bar width in the estimate: more room per bar when a page holds several systems.
int BarMargin(int32_t staffRows) {
    return staffRows <= 5 ? 42 : 24;
}

} // namespace

int32_t BarColumnCount(int64_t columnTicks, int32_t ticksPerQuarter, int32_t numerator,
                       int32_t denominator) {
    if (columnTicks <= 0) return 0;
    // With 480 ticks per quarter, 4/4 and 120 ticks a column this comes to 1920 / 120 = 16
    // columns.
    const double quarters = double(ticksPerQuarter) * double(numerator) * BeatFactor(denominator);
    return ToInt32(quarters / double(columnTicks));
}

int32_t ColumnOfTick(int64_t tick, int64_t barStart, int64_t columnTicks) {
    if (columnTicks <= 0) return 0;
    return ToInt32(double(tick - barStart) / double(columnTicks));
}

int KeyWidth(int key) {
    const int m = AccidentalsOfKey(key);
    return m == 0 ? 0 : 3 + 7 * m;
}

int KeyAdvance(int key) {
    return key == 0 ? -5 : KeyWidth(key);
}

namespace {

// A meter change counts for the bar it opens: it stands among the next three rows.
void TakeMeterAhead(const TableRows& rows, int32_t t, Meter& meter) {
    for (int32_t j = t + 1; j <= t + 3 && j <= rows.Count(); ++j) {
        const EventRow& r = rows.Row(j);
        // Stops at the next bar so that its meter is not taken for this one.
        if (r.Is(kBarRow)) return;
        if (r.Is(kMeterRow)) {
            meter = MeterOfRow(r);
            return;
        }
    }
}

int MeterSignWidth(const TableRows& rows, int32_t t) {
    return rows.Row(t + 1).Is(kMeterRow) || rows.Row(t + 2).Is(kMeterRow) ? 18 : 0;
}

// Room for a key change right after the bar line; the key in force follows it.
int KeySignWidth(const TableRows& rows, int32_t t, int& key) {
    const EventRow& r = rows.Row(t + 1);
    if (!r.Is(kKeyRow)) return 0;
    const std::optional<int> next = KeyOfRow(r);
    if (!next) return 0;
    // A change to key 0 is as wide as the old key's signs, so this must run before key is
    // overwritten: from three accidentals, 3 + 7 x 3 = 24.
    const int width = *next == 0 ? KeyWidth(key) : KeyWidth(*next);
    key = *next;
    return width;
}

class BarLayout {
  public:
    BarLayout(const TableRows& rows, int32_t staffRows)
        : rows_(rows), staffRows_(staffRows), meter_(InitialMeter(rows)),
          fill_(staffRows * kRowHeight - 20) {}

    StaffLayout Run() {
        for (int32_t t = 1; t <= rows_.Count(); ++t) {
            const EventRow& r = rows_.Row(t);
            if (r.Is(kBarRow))
                PlaceBar(t);
            else if (r.Is(kMeterRow))
                meter_ = MeterOfRow(r);
        }
        // Closing entry, so that the last page also ends just before PageStartRow[page].
        layout_.PageStartRow.push_back(rows_.Count() + 1);
        layout_.Pages = page_;
        // Moves the result out, so a BarLayout is good for one run.
        return std::move(layout_);
    }

  private:
    void PlaceBar(int32_t t) {
        TakeMeterAhead(rows_, t, meter_);
        const int64_t n = BarColumnCount(rows_.Row(t).Duration, rows_.TicksPerQuarter(),
                                         meter_.Numerator, meter_.Denominator);
        q_ += kColumnWidth * n + BarMargin(staffRows_);
        q_ += MeterSignWidth(rows_, t);
        q_ += KeySignWidth(rows_, t, key_);
        if (staffRows_ <= 5)
            BreakSeveralSystems(t, n);
        else
            BreakOneSystem(t, n);
        layout_.BarPlacement.push_back({line_, page_});
    }

    // The bar that overflowed is counted again from the left: 16 columns give 35 + 18 x 17 = 341.
    int64_t FirstBarOfLine(int64_t n) const { return kContentX + kColumnWidth * (n + 1); }

    void NewPage(int32_t t, int64_t q) {
        q_ = q + MeterSignWidth(rows_, t) + KeySignWidth(rows_, t, key_);
        line_ = 1;
        layout_.PageStartRow.push_back(t);
        page_ += 1;
    }

    void BreakSeveralSystems(int32_t t, int64_t n) {
        if (q_ <= kRightLimit) return;
        q_ = FirstBarOfLine(n);
        line_ += 1;
        // With two staff rows fill_ starts at 180 and grows by 200 a line: the fifth line reaches
        // 980, the sixth 1180, which passes 1040 and opens a page.
        fill_ += int64_t{staffRows_} * kRowHeight;
        if (fill_ <= kBottomLimit) return;
        NewPage(t, FirstBarOfLine(n) + 3);
        fill_ = int64_t{staffRows_} * kRowHeight - 20;
    }

    void BreakOneSystem(int32_t t, int64_t n) {
        // One system fills a page here, so line_ stays 1 and fill_ is not consulted.
        if (q_ > kRightLimit) NewPage(t, FirstBarOfLine(n));
    }

    const TableRows& rows_;
    const int32_t staffRows_;
    Meter meter_;
    int64_t q_ = kContentX;
    int32_t line_ = 1;
    int32_t page_ = 1;
    int key_ = 0;
    int64_t fill_;
    StaffLayout layout_;
};

} // namespace

StaffLayout LayOutBars(const TableRows& rows, int32_t staffRows) {
    return BarLayout(rows, staffRows).Run();
}

} // namespace korvel
