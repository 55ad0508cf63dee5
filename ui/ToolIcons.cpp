#include "ui/ToolIcons.h"

#include "ui/DataFiles.h"

#include <array>

namespace korvel {

namespace {

struct PictureNames {
    ToolPicture picture;
    std::array<const char*, 2> themeNames; // the first one the theme has is used
    const char* dataName;                  // data/icons/<name>.png and <name>@2x.png
};

// Stop pauses the song and Continue resumes it, so they show pause and seek forward rather
// than stop and a second play.
const PictureNames kPictureNames[] = {
    {ToolPicture::Open, {"document-open"}, "open"},
    {ToolPicture::Play, {"media-playback-start"}, "play"},
    {ToolPicture::Stop, {"media-playback-pause"}, "stop"},
    {ToolPicture::Continue, {"media-seek-forward"}, "continue"},
    {ToolPicture::Staff, {"audio-x-generic"}, "staff"},
    {ToolPicture::TrackList, {"view-list-details", "view-list"}, "track-list"},
    {ToolPicture::Print, {"document-print"}, "print"},
    {ToolPicture::Save, {"document-save"}, "save"},
};

QIcon DataIcon(const char* name) {
    QIcon icon;
    for (const char* suffix : {"", "@2x"}) {
        const QString file = FindDataFile(QString("icons/%1%2.png").arg(name, suffix));
        if (!file.isEmpty()) icon.addFile(file);
    }
    return icon;
}

} // namespace

QIcon ToolIcon(ToolPicture picture) {
    for (const PictureNames& names : kPictureNames) {
        if (names.picture != picture) continue;
        for (const char* themeName : names.themeNames)
            if (themeName && QIcon::hasThemeIcon(themeName)) return QIcon::fromTheme(themeName);
        return DataIcon(names.dataName);
    }
    return {};
}

} // namespace korvel
