#include "db/resident_counts.h"

#include <map>
#include <utility>

#include "db/schema_steps.h"
#include "db/sql_text.h"

namespace orvel::db {

namespace {

constexpr size_t kBatch = 1000;

// The class of a resident, as the list's life filter sees it: empty and null count as alive.
const std::string kLifeClass =
    "(CASE WHEN deleted_at IS NOT NULL THEN 0 WHEN life_status IS NULL OR life_status = '' OR "
    "life_status = '在世' THEN 1 WHEN life_status = '去世' THEN 2 ELSE 3 END)";

// Every due row's markers set to what it is counted under now.
std::string mark_counted(Connection& conn, size_t ids) {
  std::string sql = "UPDATE residents SET count_life_of = ";
  sql += kLifeClass;
  sql += ", count_gender_of = gender";
  if (!conn.is_sqlite()) sql += ", updated_at = updated_at";
  sql += " WHERE id IN (" + placeholders(ids) + ")";
  return sql;
}

std::string due_condition(Connection& conn) {
  if (conn.is_sqlite()) return "count_life_of IS NOT " + kLifeClass + " OR count_gender_of IS NOT gender";
  return "count_due = 1";
}

// Every resident counted again, the counts made from the start.
void count_all(Connection& conn, bool commit_each_batch) {
  for (;;) {
    auto rows = conn.query("SELECT id FROM residents WHERE " + due_condition(conn) + " LIMIT " +
                           std::to_string(kBatch));
    if (rows.empty()) break;
    Params ids;
    for (const auto& row : rows) ids.push_back(row["id"]);
    conn.execute(mark_counted(conn, ids.size()), ids);
    if (commit_each_batch) conn.commit();
  }
  conn.execute("DELETE FROM resident_counts");
  conn.execute(
      "INSERT INTO resident_counts (life_class, gender, n) SELECT count_life_of, count_gender_of, "
      "COUNT(*) FROM residents GROUP BY count_life_of, count_gender_of");
}

// The due residents' counts moved from the class they were counted under to their own.
void count_due(Connection& conn) {
  // MySQL locks the due rows, so that what is counted is what the markers then say.
  std::string lock = conn.is_sqlite() ? "" : " FOR UPDATE";
  std::map<std::pair<int64_t, std::string>, int64_t> moves;
  for (size_t n = kBatch; n == kBatch;) {
    std::string select = "SELECT id, count_life_of, count_gender_of, ";
    select += kLifeClass;
    select += " AS life, gender FROM residents WHERE " + due_condition(conn) + " LIMIT " +
              std::to_string(kBatch) + lock;
    auto rows = conn.query(select);
    n = rows.size();
    if (rows.empty()) break;
    Params ids;
    for (const auto& row : rows) {
      ids.push_back(row["id"]);
      if (!is_null(row["count_life_of"])) {
        --moves[{row.integer("count_life_of"), row.text("count_gender_of")}];
      }
      ++moves[{row.integer("life"), row.text("gender")}];
    }
    conn.execute(mark_counted(conn, ids.size()), ids);
  }
  // In key order, so that two writers take the rows' locks alike.
  for (const auto& [key, by] : moves) {
    if (by == 0) continue;
    conn.execute(std::string("INSERT INTO resident_counts (life_class, gender, n) VALUES (%s, %s, "
                             "%s) ") +
                     (conn.is_sqlite() ? "ON CONFLICT (life_class, gender) DO UPDATE SET n = n + "
                                         "excluded.n"
                                       : "ON DUPLICATE KEY UPDATE n = n + VALUES(n)"),
                 {key.first, key.second, by});
  }
}

}  // namespace

bool is_count_table(std::string_view table) {
  return table == "resident_counts";
}

bool is_count_column(std::string_view column) {
  return column == "count_life_of" || column == "count_gender_of" || column == "count_due";
}

void count_due_residents(Connection& conn, const WriteTracker& writes) {
  const auto& written = writes.written();
  bool all = written.count("*") > 0 || writes.deleted_from().count("residents") > 0;
  if (!all && !written.count("residents")) return;
  if (!known_to_have_had_step(conn, add_resident_counts)) return;
  if (all) {
    count_all(conn, false);
  } else {
    count_due(conn);
  }
}

std::optional<int64_t> counted_residents(Connection& conn, std::optional<LifeClass> life,
                                         const std::optional<std::string>& gender) {
  if (!known_to_have_had_step(conn, add_resident_counts)) return std::nullopt;
  if (conn.query_one("SELECT id FROM residents WHERE " + due_condition(conn) + " LIMIT 1")) {
    return std::nullopt;
  }
  std::string sql = "SELECT COALESCE(SUM(n), 0) FROM resident_counts WHERE ";
  Params args;
  if (life) {
    sql += "life_class = %s";
    args.push_back(static_cast<int64_t>(*life));
  } else {
    sql += "life_class IN (1, 2, 3)";
  }
  if (gender) {
    sql += " AND gender = %s";
    args.push_back(*gender);
  }
  return to_int(conn.scalar(sql, args)).value_or(0);
}

void add_resident_counts(Connection& conn) {
  bool sqlite = conn.is_sqlite();
  if (sqlite) {
    conn.execute(
        "CREATE TABLE IF NOT EXISTS resident_counts (life_class INTEGER NOT NULL, gender TEXT NOT "
        "NULL, n INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (life_class, gender))");
  } else {
    conn.execute(
        "CREATE TABLE IF NOT EXISTS resident_counts (life_class TINYINT NOT NULL, gender "
        "VARCHAR(8) NOT NULL, n BIGINT NOT NULL DEFAULT 0, PRIMARY KEY (life_class, gender)) "
        "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4");
  }
  add_column(conn, "residents", "count_life_of", sqlite ? "INTEGER NULL" : "TINYINT NULL");
  add_column(conn, "residents", "count_gender_of", sqlite ? "TEXT NULL" : "VARCHAR(8) NULL");
  if (!sqlite) {
    add_column(conn, "residents", "count_due",
               "TINYINT AS (NOT (count_life_of <=> " + kLifeClass +
                   " AND count_gender_of <=> gender)) VIRTUAL");
  }
  add_index(conn, "residents", "idx_count_due", sqlite ? "id" : "count_due", due_condition(conn));
  count_all(conn, !sqlite);
}

}  // namespace orvel::db
