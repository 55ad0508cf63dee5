// A text grid shown from the core's rows without copying them: row 0 is the header.
#pragma once

#include "render/TextDecoding.h"

#include <QAbstractTableModel>

#include <array>
#include <string>
#include <vector>

namespace korvel {

template <size_t Columns> class TGridModel : public QAbstractTableModel {
  public:
    using Rows = std::vector<std::array<std::string, Columns>>;

    explicit TGridModel(const Rows* rows, QObject* parent = nullptr)
        : QAbstractTableModel(parent), rows_(rows) {}

    // The rows are rebuilt by every load or rounding: views must forget what they showed.
    void Show(const Rows* rows) {
        beginResetModel();
        rows_ = rows;
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() || rows_->empty() ? 0 : static_cast<int>(rows_->size()) - 1;
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(Columns);
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid()) return {};
        return Text(static_cast<size_t>(index.row()) + 1, index.column());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal || rows_->empty()) return {};
        return Text(0, section);
    }

  private:
    QString Text(size_t row, int column) const {
        // Track names come from the file: its bytes, decoded as the pages decode them.
        return DecodePageText((*rows_)[row][static_cast<size_t>(column)], kDefaultCharset);
    }

    const Rows* rows_;
};

} // namespace korvel
