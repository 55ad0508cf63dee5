// The splash window shown while the program starts.
#pragma once

#include <QLabel>
#include <QTimer>
#include <QWidget>

namespace korvel {

class TFormStartKorvel : public QWidget {
    Q_OBJECT
  public:
    explicit TFormStartKorvel(QWidget* parent = nullptr);

    QLabel* ImageStart = nullptr;
    QTimer* TimerStart = nullptr; // 4000 ms, once; started by the main window's creation
    QLabel* LabelAnalysing = nullptr;
    QLabel* LabelLoading = nullptr;

  signals:
    // The splash has gone: the window under it may take the keys.
    void Closed();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void TimerStartTimer();
};

} // namespace korvel
