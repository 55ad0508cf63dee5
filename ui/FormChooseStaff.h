// The page-choice dialog of saving ("Save Staff"); printing's is alike (FormChoosePrint.h).
#pragma once

#include <QDialog>
#include <QListWidget>
#include <QPushButton>

#include <vector>

namespace korvel {

// What both page-choice dialogs share.
class TPageChoiceDialog : public QDialog {
    Q_OBJECT
  public:
    TPageChoiceDialog(const QString& caption, int helpContext, QWidget* parent = nullptr);

    // The page count n, read when the dialog becomes active (the staff window's maximum).
    void SetPageCount(int count);
    // Shows the dialog modally; afterwards Cancelled and PageChosen tell the choice.
    void ShowModal();

    QListWidget* CheckBox = nullptr;
    QPushButton* ExitButton = nullptr;
    QPushButton* NoneButton = nullptr;
    QPushButton* AllButton = nullptr;
    QPushButton* OkButton = nullptr;

    std::vector<unsigned char> PageChosen; // [page - 1]
    bool Cancelled = false;

  protected:
    int pageCount_ = 1;
};

class TFormChooseStaff : public TPageChoiceDialog {
    Q_OBJECT
  public:
    explicit TFormChooseStaff(QWidget* parent = nullptr);
};

} // namespace korvel
