#include "db/name_pinyin.h"

#include "base/pinyin.h"
#include "db/known_facts.h"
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

}  // namespace

void file_pinyin_keys(Connection& conn, const std::vector<std::string>& names) {
  if (names.empty()) return;
  std::set<std::string> filed;
  Params lookup(names.begin(), names.end());
  for (const auto& row : conn.query("SELECT DISTINCT name FROM name_pinyin WHERE name IN (" +
                                        placeholders(names.size()) + ")",
                                    lookup)) {
    filed.insert(row.text("name"));
  }
  Params values;
  size_t rows = 0;
  auto flush = [&] {
    if (rows == 0) return;
    std::string sql = "INSERT IGNORE INTO name_pinyin (name, pinyin) VALUES (%s, %s)";
    for (size_t i = 1; i < rows; ++i) sql += ", (%s, %s)";
    conn.execute(sql, values);
    values.clear();
    rows = 0;
  };
  for (const auto& name : names) {
    if (filed.count(name)) continue;
    for (auto& key : pinyin_keys(name)) {
      values.emplace_back(name);
      values.emplace_back(std::move(key));
      if (++rows == kBatch) flush();
    }
  }
  flush();
}

ResidentUpkeep pinyin_upkeep(Connection& conn, const PinyinColumn& c) {
  std::string column = c.column;
  return {due_condition(conn, c), marker(c) + " = " + column, column,
          [column](Connection& conn, const std::vector<Row>& rows) {
            std::set<std::string> names;
            for (const auto& row : rows) names.insert(row.text(column));
            names.erase("");
            file_pinyin_keys(conn, {names.begin(), names.end()});
          }};
}

namespace {

// One round of a column's due rows; the number filed.
size_t file_batch(Connection& conn, const PinyinColumn& c) {
  auto rows = conn.query(std::string("SELECT id, ") + c.column + " AS name FROM " + c.table +
                         " WHERE " + due_condition(conn, c) + " LIMIT " + std::to_string(kBatch));
  if (rows.empty()) return 0;
  std::set<std::string> names;
  Params ids;
  for (const auto& row : rows) {
    names.insert(row.text("name"));
    ids.push_back(row["id"]);
  }
  names.erase("");
  file_pinyin_keys(conn, {names.begin(), names.end()});
  // MySQL moves an updated_at declared ON UPDATE with every change, and filing keys is no
  // clerk's change (an older table may have no updated_at at all).
  bool keep_stamp =
      !conn.is_sqlite() && known_true(conn, std::string(c.table) + ".updated_at", [&] {
        return has_column(conn, c.table, "updated_at");
      });
  // The name as it stands when marked: a writer that changed it meanwhile files its own.
  conn.execute(std::string("UPDATE ") + c.table + " SET " + marker(c) + " = " + c.column +
                   (keep_stamp ? ", updated_at = updated_at" : "") + " WHERE id IN (" +
                   placeholders(ids.size()) + ")",
               ids);
  return rows.size();
}

}  // namespace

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
  for (const auto& c : pinyin_columns()) add_marker(conn, marked(c), "VARCHAR(64) NULL DEFAULT NULL");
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
