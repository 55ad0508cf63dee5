/*
 * Draws the chosen pages of a staff book into files through Qt, behind one C entry point. The
 * entry turns its plain arguments into C++ strings and a vector, Export checks the choice and sets
 * up Qt, and WritePages picks the writer. Failures travel as text, an empty message meaning
 * success.
 */
#include "cli/ExportModule.h"

#include "cli/FontFiles.h"
#include "render/FontRegistry.h"
#include "render/PageFiles.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace korvel::cli {

namespace {

void WritePages(const StaffBook& book, const std::vector<int>& chosen, const std::string& name,
                const std::string& format) {
    // Other formats become the file extension: "png" gives ".png".
    if (format == "pdf") return SaveBookPdf(book, chosen, PdfFileName(name));
    SavePageFiles(book, chosen, name, "." + format);
}

std::string Export(const StaffBook& book, const std::string& name, const std::string& format,
                   std::vector<int> chosen, const std::string& programPath) {
    if (std::string error = ChoosePages(book, chosen); !error.empty()) return error;
    // Qt and the fonts only now that there is a page to draw.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // QGuiApplication keeps references to argc and argv, so they are declared before it and
    // outlive it.
    int argc = 1;
    char arg0[] = "korvel-cli";
    char* argv[] = {arg0, nullptr};
    QGuiApplication app(argc, argv);
    // Built after the application and therefore destroyed before it.
    FontRegistry font(MusicFontCandidates(programPath));
    try {
        WritePages(book, chosen, name, format);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

} // namespace

} // namespace korvel::cli

// C linkage keeps the name unmangled, so that dlsym finds it under kExportEntry; the two must stay
// equal.
extern "C" __attribute__((visibility("default"))) bool
KorvelExportPages(const korvel::StaffBook* book, const char* name, const char* format,
                  const int* pages, size_t count, const char* programPath, char* error,
                  size_t errorSize) {
    std::string message;
    try {
        message = korvel::cli::Export(*book, name, format, std::vector<int>(pages, pages + count),
                                      programPath);
    } catch (const std::exception& e) {
        message = e.what();
    }
    if (message.empty()) return true;
    // Cuts a long message to errorSize - 1 characters and ends it with a null.
    std::snprintf(error, errorSize, "%s", message.c_str());
    return false;
}
