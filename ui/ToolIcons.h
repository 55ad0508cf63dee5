// The pictures of the tool bars and menu items.
#pragma once

#include <QIcon>

namespace korvel {

enum class ToolPicture { Open, Play, Stop, Continue, Staff, TrackList, Print, Save };

// The freedesktop theme icon for the picture (document-open, media-playback-start, ...), or
// the program's own picture from data/icons/ when the theme has none.
QIcon ToolIcon(ToolPicture picture);

} // namespace korvel
