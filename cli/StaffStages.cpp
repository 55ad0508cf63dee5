#include "cli/StaffStages.h"

#include "cli/ExportPages.h"
#include "cli/FontFiles.h"
#include "cli/Table.h"
#include "pdf/PdfDocument.h"

#include <dlfcn.h>
#include <filesystem>
#include <optional>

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

// The export module beside the program (the build folder) or where it is installed.
std::vector<std::string> ModuleCandidates() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path here = fs::read_symlink("/proc/self/exe", ec).parent_path();
    if (ec) return {kExportModule};
    return {(here / kExportModule).string(),
            (here / KORVEL_EXPORT_MODULE_DIR / kExportModule).lexically_normal().string()};
}

} // namespace

void PrintDraw(std::FILE* out, const StaffBook& book) {
    std::fputs("entry\top\targs\n", out);
    for (size_t entry = 1; entry < book.StaffPages.size(); ++entry)
        for (const DrawOp& op : book.StaffPages[entry].Ops())
            PrintOp(out, entry, book.StaffPages[entry], op);
}

namespace {

// A PDF without the GUI layer when its texts need no shaper; nothing when they do.
std::optional<std::string> ExportPdf(const StaffBook& book, const std::string& name,
                                     std::vector<int> chosen, const std::string& programPath) {
    if (std::string error = ChoosePages(book, chosen); !error.empty()) return error;
    std::vector<const PageImage*> pages;
    for (int page : chosen) pages.push_back(&StaffPage(book, page));
    const auto bytes = pdf::PdfOfPages(pages, {FindMusicFont(programPath), pdf::FindTextFont()});
    if (!bytes) return std::nullopt;
    return pdf::WritePdfFile(pdf::PdfFileName(name), *bytes);
}

} // namespace

std::string ExportPages(const StaffBook& book, const std::string& name, const std::string& format,
                        const std::vector<int>& pages, const std::string& programPath) {
    if (format == "pdf")
        if (auto error = ExportPdf(book, name, pages, programPath)) return *error;
    void* module = nullptr;
    std::string reason;
    for (const std::string& candidate : ModuleCandidates()) {
        module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module) break;
        if (reason.empty()) reason = ::dlerror();
    }
    auto entry = module ? reinterpret_cast<ExportEntry>(::dlsym(module, kExportEntry)) : nullptr;
    if (!entry) return "cannot load the page writer " + std::string(kExportModule) + ": " + reason;
    char error[1024] = "";
    const bool done = entry(&book, name.c_str(), format.c_str(), pages.data(), pages.size(),
                            programPath.c_str(), error, sizeof error);
    // The module stays loaded: Qt's exit handlers may still run in it.
    return done ? "" : error[0] ? error : "cannot write the pages";
}

} // namespace korvel::cli
