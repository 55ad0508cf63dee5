// The designed look of the windows: pixel places and the 8-point desktop font.
#pragma once

#include <QComboBox>
#include <QFont>
#include <QKeySequence>
#include <QWidget>

namespace korvel {

// The desktop's sans-serif font at the designed 8 points.
QFont DesignFont();

// Puts a control at its designed place and size in its parent's client area.
inline void Place(QWidget* control, int x, int y, int width, int height) {
    control->setGeometry(x, y, width, height);
}

// The width a control needs to show its text whole in the window's font: labels and buttons
// their text, a combo box its longest item, a box the sample text given.
int NeededWidth(const QWidget* control, const QString& sample = {});

// One control of a row: its designed x and width, and what it must show.
struct RowPlace {
    QWidget* Control;
    int X;
    int Width;
    QString Sample = {}; // for boxes: the longest text they show
};

// Places a row of controls at their designed places, moving a control right and widening it
// only as far as the desktop font needs so that no text is cut off or covered. Returns the
// right edge of the row.
int PlaceRow(std::initializer_list<RowPlace> row, int y, int height);

// The width a window needs for its frame to show the caption whole: the caption in the title
// bar's font, bold as window managers draw it, with room on both sides for the frame's window
// icon and three buttons, since the caption is centred on the frame.
int CaptionWidth(const QString& caption);

// The grids a song can be rounded to, by name, in the order of its ResolutionIndex; each says
// in its tool tip what it is ("1/16 with triplets").
void AddResolutions(QComboBox* box);

// Windows that start centred on the screen.
void CentreOnScreen(QWidget* window);

// The Windows help context of a window, read by the F1 key (see FormHelpKorvel.h).
inline constexpr const char* kHelpContextProperty = "HelpContext";
inline void SetHelpContext(QWidget* window, int context) {
    window->setProperty(kHelpContextProperty, context);
}

// The keys of playing, the same in every window that plays: the one that starts the music also
// stops it (only one of Play and Stop is ever enabled), and Continue goes on from where it
// stopped.
inline const QKeySequence kPlayStopKey{Qt::CTRL | Qt::Key_Space};
inline const QKeySequence kContinueKey{Qt::CTRL | Qt::SHIFT | Qt::Key_Space};

// A tool tip that names its key: "Play (Ctrl+Space)".
inline QString HintWithKey(const QString& hint, const QKeySequence& key) {
    return hint + " (" + key.toString(QKeySequence::NativeText) + ")";
}

// Help contexts the windows use; 1 is the contents.
enum HelpContext {
    kHelpContents = 1,
    kHelpOpenDialog = 2,
    kHelpSaveAsDialog = 3,
    kHelpStaff = 4,
    kHelpSaveStaff = 5,
    kHelpPrintStaff = 6,
    kHelpChangeLists = 7,
    kHelpPlayList = 8,
    kHelpOpenPlayList = 9,
    kHelpSavePlayList = 10,
    kHelpTrackList = 11,
    kHelpInfoList = 12,
    kHelpAbout = 13,
};

} // namespace korvel
