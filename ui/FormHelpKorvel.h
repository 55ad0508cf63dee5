// The help window: the program's own help pages, with the windows' help contexts as anchors.
#pragma once

#include <QObject>
#include <QTextBrowser>
#include <QWidget>

namespace korvel {

class TFormHelpKorvel : public QWidget {
    Q_OBJECT
  public:
    explicit TFormHelpKorvel(QWidget* parent = nullptr);

    // Shows the window at the section of a help context (kHelpContents: the contents).
    void ShowContext(int context);

    QTextBrowser* HelpBrowser = nullptr;
};

// Installed on the application: F1 in any window opens the help at that window's context
// (its kHelpContextProperty, or the contents when it has none).
class THelpKeyFilter : public QObject {
    Q_OBJECT
  public:
    explicit THelpKeyFilter(TFormHelpKorvel& help, QObject* parent = nullptr);
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    TFormHelpKorvel& help_;
};

} // namespace korvel
