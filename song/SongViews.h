// What loading writes into the windows, kept as data for the windows and korvel-cli to show.
#pragma once

#include "util/PageText.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace korvel {

// A window's title bar shows a few hundred characters at most: a caption carries no more of a
// track name than this, however long the file makes it.
inline constexpr size_t kCaptionNameCharacters = 1000;

inline std::string CaptionName(const std::string& name) {
    return LeadingPageText(name, kCaptionNameCharacters);
}

struct TrackItem {
    std::string Text;
    bool Checked = false;
};

struct SongViews {
    std::string Caption;          // the main window's
    std::string ApplicationTitle; // the task bar's
    std::string SaveAsFileName;
    // Track grid rows, row 0 the header; each row: track name, events.
    std::vector<std::array<std::string, 2>> TrackGrid{{"Track Name", "Exist Events"}};
    std::vector<TrackItem> TrackItems; // item k-1 for listed track k
    std::vector<std::string> InfoTitle{"Title/Subtittle:"};
    std::vector<std::string> InfoCopyrigth{"Copyrigth:"};
    std::vector<std::string> InfoComments{"Comments:"};
    int StaffPageNumber = 1;
    bool ChooseTrackExitVisible = true;
    std::string PlayLength;
};

} // namespace korvel
