/*
 * Builds an ordered list of places where the font may lie, near the running program first and then
 * at fixed paths, and picks the first that is a regular file.
 */
#include "cli/FontFiles.h"

#include <filesystem>

namespace korvel::cli {

std::vector<std::string> MusicFontCandidates(const std::string& programPath) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // argv[0] of a program found on PATH names no folder; the kernel knows the file.
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) self = fs::weakly_canonical(fs::path(programPath), ec);
    const fs::path here = self.parent_path();
    // Order is priority. A program in /opt/k/bin tries /opt/k/bin, /opt/k/bin/data, /opt/k/data,
    // then /opt/k/share/korvel.
    return {(here / "k1.ttf").string(),
            (here / "data" / "k1.ttf").string(),
            (here.parent_path() / "data" / "k1.ttf").string(),
            (here.parent_path() / "share" / "korvel" / "k1.ttf").string(),
            KORVEL_DATA_DIR "/k1.ttf",
            "/usr/share/korvel/k1.ttf"};
}

std::string FindMusicFont(const std::string& programPath) {
    std::error_code ec;
    for (const std::string& path : MusicFontCandidates(programPath))
        if (std::filesystem::is_regular_file(path, ec)) return path;
    return "";
}

} // namespace korvel::cli
