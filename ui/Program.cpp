/*
 * Creates the program's windows in order of dependence, joins them by pointers, references and
 * callbacks, and destroys children before parents. The splash is on screen before the slower work
 * begins; the main window follows, since the staff window and several dialogs take it in their
 * constructors. Windows opened only by a command are left as makers that run on first request.
 */
#include "ui/Program.h"

#include <QApplication>

namespace korvel {

TKorvelProgram::TKorvelProgram(const QString& commandLineFile)
    // The main window is the parent of the dialogs, so they centre on it and close with it.
    : AboutBoxKorvel([this] {
          // Runs at the first request, not here: FormKorvel is still null while these initialisers
          // run, so the maker reads it through this when called.
          auto about = std::make_unique<TAboutBoxKorvel>(FormKorvel.get());
          about->UseHelp(FormHelpKorvel.Get()); // its links to the help open the help window
          return about;
      }),
      FormInfoKorvel([this] { return std::make_unique<TFormInfoKorvel>(FormKorvel.get()); }),
      FormPlayList([this] {
          auto list = std::make_unique<TFormPlayList>(FormKorvel.get());
          list->StopMainPlayer = [this] { FormKorvel->StopMainPlayer(); };
          return list;
      }),
      FormHelpKorvel([] { return std::make_unique<TFormHelpKorvel>(); }) {
    FormStartKorvel = std::make_unique<TFormStartKorvel>();
    FormStartKorvel->show();
    // The message loop is not running yet, so the splash is painted at once, before the
    // constructors below occupy the thread.
    FormStartKorvel->repaint();

    FormKorvel = std::make_unique<TFormKorvel>(FormStartKorvel.get());
    FormKorvel->CommandLineFile = commandLineFile;
    QWidget* main = FormKorvel.get();
    FormStaffKorvel =
        std::make_unique<TFormStaffKorvel>(FormKorvel->StaffPages(), *FormKorvel, main);
    FormChooseStaff = std::make_unique<TFormChooseStaff>(FormStaffKorvel.get());
    FormChooseTrack = std::make_unique<TFormChooseTrack>(main);
    FormInfo = std::make_unique<TFormInfo>(main);
    FormChoosePrint = std::make_unique<TFormChoosePrint>(FormStaffKorvel.get());
    FormStaffKorvel->UseDialogs(*FormChooseStaff, *FormChoosePrint);
    FormStaffKorvel->SetScoreWriter(
        [this](const std::string& file) { FormKorvel->SaveScore(file); });
    HelpKeys = std::make_unique<THelpKeyFilter>(FormHelpKorvel);
    qApp->installEventFilter(HelpKeys.get());

    TKorvelWindows windows;
    windows.Staff = FormStaffKorvel.get();
    windows.ChooseTrack = FormChooseTrack.get();
    windows.Info = FormInfo.get();
    // The holder's address is passed, not Get(), so joining the windows makes none of the
    // on-demand ones.
    windows.About = &AboutBoxKorvel;
    windows.ChangeList = &FormInfoKorvel;
    windows.Help = &FormHelpKorvel;
    windows.PlayList = &FormPlayList;
    FormKorvel->UseWindows(windows);
}

// The dialogs go before the main window they belong to.
TKorvelProgram::~TKorvelProgram() {
    if (HelpKeys) qApp->removeEventFilter(HelpKeys.get());
    // A Qt parent deletes the children it still has, so a child owned here must go first, or its
    // unique_ptr would delete it again. The two staff dialogs therefore precede the staff window.
    FormChoosePrint.reset();
    FormChooseStaff.reset();
    FormInfo.reset();
    FormChooseTrack.reset();
    FormPlayList.reset();
    FormInfoKorvel.reset();
    FormStaffKorvel.reset();
    AboutBoxKorvel.reset();
    FormKorvel.reset();
    FormHelpKorvel.reset();
    FormStartKorvel.reset();
}

QString ProgramUsage() {
    return "usage: korvel [FILE.mid]\n"
           "       korvel --play-list [LIST.kpl | FILE ...]\n"
           "       korvel --help | --version\n"
           "\n"
           "Opens FILE (a Standard MIDI File) at start: the track list, then the staff pages.\n"
           "--play-list opens the play list beside the main window, with the list LIST.kpl or\n"
           "the MIDI, MP3 and WAV files given.\n"
           "korvel-cli runs the same analysis without a window.\n";
}

} // namespace korvel
