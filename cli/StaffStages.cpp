/*
 * Turns a StaffBook into two tables, one of where its pages and bars were placed and one of the
 * drawing operations entry by entry, leaving buffering and escaping to Table.
 */
#include "cli/StaffStages.h"

#include "cli/Table.h"

namespace korvel::cli {

void PrintLayout(std::FILE* out, const StaffBook& book) {
    Table t(out, {"kind", "index", "a", "b"});
    // The bound is inclusive: with Pages at 3 the rows run from 0 to 3, unless PageStartRow ends
    // sooner.
    for (int32_t p = 0; p <= book.Pages && p < static_cast<int32_t>(book.PageStartRow.size()); ++p)
        (t << "page" << p << book.PageStartRow[static_cast<size_t>(p)] << "-").EndRow();
    for (size_t b = 1; b < book.BarPlacement.size(); ++b)
        (t << "bar" << static_cast<int64_t>(b) << book.BarPlacement[b].Line
           << book.BarPlacement[b].Page)
            .EndRow();
}

namespace {

// Rows differ in length: after the op come 6 values for a text, 5 for a line and 9 for a bezier,
// all under the one heading "args". The op must belong to page, which looks up its text.
void PrintOp(Table& t, int64_t entry, const PageImage& page, const DrawOp& op) {
    switch (op.Kind) {
    case DrawOp::Kind::Text: {
        const TextOp x = page.TextAt(op);
        t << entry << "text" << x.X << x.Y << x.Font << x.Size << x.Charset << x.Text;
        break;
    }
    case DrawOp::Kind::Line: {
        const LineOp& l = op.Line;
        t << entry << "line" << l.X1 << l.Y1 << l.X2 << l.Y2 << l.Width;
        break;
    }
    case DrawOp::Kind::Bezier: {
        const BezierOp& b = op.Bezier;
        t << entry << "bezier" << b.X0 << b.Y0 << b.X1 << b.Y1 << b.X2 << b.Y2 << b.X3 << b.Y3
          << b.Width;
        break;
    }
    }
    t.EndRow();
}

} // namespace

void PrintDraw(std::FILE* out, const StaffBook& book) {
    Table t(out, {"entry", "op", "args"});
    for (size_t entry = 1; entry < book.StaffPages.size(); ++entry)
        for (const DrawOp& op : book.StaffPages[entry].Ops())
            PrintOp(t, int64_t(entry), book.StaffPages[entry], op);
}

} // namespace korvel::cli
