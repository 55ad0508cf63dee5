// The info list window: the title, copyright and comment texts the file carries.
#pragma once

#include "song/SongViews.h"

#include <QDialog>
#include <QPlainTextEdit>

namespace korvel {

class TFormInfo : public QDialog {
    Q_OBJECT
  public:
    explicit TFormInfo(QWidget* parent = nullptr);
    // Loading's texts; before the first file the boxes keep their design-time lines.
    void ShowTexts(const SongViews& views);

    QPlainTextEdit* MemoTitle = nullptr;
    QPlainTextEdit* MemoCopyrigth = nullptr;
    QPlainTextEdit* MemoComments = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace korvel
