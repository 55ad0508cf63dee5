// The play list's row prompt: a number within bounds, for inserting and deleting entries.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

namespace korvel {

class TFormPL1 : public QDialog {
    Q_OBJECT
  public:
    explicit TFormPL1(QWidget* parent = nullptr);
    // Shows the prompt modally with that text, value and bounds; the number in the box once
    // it is closed, however it was closed.
    int AskRow(const QString& text, int value, int minimum, int maximum);

    QLabel* LabelPL1 = nullptr;
    QSpinBox* SpinEditPL1 = nullptr;
    QPushButton* ButtonOK = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace korvel
