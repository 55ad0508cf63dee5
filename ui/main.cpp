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
    QApplication::setDesktopFileName("org.korvel.Korvel");
    // A relative path names a file of the folder the program was started in; the recent list
    // and the play list need the full path to find it again from anywhere.
    QStringList files = QApplication::arguments().mid(1);
    const bool playList = !files.isEmpty() && files.first() == "--play-list";
    if (playList) files.removeFirst();
    for (QString& file : files) file = QFileInfo(file).absoluteFilePath();
    korvel::TKorvelProgram program(playList || files.isEmpty() ? QString() : files.first());
    korvel::CentreOnScreen(program.FormKorvel.get());
    program.FormKorvel->show();
    if (playList) {
        program.FormPlayList->ShowBeside(program.FormKorvel.get());
        if (!files.isEmpty()) program.FormPlayList->OpenPlayList(files);
    }
    return app.exec();
}
