#include "ui/FormHelpKorvel.h"

#include "ui/DataFiles.h"
#include "ui/Design.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace korvel {

namespace {

// The pages are a few dozen kilobytes; anything far bigger is not a help page, and reading
// it whole would only cost memory.
constexpr qint64 kMaxPageBytes = 4 * 1024 * 1024;
constexpr int kMaxPages = 64;

bool IsReadablePage(const QFileInfo& file) {
    return file.isFile() && file.isReadable() && file.size() <= kMaxPageBytes;
}

bool IsPlainText(const QFileInfo& file) {
    return file.suffix().compare(QStringLiteral("txt"), Qt::CaseInsensitive) == 0;
}

// A browser that refuses oversized files, whichever link or style sheet asks for them.
class THelpBrowser : public QTextBrowser {
  public:
    using QTextBrowser::QTextBrowser;

    QVariant loadResource(int type, const QUrl& name) override {
        const QUrl url = name.isRelative() ? source().resolved(name) : name;
        if (!url.isLocalFile()) return QTextBrowser::loadResource(type, name);
        const QFileInfo file(url.toLocalFile());
        if (!IsReadablePage(file)) return {};
        // A text among the data files (the font's licence) keeps its lines as written.
        if (type == QTextDocument::HtmlResource && IsPlainText(file)) {
            QFile text(file.absoluteFilePath());
            if (!text.open(QIODevice::ReadOnly)) return {};
            return QStringLiteral("<pre>") +
                   QString::fromUtf8(text.read(kMaxPageBytes)).toHtmlEscaped() +
                   QStringLiteral("</pre>");
        }
        return QTextBrowser::loadResource(type, name);
    }
};

QToolButton* MakeButton(QWidget* parent, const QString& name, const QString& text) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setAutoRaise(true);
    return button;
}

// Every "context-N" anchor of the pages beside the contents page; the first page naming a
// context wins, the contents page first.
QHash<int, QUrl> ScanContexts(const QFileInfo& index) {
    static const QRegularExpression anchor(QStringLiteral(R"re(<a\s+name\s*=\s*"context-(\d+)")re"),
                                           QRegularExpression::CaseInsensitiveOption);
    QStringList pages = QDir(index.absolutePath()).entryList({"*.html"}, QDir::Files, QDir::Name);
    pages.removeAll(index.fileName());
    pages.prepend(index.fileName());
    QHash<int, QUrl> contexts;
    for (const QString& name : pages.mid(0, kMaxPages)) {
        const QFileInfo page(index.absoluteDir().filePath(name));
        QFile file(page.absoluteFilePath());
        if (!IsReadablePage(page) || !file.open(QIODevice::ReadOnly)) continue;
        const QString html = QString::fromUtf8(file.read(kMaxPageBytes));
        for (const QRegularExpressionMatch& m : anchor.globalMatch(html)) {
            const int context = m.captured(1).toInt();
            if (contexts.contains(context)) continue;
            QUrl url = QUrl::fromLocalFile(page.absoluteFilePath());
            url.setFragment(QStringLiteral("context-%1").arg(context));
            contexts.insert(context, url);
        }
    }
    return contexts;
}

// The widget a key event is meant for: the widget itself, or for a window the widget that
// has the focus in it.
QWidget* KeyTarget(QObject* watched) {
    if (auto* widget = qobject_cast<QWidget*>(watched)) return widget;
    QWidget* focus = QApplication::focusWidget();
    if (auto* window = qobject_cast<QWindow*>(watched)) {
        if (focus && focus->window()->windowHandle() == window) return focus;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->windowHandle() == window) return top;
    }
    return focus ? focus : QApplication::activeWindow();
}

bool IsHelpKey(const QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    return key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier;
}

bool IsModalWindow(QObject* watched) {
    const auto* widget = qobject_cast<QWidget*>(watched);
    return widget && widget->isWindow() && widget->isModal();
}

} // namespace

TFormHelpKorvel::TFormHelpKorvel(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("FormHelpKorvel"));
    setWindowTitle(QStringLiteral("Korvel Help"));
    // A help window left open must not keep the program running after the main window.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(720, 560);

    HelpBrowser = new THelpBrowser(this);
    HelpBrowser->setObjectName(QStringLiteral("HelpBrowser"));
    // Every link comes to OpenLink, so that no page of the program's own leaves the window.
    HelpBrowser->setOpenLinks(false);
    HelpBrowser->document()->setDocumentMargin(10);
    ContentsButton = MakeButton(this, QStringLiteral("ContentsButton"), tr("Contents"));
    BackButton = MakeButton(this, QStringLiteral("BackButton"), tr("Back"));
    ForwardButton = MakeButton(this, QStringLiteral("ForwardButton"), tr("Forward"));
    BackButton->setEnabled(false);
    ForwardButton->setEnabled(false);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(4, 2, 4, 0);
    buttons->addWidget(ContentsButton);
    buttons->addWidget(BackButton);
    buttons->addWidget(ForwardButton);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addLayout(buttons);
    layout->addWidget(HelpBrowser);

    connect(ContentsButton, &QToolButton::clicked, this, [this] { ShowContext(kHelpContents); });
    connect(BackButton, &QToolButton::clicked, HelpBrowser, &QTextBrowser::backward);
    connect(ForwardButton, &QToolButton::clicked, HelpBrowser, &QTextBrowser::forward);
    connect(HelpBrowser, &QTextBrowser::anchorClicked, this, &TFormHelpKorvel::OpenLink);
    connect(HelpBrowser, &QTextBrowser::backwardAvailable, BackButton, &QWidget::setEnabled);
    connect(HelpBrowser, &QTextBrowser::forwardAvailable, ForwardButton, &QWidget::setEnabled);

    LoadPages(FindDataFile(QStringLiteral("help/index.html")));
}

void TFormHelpKorvel::LoadPages(const QString& indexFile) {
    contexts_.clear();
    contents_.clear();
    const QFileInfo index(indexFile);
    if (indexFile.isEmpty() || !IsReadablePage(index)) return ShowNotFound(indexFile);
    contents_ = QUrl::fromLocalFile(index.absoluteFilePath());
    contexts_ = ScanContexts(index);
    HelpBrowser->setSource(contents_);
    HelpBrowser->clearHistory();
}

void TFormHelpKorvel::ShowNotFound(const QString& indexFile) {
    QString where = indexFile.isEmpty()
                        ? tr("help/index.html is in none of these folders:")
                        : tr("%1 is missing, unreadable or too large. The program looks for "
                             "help/index.html in these folders:")
                              .arg(indexFile.toHtmlEscaped());
    QString html = QStringLiteral("<p>") + tr("The help pages were not found: ") + where +
                   QStringLiteral("</p><ul>");
    for (const QString& folder : DataFolders())
        html += QStringLiteral("<li>") + folder.toHtmlEscaped() + QStringLiteral("</li>");
    HelpBrowser->setHtml(html + QStringLiteral("</ul>"));
}

QUrl TFormHelpKorvel::ContextUrl(int context) const {
    return contexts_.value(context, contexts_.value(kHelpContents, contents_));
}

void TFormHelpKorvel::ShowContext(int context) {
    // Without pages the window keeps saying where they were looked for.
    ShowAt(contents_.isEmpty() ? QUrl() : ContextUrl(context));
}

void TFormHelpKorvel::ShowPage(const QUrl& page) {
    ShowAt(page.isLocalFile() ? page : ContextUrl(kHelpContents));
}

void TFormHelpKorvel::OpenLink(const QUrl& link) {
    if (IsWebAddress(link)) {
        QDesktopServices::openUrl(link);
        return;
    }
    // The browser hands links on resolved against the page, so the pages' own are local files;
    // an address of any other kind leads nowhere the program knows.
    if (link.isLocalFile()) HelpBrowser->setSource(link);
}

void TFormHelpKorvel::ShowAt(const QUrl& url) {
    const bool opening = !isVisible();
    if (QWidget* asking = QApplication::activeWindow(); asking && asking != this)
        cameFrom_ = asking;
    FollowModalWindow(QApplication::activeModalWidget());
    show();
    raise();
    activateWindow();
    if (url.isEmpty()) return;
    // After show(), so that the page is laid out at the window's width before it scrolls.
    HelpBrowser->setSource(url);
    // Back walks the pages read since the window opened, not those of an earlier visit.
    if (opening) HelpBrowser->clearHistory();
}

// Qt blocks every window that is not the top modal window or one of its transient children.
// As such a child the help stays usable beside a dialog, and the window manager keeps it
// above the dialog.
void TFormHelpKorvel::FollowModalWindow(QWidget* modal) {
    QWidget* owner = modal && modal->window() != this ? modal->window() : parentWidget();
    QWindow* ownerWindow = owner ? owner->window()->windowHandle() : nullptr;
    winId(); // the platform window, to give it its transient parent before it is shown
    windowHandle()->setTransientParent(ownerWindow);
    // Qt weighs blocking when a window is shown, so a blocked window is shown anew.
    if (blocked_ && isVisible()) {
        const QRect place = geometry();
        reshowing_ = true;
        hide();
        setGeometry(place);
        show();
        reshowing_ = false;
    }
}

bool TFormHelpKorvel::event(QEvent* event) {
    if (event->type() == QEvent::WindowBlocked) blocked_ = true;
    if (event->type() == QEvent::WindowUnblocked) blocked_ = false;
    return QWidget::event(event);
}

// Closed, the help hands the keys back to the window it was opened from (the play list, say),
// not to whichever window the window manager picks.
void TFormHelpKorvel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous() || reshowing_ || !cameFrom_ || !cameFrom_->isVisible()) return;
    QWidget* back = cameFrom_;
    QTimer::singleShot(0, back, [back] {
        back->raise();
        back->activateWindow();
    });
}

void TFormHelpKorvel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

THelpKeyFilter::THelpKeyFilter(TFormHelpKorvel& help, QObject* parent)
    : QObject(parent), help_([&help](bool) { return &help; }) {}

THelpKeyFilter::THelpKeyFilter(TOnDemand<TFormHelpKorvel>& help, QObject* parent)
    : QObject(parent), help_([&help](bool make) { return make ? &help.Get() : help.Made(); }) {}

// F1 is taken here, before any shortcut: the override is accepted so that no F1 shortcut of
// a menu fires as well, and the key press itself opens the help once.
bool THelpKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (IsHelpKey(event)) {
        event->accept();
        if (event->type() == QEvent::KeyPress)
            help_(true)->ShowContext(HelpContextOf(KeyTarget(watched)));
        return true;
    }
    // A modal window takes the help along while it is shown, and hands it on when it hides;
    // a help window made later finds the modal window itself.
    TFormHelpKorvel* help = help_(false);
    if (help && event->type() == QEvent::Show && IsModalWindow(watched))
        help->FollowModalWindow(static_cast<QWidget*>(watched));
    if (help && event->type() == QEvent::Hide && IsModalWindow(watched))
        help->FollowModalWindow(QApplication::activeModalWidget());
    return QObject::eventFilter(watched, event);
}

bool IsWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QStringLiteral("http") || scheme == QStringLiteral("https") ||
           scheme == QStringLiteral("mailto");
}

int HelpContextOf(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        bool ok = false;
        const int context = w->property(kHelpContextProperty).toInt(&ok);
        if (ok) return context;
    }
    return kHelpContents;
}

} // namespace korvel
