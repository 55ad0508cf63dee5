#include "cli/StaffStages.h"

#include "cli/Table.h"
#include "render/FontRegistry.h"
#include "render/PageFiles.h"

#include <QGuiApplication>

#include <cstdlib>
#include <filesystem>

namespace korvel::cli {

void PrintLayout(std::FILE* out, const StaffBook& book) {
    Table t(out, {"kind", "index", "a", "b"});
    for (int32_t p = 0; p <= book.Pages && p < static_cast<int32_t>(book.PageStartRow.size()); ++p)
        (t << "page" << p << book.PageStartRow[static_cast<size_t>(p)] << "-").EndRow();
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

void PrintOp(std::FILE* out, size_t entry, const PageImage& page, const DrawOp& op) {
    switch (op.Kind) {
    case DrawOp::Kind::Text: {
        const TextOp t = page.TextAt(op);
        std::string text = Escape(t.Text);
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

std::vector<std::string> FontCandidates(const std::string& programPath) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // argv[0] of a program found on PATH names no folder; the kernel knows the file.
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) self = fs::weakly_canonical(fs::path(programPath), ec);
    const fs::path here = self.parent_path();
    return {(here / "k1.ttf").string(),
            (here / "data" / "k1.ttf").string(),
            (here.parent_path() / "data" / "k1.ttf").string(),
            (here.parent_path() / "share" / "korvel" / "k1.ttf").string(),
            KORVEL_DATA_DIR "/k1.ttf",
            "/usr/share/korvel/k1.ttf"};
}

} // namespace

void PrintDraw(std::FILE* out, const StaffBook& book) {
    std::fputs("entry\top\targs\n", out);
    for (size_t entry = 1; entry < book.StaffPages.size(); ++entry)
        for (const DrawOp& op : book.StaffPages[entry].Ops())
            PrintOp(out, entry, book.StaffPages[entry], op);
}

std::string ExportPages(const StaffBook& book, const std::string& name, const std::string& format,
                        const std::vector<int>& pages, const std::string& programPath) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    char arg0[] = "korvel-cli";
    char* argv[] = {arg0, nullptr};
    QGuiApplication app(argc, argv);
    FontRegistry font(FontCandidates(programPath));
    std::vector<int> chosen = pages;
    if (chosen.empty())
        for (size_t entry = 1; entry < book.StaffPages.size(); ++entry)
            chosen.push_back(int(entry));
    for (int entry : chosen)
        if (entry < 1 || entry >= static_cast<int>(book.StaffPages.size()))
            return "there is no page " + std::to_string(entry);
    try {
        if (format == "pdf") {
            std::vector<const PageImage*> list;
            for (int entry : chosen) list.push_back(&book.StaffPages[static_cast<size_t>(entry)]);
            std::string file = name.size() >= 4 && name.compare(name.size() - 4, 4, ".pdf") == 0
                                   ? name
                                   : name + ".pdf";
            WritePdf(list, file);
            return "";
        }
        for (int entry : chosen) {
            const PageImage& page = book.StaffPages[static_cast<size_t>(entry)];
            const std::string file = PageFileName(name, entry, "." + format);
            if (format == "png") SavePagePng(page, file);
            if (format == "jpg") SavePageJpeg(page, file);
            if (format == "bmp") SavePageBmp(page, file);
        }
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

} // namespace korvel::cli
