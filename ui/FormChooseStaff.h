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
    int PageCount() const { return pageCount_; }
    // Shows the dialog modally; afterwards Cancelled and PageChosen tell the choice.
    void ShowModal();

    // The dialog's events.
    void FormActivate(); // the list refilled with every page checked, once for each showing
    void AllButtonClick();
    void NoneButtonClick();
    void OkButtonClick();   // stays open when no page is checked
    void ExitButtonClick(); // also Esc and closing the window

    QListWidget* CheckBox = nullptr;
    QPushButton* ExitButton = nullptr;
    QPushButton* NoneButton = nullptr;
    QPushButton* AllButton = nullptr;
    QPushButton* OkButton = nullptr;

    // [page - 1], one flag for each of the n pages (it grows with n; no limit of 1000).
    std::vector<unsigned char> PageChosen;
    bool Cancelled = false;

    void reject() override; // Esc and the window's close: as "E&xit"

  protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    int pageCount_ = 1;
    // The list has been filled for this showing: coming back from the help (F1) or another
    // window activates the dialog again, and must leave the choice as it is.
    bool filled_ = false;

  private:
    void CheckAll(bool checked);
};

class TFormChooseStaff : public TPageChoiceDialog {
    Q_OBJECT
  public:
    explicit TFormChooseStaff(QWidget* parent = nullptr);
};

} // namespace korvel
