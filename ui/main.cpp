// korvel: the desktop program.
#include "ui/Design.h"
#include "ui/Program.h"

#include <QApplication>
#include <QFileInfo>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    // Answered before any window system is needed.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(korvel::ProgramUsage().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("korvel " KORVEL_VERSION);
        return 0;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("korvel");
    QApplication::setApplicationVersion(KORVEL_VERSION);
    QApplication::setDesktopFileName("korvel");
    // A relative path names a file of the folder the program was started in; the recent list
    // needs the full path to find it again from anywhere.
    QString file;
    const QStringList args = QApplication::arguments();
    if (args.size() > 1) file = QFileInfo(args.at(1)).absoluteFilePath();
    korvel::TKorvelProgram program(file);
    korvel::CentreOnScreen(program.FormKorvel.get());
    program.FormKorvel->show();
    return app.exec();
}
