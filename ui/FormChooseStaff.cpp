/*
 * Runs a modal list of pages to tick and leaves the answer in PageChosen and Cancelled. ShowModal
 * fills the list through FormActivate and then waits; OkButtonClick copies the ticks to PageChosen
 * and accepts, while reject marks the choice as cancelled. The flag filled_ links filling,
 * activation and hiding, so that ticks survive a change of window but not the end of a showing.
 * The page count has to be set before the dialog is shown.
 */
#include "ui/FormChooseStaff.h"

#include "ui/Design.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHideEvent>
#include <QScreen>
#include <QShowEvent>

#include <algorithm>

namespace korvel {

namespace {

constexpr int kClientWidth = 150;
constexpr int kClientHeight = 401;
constexpr int kItemHeight = 13;

} // namespace

TPageChoiceDialog::TPageChoiceDialog(const QString& caption, int helpContext, QWidget* parent)
    : QDialog(parent) {
    // A tool window without border icons: a title and no close, minimize or maximize box.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(caption);
    setFont(DesignFont());
    SetHelpContext(this, helpContext);
    // The designed width cuts the caption in the frame; the list takes what the frame needs
    // more, and the buttons stay at the right edge.
    const int width = std::max(kClientWidth, CaptionWidth(caption));
    // If the caption needs 190 pixels, extra is 40: the list becomes 144 wide and the buttons move
    // from 112 to 152. A caption that fits in 150 gives 0.
    const int extra = width - kClientWidth;
    setFixedSize(width, kClientHeight);

    CheckBox = new QListWidget(this);
    CheckBox->setObjectName("CheckBox");
    CheckBox->setToolTip("Click to the box");
    CheckBox->setUniformItemSizes(true);
    Place(CheckBox, 1, 1, 104 + extra, 400);

    auto button = [this, extra](const char* name, const QString& text, int y, int width) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        // Push buttons in a dialog are auto-default unless told otherwise; with this off, Enter
        // does not press one of them.
        b->setAutoDefault(false);
        Place(b, 112 + extra, y, width, 25);
        return b;
    };
    ExitButton = button("ExitButton", "E&xit", 272, 33);
    NoneButton = button("NoneButton", "&None", 304, 35);
    AllButton = button("AllButton", "&All", 336, 33);
    OkButton = button("OkButton", "&Ok", 368, 33);

    connect(ExitButton, &QPushButton::clicked, this, &TPageChoiceDialog::ExitButtonClick);
    connect(NoneButton, &QPushButton::clicked, this, &TPageChoiceDialog::NoneButtonClick);
    connect(AllButton, &QPushButton::clicked, this, &TPageChoiceDialog::AllButtonClick);
    connect(OkButton, &QPushButton::clicked, this, &TPageChoiceDialog::OkButtonClick);

    // Gives PageChosen one flag for each page even before the first showing.
    PageChosen.assign(static_cast<size_t>(pageCount_), 1);
}

// Takes effect at the next FormActivate; until then the list and PageChosen keep their old length.
// A count of 0 or less becomes one page.
void TPageChoiceDialog::SetPageCount(int count) {
    pageCount_ = std::max(1, count);
}

void TPageChoiceDialog::ShowModal() {
    // Filled here as well, so the list is right even where the platform sends no activation.
    FormActivate();
    exec();
}

void TPageChoiceDialog::FormActivate() {
    filled_ = true;
    Cancelled = false;
    CheckBox->clear();
    PageChosen.assign(static_cast<size_t>(pageCount_), 1);
    for (int i = 1; i <= pageCount_; ++i) {
        auto* item = new QListWidgetItem(QString::number(i) + ". page");
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
        item->setSizeHint(QSize(0, kItemHeight));
        CheckBox->addItem(item);
    }
}

// PageChosen follows at once here, whereas a tick changed by hand in the list reaches it only in
// OkButtonClick. After a cancel it therefore need not match the ticks.
void TPageChoiceDialog::CheckAll(bool checked) {
    for (int i = 0; i < CheckBox->count(); ++i)
        CheckBox->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    std::fill(PageChosen.begin(), PageChosen.end(), checked ? 1 : 0);
}

void TPageChoiceDialog::AllButtonClick() {
    CheckAll(true);
}

void TPageChoiceDialog::NoneButtonClick() {
    CheckAll(false);
}

// The first pass only looks for a tick, so that with none PageChosen is left as it was. With pages
// 1 and 3 of 3 ticked, the second pass makes it 1, 0, 1.
void TPageChoiceDialog::OkButtonClick() {
    bool any = false;
    for (int i = 0; i < CheckBox->count(); ++i)
        any |= CheckBox->item(i)->checkState() == Qt::Checked;
    if (!any) return;
    PageChosen.assign(static_cast<size_t>(CheckBox->count()), 0);
    for (int i = 0; i < CheckBox->count(); ++i)
        PageChosen[static_cast<size_t>(i)] = CheckBox->item(i)->checkState() == Qt::Checked;
    Cancelled = false;
    accept();
}

void TPageChoiceDialog::ExitButtonClick() {
    reject();
}

// Cancelled is set before the base class ends the dialog, so code that runs on its signals already
// sees it.
void TPageChoiceDialog::reject() {
    Cancelled = true;
    QDialog::reject();
}

// ShowModal has filled the list before the window is activated, so this fills it only for a dialog
// shown in another way.
bool TPageChoiceDialog::event(QEvent* event) {
    // An activation that arrives after the dialog has closed must not undo the choice.
    if (event->type() == QEvent::WindowActivate && isVisible() && !filled_) FormActivate();
    return QDialog::event(event);
}

// A spontaneous hide comes from the window system, as when a window is minimized, and keeps the
// ticks.
void TPageChoiceDialog::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    if (!event->spontaneous()) filled_ = false; // the next showing starts afresh
}

void TPageChoiceDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Screen-centred.
    if (QScreen* screen = this->screen()) {
        const QRect frame = frameGeometry();
        QRect centred = frame;
        centred.moveCenter(screen->availableGeometry().center());
        // The window moves by the difference between the wanted and the present frame, so the
        // frame's borders need not be worked out.
        move(pos() + centred.topLeft() - frame.topLeft());
    }
}

TFormChooseStaff::TFormChooseStaff(QWidget* parent)
    : TPageChoiceDialog("Save Staff", kHelpSaveStaff, parent) {
    setObjectName("FormChooseStaff");
}

} // namespace korvel
