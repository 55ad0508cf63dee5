/*
 * Prints a StaffBook as tab-separated text. PrintLayout tells where pages start and on which line
 * and page each bar lies; PrintDraw walks the pages and hands each drawing operation to PrintOp.
 * The number of fields depends on the kind of operation, which is why PrintOp writes its own lines
 * and does not use a Table. The book is only read.
 */
#include "cli/StaffStages.h"

#include "cli/Table.h"

namespace korvel::cli {

void PrintLayout(std::FILE* out, const StaffBook& book) {
    Table t(out, {"kind", "index", "a", "b"});
    // Page 0 is printed too, so Pages = 3 gives up to four rows, fewer if PageStartRow is shorter.
    for (int32_t p = 0; p <= book.Pages && p < static_cast<int32_t>(book.PageStartRow.size()); ++p)
        (t << "page" << p << book.PageStartRow[static_cast<size_t>(p)] << "-").EndRow();
    // Entry 0 is left out, as in PrintDraw.
    for (size_t b = 1; b < book.BarPlacement.size(); ++b)
        (t << "bar" << static_cast<int64_t>(b) << book.BarPlacement[b].Line
           << book.BarPlacement[b].Page)
            .EndRow();
}

namespace {

// A line of as many fields as its operation needs.
void Fields(std::FILE* out, const std::vector<std::string>& fields) {
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) std::fputc('\t', out);
        std::fputs(fields[i].c_str(), out);
    }
    std::fputc('\n', out);
}

std::string N(int64_t n) {
    return std::to_string(n);
}

void PrintOp(std::FILE* out, size_t entry, const PageImage& page, const DrawOp& op, bool terminal) {
    switch (op.Kind) {
    case DrawOp::Kind::Text: {
        const TextOp t = page.TextAt(op);
        std::string text = Escape(t.Text, terminal);
        // The precision limits the font name to its size, so it needs no NUL at its end.
        std::fprintf(out, "%zu\ttext\t%d\t%d\t%.*s\t%d\t%d\t", entry, t.X, t.Y, int(t.Font.size()),
                     t.Font.data(), t.Size, t.Charset);
        std::fwrite(text.data(), 1, text.size(), out);
        std::fputc('\n', out);
        return;
    }
    case DrawOp::Kind::Line: {
        const LineOp& l = op.Line;
        Fields(out, {N(int64_t(entry)), "line", N(l.X1), N(l.Y1), N(l.X2), N(l.Y2), N(l.Width)});
        return;
    }
    case DrawOp::Kind::Bezier: {
        const BezierOp& b = op.Bezier;
        Fields(out, {N(int64_t(entry)), "bezier", N(b.X0), N(b.Y0), N(b.X1), N(b.Y1), N(b.X2),
                     N(b.Y2), N(b.X3), N(b.Y3), N(b.Width)});
        return;
    }
    }
}

} // namespace

void PrintDraw(std::FILE* out, const StaffBook& book) {
    std::fputs("entry\top\targs\n", out);
    const bool terminal = IsTerminal(out);
    for (size_t entry = 1; entry < book.StaffPages.size(); ++entry)
        for (const DrawOp& op : book.StaffPages[entry].Ops())
            PrintOp(out, entry, book.StaffPages[entry], op, terminal);
}

} // namespace korvel::cli
