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

std::string markers() {
  return "count_life_of = " + kLifeClass + ", count_gender_of = gender";
}

// Every due row's markers set to what it is counted under now.
std::string mark_counted(Connection& conn, size_t ids) {
  return "UPDATE residents SET " + markers() +
         (conn.is_sqlite() ? "" : ", updated_at = updated_at") + " WHERE id IN (" +
         placeholders(ids) + ")";
}

std::string due_condition(Connection& conn) {
  if (conn.is_sqlite()) return "count_life_of IS NOT " + kLifeClass + " OR count_gender_of IS NOT gender";
  return "count_due = 1";
}

void count_from_markers(Connection& conn) {
  conn.execute("DELETE FROM resident_counts");
  conn.execute(
      "INSERT INTO resident_counts (life_class, gender, n) SELECT count_life_of, count_gender_of, "
      "COUNT(*) FROM residents GROUP BY count_life_of, count_gender_of");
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
  count_from_markers(conn);
}

}  // namespace

bool is_count_table(std::string_view table) {
  return table == "resident_counts";
}

bool is_count_column(std::string_view column) {
  return column == "count_life_of" || column == "count_gender_of" || column == "count_due";
}

ResidentUpkeep resident_count_upkeep(Connection& conn, CountMoves& moves) {
  return {due_condition(conn), markers(),
          "count_life_of, count_gender_of, " + kLifeClass +
              " AS count_life_now, gender AS count_gender_now",
          [&moves](Connection&, const std::vector<Row>& rows) {
            // A row that is not due takes one from its class and gives it back.
            for (const auto& row : rows) {
              if (!is_null(row["count_life_of"])) {
                --moves[{row.integer("count_life_of"), row.text("count_gender_of")}];
              }
              ++moves[{row.integer("count_life_now"), row.text("count_gender_now")}];
            }
          }};
}

void settle_counts(Connection& conn, const WriteTracker& writes, const CountMoves& moves) {
  if (writes.written().count("*") || writes.deleted_from().count("residents")) {
    count_from_markers(conn);
    return;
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
