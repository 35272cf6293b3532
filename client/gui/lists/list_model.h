#pragma once
// The table model of a register list: rows of ready-made cell texts, separator rows drawn in
// the page background. Rows are appended in batches, so a long page fills while the window keeps
// answering; the view asks only for the cells it paints.

#include <QAbstractTableModel>
#include <QStringList>
#include <vector>

namespace orvel::client {

struct ModelRow {
  bool separator = false;
  int record = -1;  // index into the page's loaded records; -1 for a separator
  QStringList cells;
};

class ListModel : public QAbstractTableModel {
 public:
  ListModel(QStringList headers, QObject* parent);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  void clear();
  // Appends rows[from, from + count) (clamped to the end).
  void append(const std::vector<ModelRow>& rows, size_t from, size_t count);
  const ModelRow& row(int index) const { return rows_[static_cast<size_t>(index)]; }

 private:
  QStringList headers_;
  std::vector<ModelRow> rows_;
};

}  // namespace orvel::client
