#pragma once
// A result row: column name -> value, in select order. A later column of the same name
// replaces the value of an earlier one (the column keeps its first position).

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/value.h"

namespace orvel::db {

using Columns = std::vector<std::string>;

class Row {
 public:
  Row() = default;
  Row(std::shared_ptr<const Columns> columns, std::vector<Value> values)
      : columns_(std::move(columns)), values_(std::move(values)) {}

  // The value of the column, or NULL when the row has no such column.
  const Value& operator[](std::string_view column) const;
  bool has(std::string_view column) const { return index_of(column) >= 0; }

  // Convenience readers with the null handling every route wants.
  std::string text(std::string_view column) const { return to_text((*this)[column]); }
  int64_t integer(std::string_view column, int64_t fallback = 0) const {
    return to_int((*this)[column]).value_or(fallback);
  }

  const Columns& columns() const;
  // The column list itself, shared by the rows of one query.
  const std::shared_ptr<const Columns>& column_list() const { return columns_; }
  const std::vector<Value>& values() const { return values_; }
  std::vector<Value>& values() { return values_; }
  bool empty() const { return values_.empty(); }

 private:
  int index_of(std::string_view column) const;

  std::shared_ptr<const Columns> columns_;
  std::vector<Value> values_;
};

// Builds rows that share one column list, folding duplicate column names as Row promises.
class RowShape {
 public:
  explicit RowShape(const Columns& raw_names);
  const std::shared_ptr<const Columns>& columns() const { return columns_; }
  size_t raw_count() const { return slot_of_raw_.size(); }
  Row make(std::vector<Value> raw_values) const;

 private:
  std::shared_ptr<const Columns> columns_;
  std::vector<size_t> slot_of_raw_;
  bool folded_ = false;
};

}  // namespace orvel::db
