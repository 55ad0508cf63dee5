/*
 * Finds a data file by trying a list of folders in order, some relative to the program's own
 * folder and two fixed at build time.
 */
#include "ui/DataFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace korvel {

QStringList DataFolders() {
    const QString here = QCoreApplication::applicationDirPath();
    QStringList folders{here,
                        here + "/data",
                        here + "/../data",
                        here + "/../share/korvel",
                        QStringLiteral(KORVEL_SOURCE_DATA_DIR),
                        QStringLiteral(KORVEL_INSTALL_DATA_DIR)};
    // Cleaned, /opt/app/bin/../data and /opt/app/data are the same text, so removeDuplicates
    // leaves one to search.
    for (QString& folder : folders) folder = QDir::cleanPath(folder);
    folders.removeDuplicates();
    return folders;
}

QString FindDataFile(const QString& name) {
    for (const QString& folder : DataFolders()) {
        QFileInfo file(folder + "/" + name);
        if (file.isFile()) return file.absoluteFilePath();
    }
    return {};
}

} // namespace korvel
