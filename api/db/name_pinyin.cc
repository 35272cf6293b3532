#include "db/name_pinyin.h"

#include "base/pinyin.h"
#include "db/marked_columns.h"
#include "db/schema_steps.h"
#include "db/sql_text.h"

namespace orvel::db {

namespace {

// Rows filed per round: a county's register is never held whole.
constexpr size_t kBatch = 1000;
// The key table of a county's names, while a large fill runs.
constexpr int kFillCacheMib = 64;

MarkedColumn marked(const PinyinColumn& c) {
  return {c.table, c.column, "pinyin"};
}

std::string marker(const PinyinColumn& c) {
  return db::marker(marked(c));
}

std::string due_condition(Connection& conn, const PinyinColumn& c) {
  return db::due_condition(conn, marked(c));
}

// Keys for the names in the column of the rows that have none filed yet, in one statement per
// batch.
void file_keys_of(Connection& conn, const std::vector<Row>& rows, const std::string& column) {
  std::set<std::string> distinct;
  for (const auto& row : rows) distinct.insert(row.text(column));
  distinct.erase("");
  if (distinct.empty()) return;
  std::vector<std::string> names(distinct.begin(), distinct.end());
  std::set<std::string> filed;
  Params lookup(names.begin(), names.end());
  for (const auto& row : conn.query("SELECT DISTINCT name FROM name_pinyin WHERE name IN (" +
                                        placeholders(names.size()) + ")",
                                    lookup)) {
    filed.insert(row.text("name"));
  }
  Params values;
  size_t pairs = 0;
  auto flush = [&] {
    if (pairs == 0) return;
    std::string sql = "INSERT IGNORE INTO name_pinyin (name, pinyin) VALUES (%s, %s)";
    for (size_t i = 1; i < pairs; ++i) sql += ", (%s, %s)";
    conn.execute(sql, values);
    values.clear();
    pairs = 0;
  };
  for (const auto& name : names) {
    if (filed.count(name)) continue;
    for (auto& key : pinyin_keys(name)) {
      values.emplace_back(name);
      values.emplace_back(std::move(key));
      if (++pairs == kBatch) flush();
    }
  }
  flush();
}

// One round of a column's due rows; the number filed.
size_t file_batch(Connection& conn, const PinyinColumn& c) {
  auto rows = conn.query(std::string("SELECT id, ") + c.column + " FROM " + c.table + " WHERE " +
                         due_condition(conn, c) + " LIMIT " + std::to_string(kBatch));
  if (rows.empty()) return 0;
  file_keys_of(conn, rows, c.column);
  Params ids;
  for (const auto& row : rows) ids.push_back(row["id"]);
  mark_filed(conn, marked(c), ids);
  return rows.size();
}

}  // namespace

ResidentUpkeep pinyin_upkeep(Connection& conn, const PinyinColumn& c) {
  std::string column = c.column;
  return {due_condition(conn, c), marker(c) + " = " + column, column,
          [column](Connection& conn, const std::vector<Row>& rows) {
            file_keys_of(conn, rows, column);
          }};
}

const std::vector<PinyinColumn>& pinyin_columns() {
  static const std::vector<PinyinColumn> list = {
      {"residents", "name"},
      {"households", "head_name"},
      {"veterans", "name"},
      {"party_members", "name"},
      {"dibao_households", "head_name"},
      {"tekun_households", "head_name"},
      {"disabled_persons", "name"},
      {"party_excellent_awards", "name"},
      {"committee_members", "name"},
      {"village_groups", "leader_name"},
      {"party_branches", "secretary_name"},
      {"visit_records", "staff_name"},
      {"disputes", "handler_name"},
  };
  return list;
}

bool is_pinyin_table(std::string_view table) {
  return table == "name_pinyin";
}

bool is_pinyin_column(std::string_view column) {
  return is_marker_column(column, "pinyin");
}

void file_due_pinyin(Connection& conn, std::set<std::string> written) {
  bool any = written.count("*") > 0;
  std::vector<const PinyinColumn*> columns;
  for (const auto& c : pinyin_columns()) {
    // A resident's name is kept with the rest of its row (db/resident_upkeep.h).
    if (std::string_view(c.table) == "residents") continue;
    if (any || written.count(c.table)) columns.push_back(&c);
  }
  if (columns.empty() || !known_to_have_had_step(conn, add_name_pinyin)) return;
  for (const auto* c : columns) {
    if (file_batch(conn, *c) < kBatch) continue;
    // A whole batch due: a large fill (a restore, a county's import).
    with_fill_cache(conn, kFillCacheMib, [&] {
      while (file_batch(conn, *c) == kBatch) {
      }
    });
  }
}

int64_t file_all_due_pinyin(Connection& conn, bool commit_each_batch) {
  int64_t filed = 0;
  for (const auto& c : pinyin_columns()) {
    for (size_t n = kBatch; n == kBatch;) {
      n = file_batch(conn, c);
      filed += static_cast<int64_t>(n);
      if (commit_each_batch) conn.commit();
    }
  }
  return filed;
}

void add_name_pinyin(Connection& conn) {
  if (conn.is_sqlite()) {
    conn.execute(
        "CREATE TABLE IF NOT EXISTS name_pinyin (name TEXT NOT NULL, pinyin TEXT NOT NULL, "
        "PRIMARY KEY (name, pinyin)) WITHOUT ROWID");
    conn.execute("CREATE INDEX IF NOT EXISTS name_pinyin_idx_pinyin ON name_pinyin (pinyin, name)");
  } else {
    conn.execute(
        "CREATE TABLE IF NOT EXISTS name_pinyin (name VARCHAR(64) NOT NULL, pinyin VARCHAR(100) "
        "CHARACTER SET ascii COLLATE ascii_bin NOT NULL, PRIMARY KEY (name, pinyin), KEY "
        "idx_pinyin (pinyin, name)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4");
  }
  std::vector<MarkedColumn> markers;
  for (const auto& c : pinyin_columns()) markers.push_back(marked(c));
  add_markers(conn, markers, "VARCHAR(64) NULL DEFAULT NULL");
  // On MySQL a commit per batch keeps the other offices of the server going; SQLite has no one
  // else at start, and would write the key table's pages again with every commit.
  with_fill_cache(conn, kFillCacheMib, [&] { file_all_due_pinyin(conn, !conn.is_sqlite()); });
}

std::string pinyin_match(const std::string& column) {
  return column + " IN (SELECT name FROM name_pinyin WHERE pinyin >= %s AND pinyin < %s)";
}

std::vector<std::string> pinyin_match_args(const std::string& query) {
  // Keys are lower-case letters, and '{' follows 'z': every key that begins with the query
  // lies in the range.
  return {query, query + "{"};
}

}  // namespace orvel::db
