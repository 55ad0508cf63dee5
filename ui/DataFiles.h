// Where the program's data files (font, help, pictures) are found.
#pragma once

#include <QString>
#include <QStringList>

namespace korvel {

// The folders searched, in order: beside the program, its data/ folder, the source tree's
// data/ folder (a build folder inside the checkout), the share folder beside the program's
// bin/ folder, the share folder of the configured install prefix.
QStringList DataFolders();

// The full path of the first data file of that name (for example "k1.ttf", "help/index.html"),
// or an empty string when none exists.
QString FindDataFile(const QString& name);

} // namespace korvel
