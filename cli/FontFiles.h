// Where korvel-cli finds the music font: beside the program, in the source tree's data
// folder, or where it was installed.
#pragma once

#include <string>
#include <vector>

namespace korvel::cli {

std::vector<std::string> MusicFontCandidates(const std::string& programPath);

// The first of them that exists, or an empty string.
std::string FindMusicFont(const std::string& programPath);

} // namespace korvel::cli
