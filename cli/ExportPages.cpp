#include "cli/ExportPages.h"

#include "cli/ExportModule.h"
#include "cli/FontFiles.h"
#include "pdf/PageFileNames.h"
#include "pdf/PdfDocument.h"
#include "pdf/SvgPages.h"

#include <dlfcn.h>
#include <filesystem>
#include <optional>

namespace korvel::cli {

namespace {

// The export module beside the program (the build folder) or where it is installed.
std::vector<std::string> ModuleCandidates() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path here = fs::read_symlink("/proc/self/exe", ec).parent_path();
    if (ec) return {kExportModule};
    return {(here / kExportModule).string(),
            (here / KORVEL_EXPORT_MODULE_DIR / kExportModule).lexically_normal().string()};
}

// A PDF without the GUI layer when its texts need no shaper; nothing when they do.
std::optional<std::string> ExportPdf(PageSource& source, const std::string& name,
                                     const std::vector<int>& chosen, const pdf::PageFonts& fonts) {
    return pdf::WritePdfFile(pdf::PdfFileName(name), pdf::SequenceOf(source, chosen), fonts);
}

// SVG files without the GUI layer when no text of any chosen page needs a shaper; nothing when
// one does, and then no file of the set has been placed.
std::optional<std::string> ExportSvg(PageSource& source, const std::string& name,
                                     const std::vector<int>& chosen, const pdf::PageFonts& fonts) {
    pdf::SvgPages svg(fonts);
    bool shaped = false;
    const std::string error = pdf::WritePageFiles(
        chosen, source.PageCount(), name, ".svg", [&](int page, const std::string& aside) {
            const HeldPage image(source, page);
            std::optional<std::string> written;
            if (svg.Takes(*image))
                written = pdf::WriteSvgFile(svg, *image, aside, FileSync::ByCaller);
            shaped = !written;
            return written.value_or("a text needs a shaper");
        });
    if (shaped) return std::nullopt;
    return error;
}

// The chosen pages written without the GUI layer; nothing when the format or a text needs it.
std::optional<std::string> ExportDirectly(PageSource& source, const std::string& name,
                                          const std::string& format, std::vector<int> chosen,
                                          const std::string& programPath) {
    if (format != "pdf" && format != "svg") return std::nullopt;
    if (std::string error = ChoosePages(source.PageCount(), chosen); !error.empty()) return error;
    const pdf::PageFonts fonts{FindMusicFont(programPath), pdf::FindTextFont()};
    return format == "pdf" ? ExportPdf(source, name, chosen, fonts)
                           : ExportSvg(source, name, chosen, fonts);
}

} // namespace

std::string PagesPastLimit(const StaffBook& book, const std::vector<int>& chosen,
                           const SongLimits& limits) {
    const std::string refusal =
        pdf::PageCountRefusal(chosen, book.PageCount, limits.MaxPagesWritten);
    if (refusal.empty() || !pdf::EveryPage(chosen, book.PageCount)) return refusal;
    return refusal + "; --pages chooses some";
}

std::string ExportPages(PageSource& source, const std::string& name, const std::string& format,
                        const std::vector<int>& pages, const std::string& programPath,
                        int threads) {
    if (auto error = ExportDirectly(source, name, format, pages, programPath)) return *error;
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
    const bool done = entry(&source, name.c_str(), format.c_str(), pages.data(), pages.size(),
                            programPath.c_str(), threads, error, sizeof error);
    // The module stays loaded: Qt's exit handlers may still run in it.
    return done ? "" : error[0] ? error : "cannot write the pages";
}

} // namespace korvel::cli
