/*
 * Lets the user pick a song's tracks, its rounding resolution and the analysis options of the
 * staff. FillItems loads the rows, then ShowModal lends the song to the dialog while it runs:
 * showEvent reads the resolution from it, the combo box writes a new one back, and Ok hands the
 * checked rows to ConfirmTrackChoice. Whether the Exit button is hidden decides if the dialog can
 * be left without a choice. The option boxes are not written to the song; the caller fetches them
 * through ViewOptions and Analysis.
 */
#include "ui/FormChooseTrack.h"

#include "render/TextDecoding.h"
#include "song/TrackChoice.h"
#include "ui/Design.h"

#include <QLabel>

namespace korvel {

namespace {

QCheckBox* OptionBox(QWidget* parent, const char* name, const QString& text, int x, int y) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    box->setChecked(true);
    box->move(x, y);
    box->adjustSize();
    return box;
}

// The x and width are provisional, since the constructor lays the whole row out again with
// PlaceRow.
QPushButton* Button(QWidget* parent, const char* name, const QString& text, int x) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    Place(button, x, 246, 38, 25);
    return button;
}

} // namespace

TFormChooseTrack::TFormChooseTrack(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("FormChooseTrack");
    setWindowTitle("Track List");
    setFont(DesignFont());
    setFixedSize(281, 363);
    SetHelpContext(this, kHelpTrackList);

    CheckBoxTrack = new QListWidget(this);
    CheckBoxTrack->setObjectName("CheckBoxTrack");
    CheckBoxTrack->setToolTip("Click to the box");
    Place(CheckBoxTrack, 0, 0, 281, 241);

    auto* label = new QLabel("Resolution", this);
    ComboBoxResolution1 = new QComboBox(this);
    ComboBoxResolution1->setObjectName("ComboBoxResolution1");
    AddResolutions(ComboBoxResolution1);
    ComboBoxResolution1->setToolTip("Resolution of MIDI events");
    Place(ComboBoxResolution1, 60, 248, 49, 21);
    // The activated signal comes from the user's choice and not from setCurrentIndex, so showing
    // the song's value in showEvent does not write it back. A choice goes into the song at once,
    // and leaving with Exit does not undo it.
    connect(ComboBoxResolution1, &QComboBox::activated, this, [this](int index) {
        if (song_) song_->ResolutionIndex = static_cast<uint8_t>(index);
        emit ResolutionChosen(index);
    });

    OkButton = Button(this, "OkButton", "&Ok", 117);
    AllButton = Button(this, "AllButton", "&All", 157);
    NoneButton = Button(this, "NoneButton", "&None", 197);
    ExitButton = Button(this, "ExitButton", "E&xit", 240);
    // The row widens only as far as the desktop font needs, and the dialog with it.
    const int right = PlaceRow({{label, 8, 0},
                                {ComboBoxResolution1, 60, 49},
                                {OkButton, 117, 38},
                                {AllButton, 157, 38},
                                {NoneButton, 197, 40},
                                {ExitButton, 240, 38}},
                               246, 25);
    // PlaceRow gave the combo box the buttons' top and height, 246 and 25. This restores its own
    // 248 and 21 but keeps the x and width just worked out.
    ComboBoxResolution1->setGeometry(ComboBoxResolution1->x(), 248, ComboBoxResolution1->width(),
                                     21);
    // Replaces the fixed size set above. If the row ends at 300, the dialog becomes 303 wide, and
    // the list is then stretched to match.
    setFixedSize(std::max(281, right + 3), 363);
    CheckBoxTrack->resize(width(), CheckBoxTrack->height());
    OkButton->setDefault(true);
    connect(OkButton, &QPushButton::clicked, this, &TFormChooseTrack::OkButtonClick);
    connect(AllButton, &QPushButton::clicked, this, [this] { SetAllItems(true); });
    connect(NoneButton, &QPushButton::clicked, this, [this] { SetAllItems(false); });
    connect(ExitButton, &QPushButton::clicked, this, &TFormChooseTrack::ExitButtonClick);

    CheckBoxAnalysis = OptionBox(this, "CheckBoxAnalysis", "Staff &with analysis", 8, 275);
    // Connected only after OptionBox has checked the box, because the slot uses controls that are
    // created further down.
    connect(CheckBoxAnalysis, &QCheckBox::toggled, this, &TFormChooseTrack::CheckBoxAnalysisClick);
    auto* upDown = new QLabel("Up/Down", this);
    upDown->move(176, 280);
    SpinEditA = new QSpinBox(this);
    SpinEditA->setObjectName("SpinEditA");
    SpinEditA->setRange(-50, 50);
    SpinEditA->setValue(0);
    SpinEditA->setToolTip("Move with analysis per pixels");
    Place(SpinEditA, 232, 275, 41, 22);
    CheckBoxATA = OptionBox(this, "CheckBoxATA", "Apply &Key change from TA", 128, 320);
    // OptionBox checks what it makes, so this hidden option has to be switched off for Analysis to
    // report false.
    CheckBoxATA->setChecked(false);
    CheckBoxATA->setVisible(false);
    CheckBoxAA = OptionBox(this, "CheckBoxAA", "View &chord analysis", 8, 296);
    CheckBoxTA = OptionBox(this, "CheckBoxTA", "View &tonal analysis", 8, 320);
    CheckBoxFA = OptionBox(this, "CheckBoxFA", "View &function analysis", 8, 344);
}

void TFormChooseTrack::FillItems(const std::vector<TrackItem>& items) {
    CheckBoxTrack->clear();
    for (const TrackItem& item : items) {
        // Giving the list as parent appends the row and makes the list its owner, so clear() above
        // deletes the rows of the previous filling.
        auto* row = new QListWidgetItem(DecodePageText(item.Text), CheckBoxTrack);
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        row->setCheckState(item.Checked ? Qt::Checked : Qt::Unchecked);
    }
    // reject() looks at this button, so after a filling Esc and closing the window do nothing
    // while it stays hidden.
    ExitButton->setVisible(false);
}

// The flag at index i belongs to row i, in the order in which FillItems received the items.
std::vector<bool> TFormChooseTrack::CheckedItems() const {
    std::vector<bool> checked;
    for (int i = 0; i < CheckBoxTrack->count(); ++i)
        checked.push_back(CheckBoxTrack->item(i)->checkState() == Qt::Checked);
    return checked;
}

void TFormChooseTrack::SetCheckedItems(const std::vector<bool>& checked) {
    // Stops at the shorter of the two: rows without a flag keep their state, and surplus flags are
    // ignored.
    for (int i = 0; i < CheckBoxTrack->count() && i < static_cast<int>(checked.size()); ++i)
        CheckBoxTrack->item(i)->setCheckState(checked[static_cast<size_t>(i)] ? Qt::Checked
                                                                              : Qt::Unchecked);
}

bool TFormChooseTrack::ShowModal(Song& song) {
    song_ = &song;
    exec();
    // The song is borrowed for the time of exec() only. Clearing the pointer keeps later signals
    // from writing to a song that may no longer exist.
    song_ = nullptr;
    return !Cancelled;
}

// Reports the boxes as they stand, so the options below the analysis box keep their values here
// even when it is off and they are disabled.
StaffOptions TFormChooseTrack::ViewOptions() const {
    StaffOptions options;
    options.CheckBoxAnalysis = CheckBoxAnalysis->isChecked();
    options.SpinEditA = SpinEditA->value();
    options.CheckBoxAA = CheckBoxAA->isChecked();
    options.CheckBoxTA = CheckBoxTA->isChecked();
    options.CheckBoxFA = CheckBoxFA->isChecked();
    return options;
}

AnalysisOptions TFormChooseTrack::Analysis() const {
    return AnalysisOptions{CheckBoxATA->isChecked()};
}

void TFormChooseTrack::showEvent(QShowEvent* event) {
    CentreOnScreen(this);
    CheckBoxAnalysisClick();
    // ShowModal's result comes from this flag, so an earlier Exit must not carry over into a new
    // showing.
    Cancelled = false;
    if (song_) ComboBoxResolution1->setCurrentIndex(song_->ResolutionIndex);
    QDialog::showEvent(event);
    // The first key goes to the dialog, whatever window had the keys before it.
    activateWindow();
    CheckBoxTrack->setFocus();
}

// Enabling and disabling leaves the values alone, so switching the analysis off and on again
// brings back the same choice.
void TFormChooseTrack::CheckBoxAnalysisClick() {
    const bool on = CheckBoxAnalysis->isChecked();
    for (QWidget* option : {static_cast<QWidget*>(SpinEditA), static_cast<QWidget*>(CheckBoxATA),
                            static_cast<QWidget*>(CheckBoxAA), static_cast<QWidget*>(CheckBoxTA),
                            static_cast<QWidget*>(CheckBoxFA)})
        option->setEnabled(on);
}

void TFormChooseTrack::SetAllItems(bool checked) {
    for (int i = 0; i < CheckBoxTrack->count(); ++i)
        CheckBoxTrack->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void TFormChooseTrack::OkButtonClick() {
    // The dialog stays open when the choice is refused, and also when it was shown without
    // ShowModal and so has no song.
    if (!song_ || !ConfirmTrackChoice(*song_, CheckedItems())) return; // nothing checked
    accept();
}

void TFormChooseTrack::ExitButtonClick() {
    Cancelled = true;
    // Calls the base class by name, because this class's own reject() calls ExitButtonClick and
    // the two would recurse without end.
    QDialog::reject();
}

// Esc and closing the window arrive here. isHidden tells whether the button itself was hidden,
// whereas isVisible would also be false whenever the dialog is not on screen.
void TFormChooseTrack::reject() {
    // Right after a load the dialog can only be left with a choice.
    if (!ExitButton->isHidden()) ExitButtonClick();
}

} // namespace korvel
