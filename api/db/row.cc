/*
 * Rows of one query share a single column list through a shared pointer. RowShape works out once,
 * from the raw names, which slot each raw value goes to, folding repeated names into their first
 * slot. Row finds a value by scanning the names in order.
 */
#include "db/row.h"

namespace orvel::db {

namespace {
// Absent columns get this by reference, so it has to outlive every Row.
const Value kNull{};
const Columns kNoColumns{};
}  // namespace

const Columns& Row::columns() const {
  return columns_ ? *columns_ : kNoColumns;
}

int Row::index_of(std::string_view column) const {
  if (!columns_) return -1;
  const auto& cols = *columns_;
  for (size_t i = 0; i < cols.size(); ++i) {
    if (cols[i] == column) return static_cast<int>(i);
  }
  return -1;
}

const Value& Row::operator[](std::string_view column) const {
  int i = index_of(column);
  return i < 0 || static_cast<size_t>(i) >= values_.size() ? kNull : values_[i];
}

RowShape::RowShape(const Columns& raw_names) {
  auto cols = std::make_shared<Columns>();
  for (const auto& name : raw_names) {
    size_t slot = cols->size();
    // A name seen before reuses the earlier slot and marks the shape folded; a new name gets the
    // next slot.
    for (size_t i = 0; i < cols->size(); ++i) {
      if ((*cols)[i] == name) {
        slot = i;
        folded_ = true;
        break;
      }
    }
    if (slot == cols->size()) cols->push_back(name);
    slot_of_raw_.push_back(slot);
  }
  columns_ = std::move(cols);
}

Row RowShape::make(std::vector<Value> raw_values) const {
  // With no repeated names the raw values are already in their slots. For raw names a, b, a the
  // slots are 0, 1, 0, so the third value overwrites the first.
  if (!folded_) return Row(columns_, std::move(raw_values));
  std::vector<Value> values(columns_->size());
  for (size_t i = 0; i < raw_values.size() && i < slot_of_raw_.size(); ++i) {
    values[slot_of_raw_[i]] = std::move(raw_values[i]);
  }
  return Row(columns_, std::move(values));
}

}  // namespace orvel::db
