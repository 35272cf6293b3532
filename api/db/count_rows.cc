/*
 * Adds signed deltas to a count table with multi-row upserts. Each row carries the key's column
 * values followed by the delta, and an existing row gets the delta added to its n.
 */
#include "db/count_rows.h"

namespace orvel::db {

size_t add_counts(Connection& conn, const CountTable& table,
                  const std::map<Params, int64_t>& moves) {
  constexpr size_t kRowsPerStatement = 200;
  std::string columns, row = "(";
  for (const auto& column : table.columns) {
    columns += column + ", ";
    row += "%s, ";
  }
  row += "%s)";
  // SQLite's ON CONFLICT needs the key named; MySQL's form applies to any unique key.
  std::string upsert = conn.is_sqlite()
                           ? " ON CONFLICT (" + std::string(table.key) +
                                 ") DO UPDATE SET n = n + excluded.n"
                           : " ON DUPLICATE KEY UPDATE n = n + VALUES(n)";
  std::string values;
  Params args;
  auto flush = [&] {
    if (args.empty()) return;
    conn.execute(std::string("INSERT INTO ") + table.name + " (" + columns + "n) VALUES " +
                     values + upsert,
                 args);
    values.clear();
    args.clear();
  };
  size_t rows = 0;
  for (const auto& [key, by] : moves) {
    // Zero deltas are neither written nor counted in the result.
    if (by == 0) continue;
    values += (values.empty() ? "" : ", ") + row;
    args.insert(args.end(), key.begin(), key.end());
    args.push_back(by);
    // For 450 nonzero moves this runs statements of 200 and 200, and the closing flush sends the
    // last 50.
    if (++rows % kRowsPerStatement == 0) flush();
  }
  flush();
  return rows;
}

}  // namespace orvel::db
