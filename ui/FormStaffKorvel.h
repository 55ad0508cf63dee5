// The staff window: the staff pages one at a time, and saving, printing and playback.
#pragma once

#include "staff/PrintStaff.h"
#include "ui/PlayCommands.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>

namespace korvel {

class TFormChooseStaff;
class TFormChoosePrint;

class TFormStaffKorvel : public QDialog {
    Q_OBJECT
  public:
    // The pages are the main window's; the window keeps no copy of them.
    TFormStaffKorvel(const StaffBook& book, TPlayCommands& play, QWidget* parent = nullptr);
    void UseDialogs(TFormChooseStaff& chooseStaff, TFormChoosePrint& choosePrint);

    // PrintStaff's end: the page maximum := count (at least 1).
    void SetPageCount(int count);
    // Rounding's "page number := 1".
    void SetPage(int page);
    // Opens the window maximized and modally; returns when it is closed.
    void ShowModal();
    // The enabled states of the main window's Play, Stop and Continue buttons copied here.
    void CopyPlayStates();

    void SaveButtonClick();
    void PrintButtonClick(); // also the main window's "Print ..."

    QWidget* Panel1 = nullptr;
    QPushButton* SaveButton = nullptr;
    QPushButton* PrintButton = nullptr;
    QPushButton* PlayButton = nullptr;
    QPushButton* StopButton = nullptr;
    QPushButton* ContinueButton = nullptr;
    QLabel* LabelPageStaff = nullptr;
    QSpinBox* SpinEditPage = nullptr;
    QLabel* OfWhith = nullptr;
    QScrollArea* ScrollBox1 = nullptr;
    QLabel* ImageStaff = nullptr;
    QWidget* PanelMessageFile = nullptr;
    QLabel* LabelFile = nullptr;

  private:
    const StaffBook& book_;
    TPlayCommands& play_;
    TFormChooseStaff* chooseStaff_ = nullptr;
    TFormChoosePrint* choosePrint_ = nullptr;
};

} // namespace korvel
