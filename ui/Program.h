// The program's start: the splash first, then every window in its order.
#pragma once

#include "ui/AboutBoxKorvel.h"
#include "ui/FormChoosePrint.h"
#include "ui/FormChooseStaff.h"
#include "ui/FormChooseTrack.h"
#include "ui/FormHelpKorvel.h"
#include "ui/FormInfoFile.h"
#include "ui/FormInfoKorvel.h"
#include "ui/FormKorvel.h"
#include "ui/FormPlayList.h"
#include "ui/FormStaffKorvel.h"
#include "ui/FormStartKorvel.h"
#include "ui/OnDemand.h"

#include <QString>

#include <memory>

namespace korvel {

// Every window of the program, each a single instance from when it is made to the end. The
// windows that only a command shows are made when first asked for (TOnDemand: its -> makes
// the window), as they would cost start-up time that the main window and the track list wait
// for.
class TKorvelProgram {
  public:
    // Shows the splash, then creates the windows; commandLineFile (may be empty) is opened
    // by the main window's command-line timer once the message loop runs.
    explicit TKorvelProgram(const QString& commandLineFile);
    ~TKorvelProgram();

    std::unique_ptr<TFormStartKorvel> FormStartKorvel;
    std::unique_ptr<TFormKorvel> FormKorvel;
    TOnDemand<TAboutBoxKorvel> AboutBoxKorvel;
    std::unique_ptr<TFormStaffKorvel> FormStaffKorvel;
    TOnDemand<TFormInfoKorvel> FormInfoKorvel;
    TOnDemand<TFormPlayList> FormPlayList;
    std::unique_ptr<TFormChooseStaff> FormChooseStaff;
    std::unique_ptr<TFormChooseTrack> FormChooseTrack;
    std::unique_ptr<TFormInfo> FormInfo;
    std::unique_ptr<TFormChoosePrint> FormChoosePrint;
    TOnDemand<TFormHelpKorvel> FormHelpKorvel;
    std::unique_ptr<THelpKeyFilter> HelpKeys;
};

// What `korvel --help` prints.
QString ProgramUsage();

} // namespace korvel
