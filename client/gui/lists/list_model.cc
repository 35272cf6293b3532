/*
 * Serves ready-made cell strings to a QTableView; no formatting happens here. Rows arrive only
 * through append, which reports the inserted range so the view adds them without a reset, and
 * leave through clear, which resets the model. Separator rows are painted with the page background
 * colour. Every cell and header is aligned left and vertically centred.
 */
#include "client/gui/lists/list_model.h"

#include <QBrush>
#include <QColor>
#include <algorithm>

#include "client/core/colors.h"

namespace orvel::client {

ListModel::ListModel(QStringList headers, QObject* parent)
    : QAbstractTableModel(parent), headers_(std::move(headers)) {}

int ListModel::rowCount(const QModelIndex& parent) const {
  // A flat table: only the invisible root has rows, and a valid parent has none.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(headers_.size());
}

QVariant ListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const ModelRow& row = rows_[static_cast<size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      // A row with fewer cells than there are columns shows empty text in the missing cells.
      return index.column() < row.cells.size() ? row.cells[index.column()] : QString();
    case Qt::BackgroundRole:
      if (row.separator) return QBrush(QColor(colors().bg));
      return {};
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    default:
      return {};
  }
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= headers_.size()) return {};
  if (role == Qt::DisplayRole) return headers_[section];
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
  return {};
}

void ListModel::clear() {
  beginResetModel();
  rows_.clear();
  endResetModel();
}

void ListModel::append(const std::vector<ModelRow>& rows, size_t from, size_t count) {
  // The range is clamped to the source. With 130 source rows, from 120 and count 60, end is 130
  // and 10 rows are added. An empty range returns before beginInsertRows, so no zero-length
  // insertion is announced.
  size_t end = std::min(rows.size(), from + count);
  if (from >= end) return;
  int first = static_cast<int>(rows_.size());
  // New rows always go at the end: a model holding 60 rows that receives 10 announces rows 60 to
  // 69.
  beginInsertRows({}, first, first + static_cast<int>(end - from) - 1);
  rows_.insert(rows_.end(), rows.begin() + static_cast<long>(from),
               rows.begin() + static_cast<long>(end));
  endInsertRows();
}

}  // namespace orvel::client
