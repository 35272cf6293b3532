/*
 * Collects rows of bound values and writes them as one multi-row INSERT when batch rows have built
 * up, or when flush() is called. Nothing is committed here, and rows still pending when the object
 * goes are never written, so callers end with flush().
 */
#pragma once
// Multi-row INSERTs of bound values for the generators, flushed every batch.

#include <string>
#include <vector>

#include "base/text.h"
#include "db/connection.h"
#include "db/sql_text.h"

namespace orvel::gen {

class BulkInsert {
 public:
  BulkInsert(db::Connection& conn, std::string table, std::vector<std::string> columns, int batch)
      : conn_(conn), table_(std::move(table)), columns_(std::move(columns)), batch_(batch) {}

  void add(db::Params row) {
    // Values go into one flat list; each row must have exactly as many values as there are
    // columns.
    pending_.insert(pending_.end(), row.begin(), row.end());
    if (++rows_ >= batch_) flush();
  }

  void flush() {
    if (rows_ == 0) return;
    std::string sql = "INSERT INTO " + table_ + " (" + join(columns_, ", ") + ") VALUES ";
    std::string one = "(" + placeholders(columns_.size()) + ")";
    // With two columns and three pending rows, the statement gets three groups of two placeholders
    // each, matching the six values in pending_.
    for (int i = 0; i < rows_; ++i) sql += (i ? ", " : "") + one;
    conn_.execute(sql, pending_);
    pending_.clear();
    rows_ = 0;
  }

 private:
  db::Connection& conn_;
  std::string table_;
  std::vector<std::string> columns_;
  int batch_;
  int rows_ = 0;
  db::Params pending_;
};

}  // namespace orvel::gen
