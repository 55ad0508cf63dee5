#include "cli/ExportModule.h"

#include "cli/FontFiles.h"
#include "render/FontRegistry.h"
#include "render/PageFiles.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace korvel::cli {

namespace {

// Qt wants a runtime folder of the user's and says so on stderr when XDG_RUNTIME_DIR is not
// set, as under cron, ssh without a session, or a container; a user takes that for an error.
// So an export without one gets a private folder for its run, removed after.
class RuntimeFolder {
  public:
    RuntimeFolder() {
        const char* given = std::getenv("XDG_RUNTIME_DIR");
        if (given && *given) return;
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/korvel-runtime-XXXXXX";
        if (!::mkdtemp(pattern.data())) return; // made 0700; without it Qt only warns
        folder_ = pattern;
        ::setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
    }
    ~RuntimeFolder() {
        if (folder_.empty()) return;
        ::unsetenv("XDG_RUNTIME_DIR");
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    RuntimeFolder(const RuntimeFolder&) = delete;
    RuntimeFolder& operator=(const RuntimeFolder&) = delete;

  private:
    std::string folder_;
};

void WritePages(PageSource& source, const std::vector<int>& chosen, const std::string& name,
                const std::string& format, int threads) {
    if (format == "pdf") return SavePdf(source, chosen, PdfFileName(name));
    SavePageFiles(source, chosen, name, "." + format, {}, threads);
}

std::string Export(PageSource& source, const std::string& name, const std::string& format,
                   std::vector<int> chosen, const std::string& programPath, int threads) {
    if (std::string error = ChoosePages(source.PageCount(), chosen); !error.empty()) return error;
    // Qt and the fonts only now that there is a page to draw.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    RuntimeFolder runtime; // outlives the application
    int argc = 1;
    char arg0[] = "korvel-cli";
    char* argv[] = {arg0, nullptr};
    QGuiApplication app(argc, argv);
    FontRegistry font(MusicFontCandidates(programPath));
    try {
        WritePages(source, chosen, name, format, threads);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

} // namespace

} // namespace korvel::cli

extern "C" __attribute__((visibility("default"))) bool
KorvelExportPages(korvel::PageSource* source, const char* name, const char* format,
                  const int* pages, size_t count, const char* programPath, int threads, char* error,
                  size_t errorSize) {
    std::string message;
    try {
        message = korvel::cli::Export(*source, name, format, std::vector<int>(pages, pages + count),
                                      programPath, threads);
    } catch (const std::exception& e) {
        message = e.what();
    }
    if (message.empty()) return true;
    std::snprintf(error, errorSize, "%s", message.c_str());
    return false;
}
