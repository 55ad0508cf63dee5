// A text grid shown from the core's rows without copying them: row 0 is the header.
#pragma once

#include "chain/SongSession.h"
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
        return DecodePageText((*rows_)[row][static_cast<size_t>(column)]);
    }

    const Rows* rows_;
};

// The rounded event grid of a song, its texts made for the rows the view asks for.
class TEventGridModel : public QAbstractTableModel {
  public:
    explicit TEventGridModel(const SongSession* song, QObject* parent = nullptr)
        : QAbstractTableModel(parent), song_(song) {}

    // The rows are rebuilt by every load or rounding: views must forget what they showed.
    void Show(const SongSession* song) {
        beginResetModel();
        song_ = song;
        shownRow_ = -1;
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : song_->rounded.EventGridRows;
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(GridRow().size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid()) return {};
        // A view asks for a row cell by cell; its texts are made once.
        if (shownRow_ != index.row()) {
            shown_ = EventGridRow(song_->song, song_->table, song_->rounded, index.row() + 1);
            shownRow_ = index.row();
        }
        return Text(shown_, index.column());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
        return Text(song_->rounded.EventGridHeader, section);
    }

  private:
    static QString Text(const GridRow& row, int column) {
        if (column < 0 || static_cast<size_t>(column) >= row.size()) return {};
        // Track names come from the file: its bytes, decoded as the pages decode them.
        return DecodePageText(row[static_cast<size_t>(column)]);
    }

    const SongSession* song_;
    mutable int shownRow_ = -1;
    mutable GridRow shown_;
};

} // namespace korvel
