/*
 * Derives the marker and flag names of a marked column and builds its schema and due test. On
 * SQLite the due test compares marker and column directly under a partial index; on MySQL a
 * virtual flag column holds that comparison and is indexed itself. mark_filed copies each row's
 * value into its marker, so the row stops being due until the value changes.
 */
#include "db/marked_columns.h"

#include "db/known_facts.h"
#include "db/schema_steps.h"
#include "db/sql_text.h"

namespace orvel::db {

namespace {

// For column name and what pinyin this gives name_pinyin_due, the MySQL flag column.
std::string due_column(const MarkedColumn& c) {
  return c.column + "_" + c.what + "_due";
}

bool ends_with(std::string_view text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

std::string marker(const MarkedColumn& c) {
  return c.column + "_" + c.what + "_of";
}

std::string due_condition(Connection& conn, const MarkedColumn& c) {
  // IS NOT treats NULL as a value, so a row whose marker is still NULL and whose column holds a
  // name counts as due.
  if (conn.is_sqlite()) return marker(c) + " IS NOT " + c.column;
  return due_column(c) + " = 1";
}

void mark_filed(Connection& conn, const MarkedColumn& c, const Params& ids) {
  // MySQL moves an updated_at declared ON UPDATE with every change, and filing is no clerk's
  // change (an older table may have no updated_at at all).
  bool keep_stamp = !conn.is_sqlite() && known_true(conn, c.table + ".updated_at", [&] {
    return has_column(conn, c.table, "updated_at");
  });
  // The marker is set from the column inside this same UPDATE, so it records the value the row
  // holds at that moment, not one read earlier.
  conn.execute("UPDATE " + c.table + " SET " + marker(c) + " = " + c.column +
                   (keep_stamp ? ", updated_at = updated_at" : "") + " WHERE id IN (" +
                   placeholders(ids.size()) + ")",
               ids);
}

void add_markers(Connection& conn, const std::vector<MarkedColumn>& marked,
                 const std::string& mysql_type) {
  bool sqlite = conn.is_sqlite();
  std::vector<NewColumn> columns;
  for (const auto& c : marked) {
    columns.push_back({c.table, marker(c), sqlite ? "TEXT NULL" : mysql_type});
    if (!sqlite) {
      columns.push_back({c.table, due_column(c),
                         "TINYINT AS (NOT (BINARY " + c.column + " <=> BINARY " + marker(c) +
                             ")) VIRTUAL"});
    }
  }
  add_columns(conn, columns);
  for (const auto& c : marked) {
    // SQLite gets a partial index on id under the due condition; MySQL indexes the flag column,
    // which the condition tests for 1.
    add_index(conn, c.table, "idx_" + due_column(c), sqlite ? "id" : due_column(c),
              due_condition(conn, c));
  }
}

bool is_marker_column(std::string_view column, std::string_view what) {
  std::string kind = "_" + std::string(what);
  return ends_with(column, kind + "_of") || ends_with(column, kind + "_due");
}

}  // namespace orvel::db
