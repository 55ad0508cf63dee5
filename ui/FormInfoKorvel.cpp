/*
 * Shows times and values as a two-column table in a modal tool dialog that can be refilled for
 * another list. The constructor leaves the grid empty; ShowList has FillList replace caption,
 * headers and rows, then stays in exec until the window closes. The width is worked out anew for
 * each list, so one long caption does not widen the next.
 */
#include "ui/FormInfoKorvel.h"

#include "ui/Design.h"

#include <QHeaderView>

#include <algorithm>

namespace korvel {

namespace {

constexpr int kClientWidth = 185;
constexpr int kClientHeight = 225;
constexpr int kValueColumnWidth = 90;

} // namespace

TFormInfoKorvel::TFormInfoKorvel(QWidget* parent) : QDialog(parent, Qt::Tool) {
    setObjectName("FormInfoKorvel");
    setFont(DesignFont());
    setFixedSize(kClientWidth, kClientHeight);
    SetHelpContext(this, kHelpChangeLists);
    InfoGrid = new QTableWidget(0, 2, this);
    InfoGrid->setObjectName("InfoGrid");
    Place(InfoGrid, 0, 0, kClientWidth, kClientHeight);
    InfoGrid->verticalHeader()->hide();
    InfoGrid->verticalHeader()->setDefaultSectionSize(14);
    InfoGrid->horizontalHeader()->setMinimumSectionSize(10);
    InfoGrid->setColumnWidth(0, 73);
    InfoGrid->setColumnWidth(1, kValueColumnWidth);
    InfoGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    InfoGrid->setWordWrap(false);
}

void TFormInfoKorvel::ShowList(const ChangeListView& list) {
    FillList(list);
    exec();
}

void TFormInfoKorvel::FillList(const ChangeListView& list) {
    const QString caption = QString::fromStdString(list.Caption);
    setWindowTitle(caption);
    // The designed width cuts "Meter Change" in the frame; the value column takes the rest.
    const int width = std::max(kClientWidth, CaptionWidth(caption));
    setFixedSize(width, kClientHeight);
    InfoGrid->resize(width, kClientHeight);
    // The value column takes all the extra width: a caption needing 215 pixels gives 90 + 215 -
    // 185 = 120.
    InfoGrid->setColumnWidth(1, kValueColumnWidth + width - kClientWidth);
    InfoGrid->setHorizontalHeaderLabels({"Time", QString::fromStdString(list.ValueHeader)});
    // Comes before the loop because setItem needs existing rows; a shorter list also drops the
    // surplus ones here.
    InfoGrid->setRowCount(static_cast<int>(list.Rows.size()));
    for (int row = 0; row < InfoGrid->rowCount(); ++row) {
        const auto& [time, value] = list.Rows[static_cast<size_t>(row)];
        // The grid owns its items and deletes those it replaces.
        InfoGrid->setItem(row, 0, new QTableWidgetItem(QString::fromStdString(time)));
        InfoGrid->setItem(row, 1, new QTableWidgetItem(QString::fromStdString(value)));
    }
}

void TFormInfoKorvel::showEvent(QShowEvent* event) {
    CentreOnScreen(this);
    QDialog::showEvent(event);
}

} // namespace korvel
