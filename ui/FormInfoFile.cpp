/*
 * Builds a fixed-size tool dialog with three read-only text boxes. Each starts with a heading
 * line; ShowTexts, called whenever the main window shows a loaded song, replaces it with that
 * song's decoded lines.
 */
#include "ui/FormInfoFile.h"

#include "render/TextDecoding.h"
#include "ui/Design.h"

namespace korvel {

namespace {

QPlainTextEdit* Memo(QWidget* parent, const char* name, const QString& firstLine) {
    auto* memo = new QPlainTextEdit(firstLine, parent);
    memo->setObjectName(name);
    memo->setReadOnly(true);
    return memo;
}

// Replaces the whole content, so an empty list leaves the box blank and its heading line does not
// come back.
void Fill(QPlainTextEdit* memo, const std::vector<std::string>& lines) {
    QStringList text;
    for (const std::string& line : lines) text << DecodePageText(line);
    memo->setPlainText(text.join('\n'));
}

} // namespace

TFormInfo::TFormInfo(QWidget* parent) : QDialog(parent, Qt::Tool) {
    setObjectName("FormInfo");
    setWindowTitle("Info List");
    setFont(DesignFont());
    setFixedSize(378, 184);
    SetHelpContext(this, kHelpInfoList);
    MemoTitle = Memo(this, "MemoTitle", "Title/Subtittle:");
    MemoCopyrigth = Memo(this, "MemoCopyrigth", "Copyrigth:");
    MemoComments = Memo(this, "MemoComments", "Comments:");
    // The boxes tile the window exactly: 185 + 193 = 378 across, 55 + 129 = 184 down.
    Place(MemoTitle, 0, 0, 185, 55);
    Place(MemoCopyrigth, 185, 0, 193, 55);
    Place(MemoComments, 0, 55, 378, 129);
}

void TFormInfo::ShowTexts(const SongViews& views) {
    Fill(MemoTitle, views.InfoTitle);
    Fill(MemoCopyrigth, views.InfoCopyrigth);
    Fill(MemoComments, views.InfoComments);
}

void TFormInfo::showEvent(QShowEvent* event) {
    CentreOnScreen(this);
    QDialog::showEvent(event);
}

} // namespace korvel
