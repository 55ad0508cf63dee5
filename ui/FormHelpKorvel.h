// The help window: the program's own help pages, with the windows' help contexts as anchors.
#pragma once

#include "ui/OnDemand.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>
#include <QWidget>

#include <functional>

namespace korvel {

class TFormHelpKorvel : public QWidget {
    Q_OBJECT
  public:
    explicit TFormHelpKorvel(QWidget* parent = nullptr);

    // Shows the window at the section of a help context (kHelpContents: the contents).
    void ShowContext(int context);
    // Shows the window at a page of the program's own (a local file, with its anchor if any).
    void ShowPage(const QUrl& page);
    // A link followed in the pages: a web address goes to the desktop's programs, anything
    // else is a page of the program's own and is shown here.
    void OpenLink(const QUrl& link);

    // Shows the pages whose contents page is `indexFile`; an empty name or a file that is not
    // there shows where the pages were looked for instead.
    void LoadPages(const QString& indexFile);

    // Makes the window a companion of `modal` (the modal window now shown, or none), so that
    // the modal window does not block it.
    void FollowModalWindow(QWidget* modal);

    QTextBrowser* HelpBrowser = nullptr;
    QToolButton* ContentsButton = nullptr;
    QToolButton* BackButton = nullptr;
    QToolButton* ForwardButton = nullptr;

  protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void ShowAt(const QUrl& url);
    void ShowNotFound(const QString& indexFile);
    QUrl ContextUrl(int context) const;

    QUrl contents_;
    QHash<int, QUrl> contexts_;  // help context -> page and anchor
    bool blocked_ = false;       // a modal window blocks the window's input
    QPointer<QWidget> cameFrom_; // the window active when the help was asked for
    bool reshowing_ = false;     // hidden only to be shown again, unblocked
};

// Installed on the application: F1 in any window opens the help at that window's context
// (its kHelpContextProperty, or the contents when it has none).
class THelpKeyFilter : public QObject {
    Q_OBJECT
  public:
    explicit THelpKeyFilter(TFormHelpKorvel& help, QObject* parent = nullptr);
    // The program's help window, made at the first F1.
    explicit THelpKeyFilter(TOnDemand<TFormHelpKorvel>& help, QObject* parent = nullptr);
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The help window; when `make` is false, nullptr while it is not made.
    std::function<TFormHelpKorvel*(bool make)> help_;
};

// http, https and mailto: the addresses that belong to the desktop's browser or mail program.
// Every other link of the program leads to its own files, which the help window shows, and
// never to the desktop's handler (which may well be a text editor).
bool IsWebAddress(const QUrl& url);

// The help context of a widget: the first kHelpContextProperty on the way up its parents,
// kHelpContents when none has one.
int HelpContextOf(const QWidget* widget);

} // namespace korvel
