/*
 * Keeps household_counts, households per listed class (1 while deleted_at is NULL, else 0),
 * through the per-row marker count_listed_of naming the class a household is counted under. A
 * household is due when its marker differs from its class. mark_due sets due markers a round at a
 * time and yields per-class moves. keep_household_counts applies those moves, or recounts after
 * deletions or "*". counted_households trusts the table only while nothing is due.
 */
#include "db/household_counts.h"

#include <map>

#include "db/count_rows.h"
#include "db/schema_steps.h"
#include "db/sql_text.h"

namespace orvel::db {

namespace {

// Households marked per round: a county's register is never held whole.
constexpr size_t kBatch = 1000;

const std::string kListed = "(CASE WHEN deleted_at IS NULL THEN 1 ELSE 0 END)";
const CountTable kCounts{"household_counts", {"listed"}, "listed"};

std::string due_condition(Connection& conn) {
  // IS NOT treats NULL as a value, so a never-marked household counts as due. On MySQL the virtual
  // count_due uses <=> for the same reason.
  return conn.is_sqlite() ? "count_listed_of IS NOT " + kListed : "count_due = 1";
}

// The due households' markers set to their class, a round at a time; the moves of the count.
// MySQL locks the rows, so that what is counted is what the markers then say.
std::map<Params, int64_t> mark_due(Connection& conn, bool commit_each_batch) {
  std::map<Params, int64_t> moves;
  bool sqlite = conn.is_sqlite();
  // Rounds go on while a full batch returns: 2500 due households give rounds of 1000, 1000 and
  // 500, and the short round ends the loop. The update makes marked rows stop being due.
  for (size_t n = kBatch; n == kBatch;) {
    auto rows = conn.query("SELECT id, count_listed_of, " + kListed +
                           " AS listed_now FROM households WHERE " + due_condition(conn) +
                           " LIMIT " + std::to_string(kBatch) + (sqlite ? "" : " FOR UPDATE"));
    n = rows.size();
    if (rows.empty()) break;
    Params ids;
    for (const auto& row : rows) {
      // A NULL marker was never counted, so it only adds. A household whose class went from 1 to 0
      // gives {1}: -1 and {0}: +1.
      if (!is_null(row["count_listed_of"])) --moves[{row["count_listed_of"]}];
      ++moves[{row["listed_now"]}];
      ids.push_back(row["id"]);
    }
    conn.execute("UPDATE households SET count_listed_of = " + kListed +
                     (sqlite ? "" : ", updated_at = updated_at") + " WHERE id IN (" +
                     placeholders(ids.size()) + ")",
                 ids);
    if (commit_each_batch) conn.commit();
  }
  return moves;
}

void count_from_markers(Connection& conn) {
  // A full recount: each household is counted under its marker, which mark_due has just brought up
  // to date.
  conn.execute("DELETE FROM household_counts");
  conn.execute(
      "INSERT INTO household_counts (listed, n) SELECT count_listed_of, COUNT(*) FROM households "
      "GROUP BY count_listed_of");
}

}  // namespace

bool is_household_count_table(std::string_view table) {
  return table == kCounts.name;
}

bool is_household_count_column(std::string_view column) {
  return column == "count_listed_of" || column == "count_due";
}

void keep_household_counts(Connection& conn, const WriteTracker& writes) {
  const auto& written = writes.written();
  if (!written.count("*") && !written.count("households")) return;
  // Before that step has run, neither the table nor the markers exist.
  if (!known_to_have_had_step(conn, add_household_counts)) return;
  auto moves = mark_due(conn, false);
  // Deleted households never come up as due, so their old class would stay counted. Recounting
  // from the remaining markers drops them.
  if (written.count("*") || writes.deleted_from().count("households")) {
    count_from_markers(conn);
  } else {
    add_counts(conn, kCounts, moves);
  }
}

std::optional<int64_t> counted_households(Connection& conn) {
  if (!known_to_have_had_step(conn, add_household_counts)) return std::nullopt;
  // Any due household means the table lags, so nothing is given rather than a stale number.
  if (conn.query_one("SELECT id FROM households WHERE " + due_condition(conn) + " LIMIT 1")) {
    return std::nullopt;
  }
  // Only listed households are summed; COALESCE gives 0 for an empty table.
  return to_int(conn.scalar("SELECT COALESCE(SUM(n), 0) FROM household_counts WHERE listed = 1"))
      .value_or(0);
}

void add_household_counts(Connection& conn) {
  bool sqlite = conn.is_sqlite();
  // IF NOT EXISTS lets the step run again on a database that already has the table.
  conn.execute(sqlite ? "CREATE TABLE IF NOT EXISTS household_counts (listed INTEGER NOT NULL "
                        "PRIMARY KEY, n INTEGER NOT NULL DEFAULT 0)"
                      : "CREATE TABLE IF NOT EXISTS household_counts (listed TINYINT NOT NULL "
                        "PRIMARY KEY, n BIGINT NOT NULL DEFAULT 0) ENGINE=InnoDB");
  std::vector<NewColumn> columns = {
      {"households", "count_listed_of", sqlite ? "INTEGER NULL" : "TINYINT NULL"}};
  if (!sqlite) {
    columns.push_back({"households", "count_due",
                       "TINYINT AS (NOT (count_listed_of <=> " + kListed + ")) VIRTUAL"});
  }
  add_columns(conn, columns);
  add_index(conn, "households", "idx_count_due", sqlite ? "id" : "count_due", due_condition(conn));
  // On MySQL a commit per batch keeps the other offices of the server going.
  mark_due(conn, !sqlite);
  // mark_due's moves are discarded because every marker is now set and the table is filled from
  // them.
  count_from_markers(conn);
}

}  // namespace orvel::db
