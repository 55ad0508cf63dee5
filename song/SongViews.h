// What loading writes into the windows, kept as data for the windows and korvel-cli to show.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace korvel {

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
