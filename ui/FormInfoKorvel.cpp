#include "ui/FormInfoKorvel.h"

#include "ui/Design.h"

#include <QHeaderView>

namespace korvel {

TFormInfoKorvel::TFormInfoKorvel(QWidget* parent) : QDialog(parent, Qt::Tool) {
    setObjectName("FormInfoKorvel");
    setFont(DesignFont());
    setFixedSize(185, 225);
    SetHelpContext(this, kHelpChangeLists);
    InfoGrid = new QTableWidget(0, 2, this);
    InfoGrid->setObjectName("InfoGrid");
    Place(InfoGrid, 0, 0, 185, 225);
    InfoGrid->verticalHeader()->hide();
    InfoGrid->verticalHeader()->setDefaultSectionSize(14);
    InfoGrid->horizontalHeader()->setMinimumSectionSize(10);
    InfoGrid->setColumnWidth(0, 73);
    InfoGrid->setColumnWidth(1, 90);
    InfoGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    InfoGrid->setWordWrap(false);
}

void TFormInfoKorvel::ShowList(const ChangeListView& list) {
    setWindowTitle(QString::fromStdString(list.Caption));
    InfoGrid->setHorizontalHeaderLabels({"Time", QString::fromStdString(list.ValueHeader)});
    InfoGrid->setRowCount(static_cast<int>(list.Rows.size()));
    for (int row = 0; row < InfoGrid->rowCount(); ++row) {
        const auto& [time, value] = list.Rows[static_cast<size_t>(row)];
        InfoGrid->setItem(row, 0, new QTableWidgetItem(QString::fromStdString(time)));
        InfoGrid->setItem(row, 1, new QTableWidgetItem(QString::fromStdString(value)));
    }
    exec();
}

void TFormInfoKorvel::showEvent(QShowEvent* event) {
    CentreOnScreen(this);
    QDialog::showEvent(event);
}

} // namespace korvel
