#include "db/resident_order.h"

#include <vector>

#include "db/schema_steps.h"
#include "db/sql_text.h"

namespace orvel::db {

namespace {

// Rows brought up to date per round: a county's register is never held whole.
constexpr size_t kBatch = 1000;

}  // namespace

// A month-day below zero (a broken number) counts as 0, which no day of the year is below, so
// an age band becomes a range of this number in either way of counting age.
std::string birth_key_expression() {
  const std::string has_birth = "COALESCE(birth_date, '') <> ''";
  const std::string year =
      "(CASE WHEN " + has_birth +
      " THEN CAST(SUBSTR(birth_date, 1, 4) AS SIGNED)"
      " WHEN CHAR_LENGTH(id_card) = 18 THEN CAST(SUBSTR(id_card, 7, 4) AS SIGNED)"
      " WHEN CHAR_LENGTH(id_card) = 15 THEN 1900 + CAST(SUBSTR(id_card, 7, 2) AS SIGNED) END)";
  const std::string month_day =
      "(CASE WHEN " + has_birth +
      " THEN CAST(SUBSTR(birth_date, 6, 2) AS SIGNED) * 100 + CAST(SUBSTR(birth_date, 9, 2) AS "
      "SIGNED)"
      " WHEN CHAR_LENGTH(id_card) = 18 THEN CAST(SUBSTR(id_card, 11, 4) AS SIGNED)"
      " WHEN CHAR_LENGTH(id_card) = 15 THEN CAST(SUBSTR(id_card, 9, 4) AS SIGNED) END)";
  return "(" + year + " * 10000 + CASE WHEN " + month_day + " < 0 THEN 0 ELSE " + month_day +
         " END)";
}

namespace {

struct Added {
  const char* table;
  const char* column;
  const char* mysql;
  const char* sqlite;
};

// The head flag is the list's own rule: the resident whose relation is "户主" comes first.
const Added kAdded[] = {
    {"residents", "order_group_missing", "TINYINT NOT NULL DEFAULT 1", "INTEGER NOT NULL DEFAULT 1"},
    {"residents", "order_group_sort", "INT NOT NULL DEFAULT 999999",
     "INTEGER NOT NULL DEFAULT 999999"},
    {"residents", "order_group_number", "BIGINT UNSIGNED NULL", "INTEGER NULL"},
    {"residents", "order_group_name", "VARCHAR(64) NULL", "TEXT NULL"},
    {"residents", "order_household_no", "VARCHAR(64) NOT NULL DEFAULT ''",
     "TEXT NOT NULL DEFAULT ''"},
    {"residents", "order_head",
     "TINYINT AS (CASE WHEN relation = '户主' THEN 0 ELSE 1 END) VIRTUAL",
     "INTEGER GENERATED ALWAYS AS (CASE WHEN relation = '户主' THEN 0 ELSE 1 END) VIRTUAL"},
    {"residents", "order_household_of", "INT UNSIGNED NULL", "INTEGER NULL"},
    {"residents", "order_birth_key", "BIGINT NULL", "INTEGER NULL"},
    {"residents", "order_birth_of", "DATE NULL", "TEXT NULL"},
    {"residents", "order_card_of", "VARCHAR(32) NULL", "TEXT NULL"},
    {"households", "order_no_of", "VARCHAR(64) NULL", "TEXT NULL"},
    {"households", "order_group_of", "INT UNSIGNED NULL", "INTEGER NULL"},
    {"village_groups", "order_name_of", "VARCHAR(64) NULL", "TEXT NULL"},
    {"village_groups", "order_sort_of", "INT NULL", "INTEGER NULL"},
    // MySQL finds due rows through an indexed generated flag, SQLite through a partial index.
    {"residents", "order_due",
     "TINYINT AS (NOT (household_id <=> order_household_of AND birth_date <=> order_birth_of AND "
     "BINARY id_card <=> BINARY order_card_of)) VIRTUAL",
     nullptr},
    {"households", "order_due",
     "TINYINT AS (NOT (household_no <=> order_no_of AND group_id <=> order_group_of)) VIRTUAL",
     nullptr},
};

// The rows whose copies (or whose residents' copies) no longer follow their sources.
std::string due_condition(Connection& conn, const std::string& table) {
  if (table == "village_groups") {
    return conn.is_sqlite() ? "order_name_of IS NOT name OR order_sort_of IS NOT sort_order"
                            : "NOT (order_name_of <=> name AND order_sort_of <=> sort_order)";
  }
  if (!conn.is_sqlite()) return "order_due = 1";
  if (table == "residents") {
    return "order_household_of IS NOT household_id OR order_birth_of IS NOT birth_date OR "
           "order_card_of IS NOT id_card";
  }
  return "order_no_of IS NOT household_no OR order_group_of IS NOT group_id";
}

// The copies of a group's part of the order, of the group whose id the expression gives: a
// resident's and a household's alike. MySQL, which has no row value to assign, reads each part
// by itself.
std::string group_copies(Connection& conn, const std::string& group_id) {
  if (conn.is_sqlite()) {
    return "(order_group_missing, order_group_sort, order_group_number, order_group_name) = "
           "(SELECT g.id IS NULL, COALESCE(g.sort_order, 999999), CAST(g.name AS INTEGER), "
           "g.name FROM (SELECT 1) AS one LEFT JOIN village_groups g ON g.id = " +
           group_id + ")";
  }
  auto of_group = [&](const std::string& value) {
    return "(SELECT " + value + " FROM village_groups g WHERE g.id = " + group_id + ")";
  };
  return "order_group_missing = " + of_group("g.id") + " IS NULL, order_group_sort = COALESCE(" +
         of_group("g.sort_order") + ", 999999), order_group_number = " +
         of_group("CAST(g.name AS UNSIGNED)") + ", order_group_name = " + of_group("g.name");
}

// A resident's copies: its household's group, its household's number, its birth. Statements
// of the residents alone, so that the write counts for residents alone.
std::string copies(Connection& conn) {
  return group_copies(conn,
                      "(SELECT h.group_id FROM households h WHERE h.id = residents.household_id)") +
         ", order_household_no = COALESCE((SELECT h.household_no FROM households h WHERE h.id = "
         "residents.household_id), ''), order_household_of = household_id, order_birth_key = " +
         birth_key_expression() + ", order_birth_of = birth_date, order_card_of = id_card";
}

// MySQL in strict mode would refuse the number at the start of a group's name where the name
// has none: IGNORE lets it be 0, as the same cast gives in a query. Copies are no clerk's
// change: updated_at stays.
std::string update_copies(Connection& conn, const std::string& table, const std::string& copies) {
  if (conn.is_sqlite()) return "UPDATE " + table + " SET " + copies;
  return "UPDATE IGNORE " + table + " SET " + copies + ", updated_at = updated_at";
}

// Brings the copies of the residents chosen by the condition up to date.
void copy_into_residents(Connection& conn, const std::string& where, const Params& args) {
  conn.execute(update_copies(conn, "residents", copies(conn)) + " WHERE " + where, args);
}

// A household's copies of its group's part of the order (the household list's order), once the
// database has had their schema step.
void copy_into_households(Connection& conn, const std::string& where, const Params& args) {
  if (!known_to_have_had_step(conn, add_household_order)) return;
  conn.execute(
      update_copies(conn, "households", group_copies(conn, "households.group_id")) + " WHERE " +
          where,
      args);
}

// The residents of a household or group not due by their own rows: those that are (a household
// imported with its residents) get all their copies in their own round, which follows, and are
// not written twice.
std::string settled(Connection& conn) {
  return " AND NOT (" + due_condition(conn, "residents") + ")";
}

// One round of a table's due rows; the number brought up to date.
size_t refresh_batch(Connection& conn, const std::string& table) {
  auto rows = conn.query("SELECT id FROM " + table + " WHERE " + due_condition(conn, table) +
                         " LIMIT " + std::to_string(kBatch));
  if (rows.empty()) return 0;
  Params ids;
  for (const auto& row : rows) ids.push_back(row["id"]);
  std::string in = "IN (" + placeholders(ids.size()) + ")";
  if (table == "residents") {
    copy_into_residents(conn, "id " + in, ids);
  } else if (table == "households") {
    copy_into_residents(conn, "household_id " + in + settled(conn), ids);
    copy_into_households(conn, "id " + in, ids);
    // Markers are no clerk's change either.
    std::string stamp = conn.is_sqlite() ? "" : ", updated_at = updated_at";
    conn.execute("UPDATE households SET order_no_of = household_no, order_group_of = group_id" +
                     stamp + " WHERE id " + in,
                 ids);
  } else {
    copy_into_residents(
        conn, "household_id IN (SELECT id FROM households WHERE group_id " + in + ")" + settled(conn),
        ids);
    copy_into_households(conn, "group_id " + in, ids);
    conn.execute(
        "UPDATE village_groups SET order_name_of = name, order_sort_of = sort_order WHERE id " +
            in,
        ids);
  }
  return rows.size();
}

void refresh_all_due(Connection& conn, const std::string& table, bool commit_each_batch) {
  while (refresh_batch(conn, table) == kBatch) {
    if (commit_each_batch) conn.commit();
  }
}

// The residents of households whose group is gone still carry that group's copies: a group
// deleted leaves no row to be due.
void forget_deleted_groups(Connection& conn) {
  Params ids;
  for (const auto& row : conn.query(
           "SELECT h.id FROM households h LEFT JOIN village_groups g ON g.id = h.group_id WHERE "
           "h.group_id IS NOT NULL AND g.id IS NULL")) {
    ids.push_back(row["id"]);
  }
  if (ids.empty()) return;
  std::string in = "IN (" + placeholders(ids.size()) + ")";
  copy_into_residents(conn, "household_id " + in + " AND order_group_missing = 0" + settled(conn),
                      ids);
  copy_into_households(conn, "id " + in + " AND order_group_missing = 0", ids);
}

}  // namespace

const char kHouseholdListOrder[] =
    "h.order_group_missing, h.order_group_sort, h.order_group_number, h.order_group_name, "
    "h.order_no, h.id";

const char kResidentListOrder[] =
    "r.order_group_missing, r.order_group_sort, r.order_group_number, r.order_group_name, "
    "r.order_household_no, r.household_id, r.order_head, r.id";

bool is_order_column(std::string_view column) {
  for (const auto& added : kAdded) {
    if (column == added.column) return true;
  }
  return column == "order_no";
}

void refresh_due_order(Connection& conn, const std::set<std::string>& written) {
  bool any = written.count("*") > 0;
  bool groups = any || written.count("village_groups");
  bool households = any || written.count("households");
  if (!(groups || households)) return;
  if (!known_to_have_had_step(conn, add_resident_order)) return;
  // Groups first: a household or resident brought up to date afterwards reads their new order.
  if (groups) {
    refresh_all_due(conn, "village_groups", false);
    forget_deleted_groups(conn);
  }
  if (households) refresh_all_due(conn, "households", false);
}

ResidentUpkeep resident_order_upkeep(Connection& conn) {
  return {due_condition(conn, "residents"), copies(conn)};
}

std::string resident_update(Connection& conn, const std::string& assignments) {
  return update_copies(conn, "residents", assignments);
}

void add_resident_order(Connection& conn) {
  bool sqlite = conn.is_sqlite();
  std::vector<NewColumn> added_columns;
  for (const auto& added : kAdded) {
    const char* definition = sqlite ? added.sqlite : added.mysql;
    if (definition) added_columns.push_back({added.table, added.column, definition});
  }
  add_columns(conn, added_columns);
  for (const char* table : {"residents", "households"}) {
    add_index(conn, table, "idx_order_due", sqlite ? "id" : "order_due", due_condition(conn, table));
  }
  // On MySQL a commit per batch keeps the other offices of the server going.
  for (const char* table : {"village_groups", "households", "residents"}) {
    refresh_all_due(conn, table, !sqlite);
  }
  // The page walks this index in the list's order; the living condition reads its last column,
  // so a deep page never leaves the index. SQLite keeps only the rows outside the recycle bin.
  std::string columns =
      "order_group_missing, order_group_sort, order_group_number, order_group_name, "
      "order_household_no, household_id, order_head, id, life_status";
  add_index(conn, "residents", "idx_list_order", sqlite ? columns : "deleted_at, " + columns,
            "deleted_at IS NULL");
  // An age band is a range of the birth key: its count and the order of its page never leave
  // this index.
  std::string living = sqlite ? "" : "deleted_at, ";
  add_index(conn, "residents", "idx_list_birth",
            living + "order_birth_key, life_status, order_group_missing, order_group_sort, "
                     "order_group_number, order_group_name, order_household_no, household_id, "
                     "order_head",
            "deleted_at IS NULL");
}

void add_household_order(Connection& conn) {
  bool sqlite = conn.is_sqlite();
  std::vector<NewColumn> copies;
  for (const auto& added : kAdded) {
    if (std::string_view(added.table) == "residents" &&
        std::string_view(added.column).rfind("order_group_", 0) == 0) {
      copies.push_back({"households", added.column, sqlite ? added.sqlite : added.mysql});
    }
  }
  copies.push_back({"households", "order_no",
                    sqlite ? "TEXT GENERATED ALWAYS AS (COALESCE(household_no, '')) VIRTUAL"
                           : "VARCHAR(64) AS (COALESCE(household_no, '')) VIRTUAL"});
  add_columns(conn, copies);
  // On MySQL a commit per thousand households keeps the other offices of the server going.
  int64_t last = to_int(conn.scalar("SELECT COALESCE(MAX(id), 0) FROM households")).value_or(0);
  for (int64_t from = 0; from <= last; from += 1000) {
    conn.execute(update_copies(conn, "households", group_copies(conn, "households.group_id")) +
                     " WHERE id > %s AND id <= %s",
                 {from, from + 1000});
    if (!sqlite) conn.commit();
  }
  std::string columns =
      "order_group_missing, order_group_sort, order_group_number, order_group_name, order_no, id";
  add_index(conn, "households", "idx_list_order", sqlite ? columns : "deleted_at, " + columns,
            "deleted_at IS NULL");
}

void add_life_order_index(Connection& conn) {
  // The residents of one life status in the list's order: a page of the deceased, who may all
  // stand at the end of the list, walks twenty entries instead of the whole list's index.
  bool sqlite = conn.is_sqlite();
  add_index(conn, "residents", "idx_list_life_order",
            std::string(sqlite ? "" : "deleted_at, ") +
                "life_status, order_group_missing, order_group_sort, order_group_number, "
                "order_group_name, order_household_no, household_id, order_head",
            "deleted_at IS NULL");
  drop_index(conn, "residents", "idx_list_life");
}

}  // namespace orvel::db
