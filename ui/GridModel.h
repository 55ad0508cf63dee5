// A text grid shown from the core's rows without copying them: row 0 is the header.
#pragma once

#include "chain/SongSession.h"
#include "render/TextDecoding.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QStyledItemDelegate>

#include <array>
#include <string>
#include <tuple>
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
        for (Kept& kept : kept_) kept.row = -1;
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
        const auto column = static_cast<size_t>(index.column());
        const Texts& texts = Row(index.row());
        return column < texts.size() ? texts[column] : QString();
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
        const auto column = static_cast<size_t>(section);
        const GridRow& header = song_->rounded.EventGridHeader;
        return column < header.size() ? Decoded(header[column]) : QString();
    }

  private:
    using Texts = std::array<QString, std::tuple_size_v<GridRow>>;
    struct Kept {
        int row = -1;
        Texts texts;
    };
    // A view asks for a row cell by cell, and fitting the columns reads up to a thousand rows
    // once for each column: the texts of the rows read last are kept, each row's in its slot.
    static constexpr size_t kKeptRows = 1024;

    const Texts& Row(int row) const {
        if (kept_.empty()) kept_.resize(kKeptRows);
        Kept& kept = kept_[static_cast<size_t>(row) % kKeptRows];
        if (kept.row != row) {
            const GridRow texts = EventGridRow(song_->song, song_->table, song_->rounded, row + 1);
            for (size_t c = 0; c < texts.size(); ++c) kept.texts[c] = Decoded(texts[c]);
            kept.row = row;
        }
        return kept.texts;
    }
    // Track names come from the file: its bytes, decoded as the pages decode them.
    static QString Decoded(const std::string& text) { return DecodePageText(text); }

    const SongSession* song_;
    mutable std::vector<Kept> kept_;
};

// The cells of a grid as the style draws them; while a Fit is alive, each different text of
// a column is measured once, as the style's measure of a cell costs far more than its text.
// Within a fit the view, its font and its style stay as they are, and the model gives every
// cell a text and nothing else (no font, icon or check box of its own).
class TFittingDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    class Fit {
      public:
        explicit Fit(TFittingDelegate& delegate) : delegate_(delegate) {
            delegate_.fitting_ = true;
        }
        ~Fit() {
            delegate_.fitting_ = false;
            delegate_.sizes_.clear();
        }
        Fit(const Fit&) = delete;
        Fit& operator=(const Fit&) = delete;

      private:
        TFittingDelegate& delegate_;
    };

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (!fitting_ || index.column() < 0) return QStyledItemDelegate::sizeHint(option, index);
        const auto column = static_cast<size_t>(index.column());
        if (column >= sizes_.size()) sizes_.resize(column + 1);
        QHash<QString, QSize>& sizes = sizes_[column];
        const QString text = index.data().toString();
        const auto kept = sizes.constFind(text);
        if (kept != sizes.cend()) return *kept;
        return *sizes.insert(text, QStyledItemDelegate::sizeHint(option, index));
    }

  private:
    bool fitting_ = false;
    mutable std::vector<QHash<QString, QSize>> sizes_; // of each column: text -> size
};

} // namespace korvel
