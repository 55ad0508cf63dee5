// The about box of "&Help" > "&About...".
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>

namespace korvel {

class TAboutBoxKorvel : public QDialog {
    Q_OBJECT
  public:
    explicit TAboutBoxKorvel(QWidget* parent = nullptr);

    QLabel* LabelPsychicalMemory = nullptr;
    QLabel* LabelMemory = nullptr; // the figure beside it
    QPushButton* OkButton = nullptr;
};

} // namespace korvel
