/*
 * Adds missing table columns lazily and remembers, per database and key, which schema checks have
 * already succeeded in this process.
 */
#include "core/schema_check.h"

#include <mutex>
#include <set>

namespace orvel {

namespace {
bool read_columns(db::Connection& conn, const std::string& table, std::set<std::string>* out) {
  try {
    // SHOW COLUMNS yields one row per column with its name in Field; a table that cannot be read
    // raises DatabaseError and gives false, as does one with no rows.
    for (const auto& row : conn.query("SHOW COLUMNS FROM " + table)) out->insert(row.text("Field"));
    return !out->empty();
  } catch (const db::DatabaseError&) {
    return false;
  }
}
}  // namespace

void ensure_schema_once(db::Connection& conn, const std::string& key,
                        const std::function<bool(db::Connection&)>& ensure) {
  static std::mutex mutex;
  static std::set<std::string> done;
  std::string id = conn.identity() + "#" + key;
  {
    std::lock_guard lock(mutex);
    // The lock is released while ensure runs, so concurrent requests may run the same check at
    // once; only a successful run is recorded.
    if (done.count(id)) return;
  }
  if (!ensure(conn)) return;
  std::lock_guard lock(mutex);
  done.insert(id);
}

bool has_column(db::Connection& conn, const std::string& table, const std::string& column) {
  std::set<std::string> existing;
  return read_columns(conn, table, &existing) && existing.count(column) > 0;
}

bool ensure_columns(db::Connection& conn, const std::string& table,
                    std::initializer_list<ColumnSpec> columns) {
  std::set<std::string> existing;
  if (!read_columns(conn, table, &existing)) return false;
  bool all = true;
  for (const auto& col : columns) {
    if (existing.count(col.name)) continue;
    const char* definition = conn.is_sqlite() ? col.sqlite_definition : col.mysql_definition;
    try {
      conn.execute("ALTER TABLE " + table + " ADD COLUMN " + col.name + " " + definition);
    } catch (const db::DatabaseError&) {
      // The addition may have failed because another request added the column first; it counts as
      // done if the column exists now.
      all = has_column(conn, table, col.name) && all;
    }
  }
  return all;
}

}  // namespace orvel
