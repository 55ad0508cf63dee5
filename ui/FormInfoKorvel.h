// The change-list window: every tempo, meter or key change of the rounded song.
#pragma once

#include "rounding/ChangeLists.h"

#include <QDialog>
#include <QTableWidget>

namespace korvel {

class TFormInfoKorvel : public QDialog {
    Q_OBJECT
  public:
    explicit TFormInfoKorvel(QWidget* parent = nullptr);
    // Fills the grid with the list and shows the window modally.
    void ShowList(const ChangeListView& list);
    // The list's caption, headers and rows, the window as wide as its caption needs.
    void FillList(const ChangeListView& list);

    QTableWidget* InfoGrid = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace korvel
