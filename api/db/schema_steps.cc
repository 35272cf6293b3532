#include "db/schema_steps.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <vector>

#include "base/freed_memory.h"
#include "db/household_counts.h"
#include "db/known_facts.h"
#include "db/name_pinyin.h"
#include "db/resident_counts.h"
#include "db/resident_order.h"
#include "db/search_grams.h"
#include "db/settings.h"

namespace orvel::db {

namespace {

constexpr const char kVersionKey[] = "schema_version";

struct Column {
  const char* table;
  const char* name;
  const char* mysql;  // the definition after the name
  const char* sqlite;
};

// A plain index, named as the base schema names it: the key's name in MySQL, the table and the
// key's name joined by "_" in SQLite (db/schema_convert.h), so a database made from a newer
// base schema already has it.
struct Index {
  const char* table;
  const char* name;
  const char* columns;  // "a, b"
};

struct Step {
  const char* what;
  std::vector<Column> columns;
  // Statements after the columns, each in both forms.
  std::vector<std::pair<const char*, const char*>> statements;
  // A change of data, run after the statements.
  void (*migrate)(Connection&) = nullptr;
  // Indexes made after the columns when missing.
  std::vector<Index> indexes = {};
};

// Administrators are reimbursement clerks unless an administrator said otherwise: the marker
// row says the flags were set once, so that a flag taken away later stays away.
void flag_admins_as_clerks(Connection& conn) {
  if (get_setting(conn, "reimburse_clerk_flag_v1")) return;
  conn.execute(
      "UPDATE users SET is_reimburse_clerk=1 WHERE role='admin' AND "
      "(is_reimburse_clerk IS NULL OR is_reimburse_clerk=0)");
  set_setting(conn, "reimburse_clerk_flag_v1", "1");
}

// Branches for the branch texts members carry that no branch has yet, the members linked to
// them, and, where the names already are unique, the unique index the routes rely on in
// SQLite too (MySQL's table has had it from the start). A database whose names repeat keeps
// working: the routes refuse new duplicates on their own.
void file_party_branches(Connection& conn) {
  conn.execute(
      "INSERT INTO party_branches (name) SELECT DISTINCT TRIM(m.party_branch) FROM party_members m "
      "WHERE TRIM(COALESCE(m.party_branch, '')) <> '' AND NOT EXISTS (SELECT 1 FROM party_branches "
      "b WHERE b.name = TRIM(m.party_branch))");
  conn.execute(
      "UPDATE party_members SET party_branch_id = (SELECT MIN(b.id) FROM party_branches b WHERE "
      "b.name = TRIM(party_members.party_branch)) WHERE (party_branch_id IS NULL OR "
      "party_branch_id = 0) AND TRIM(COALESCE(party_branch, '')) <> ''");
  if (!conn.is_sqlite()) return;
  bool repeated = conn.query_one(
                          "SELECT name FROM party_branches GROUP BY name HAVING COUNT(*) > 1 "
                          "LIMIT 1")
                      .has_value();
  if (!repeated) {
    conn.execute(
        "CREATE UNIQUE INDEX IF NOT EXISTS party_branches_uk_name ON party_branches (name)");
  }
}

const std::vector<Step>& steps() {
  static const std::vector<Step> list = {
      {"房屋地图位置",
       {{"houses", "lat", "DECIMAL(10,7) NULL AFTER remark", "REAL"},
        {"houses", "lng", "DECIMAL(10,7) NULL AFTER lat", "REAL"}},
       {}},
      {"户主耕地面积",
       {{"households", "land_area", "DECIMAL(16,6) NOT NULL DEFAULT 0 AFTER head_name",
         "REAL NOT NULL DEFAULT 0"}},
       {}},
      {"账号的干部绑定、报销经办人与二级密码",
       {{"users", "committee_member_id", "INT UNSIGNED NULL DEFAULT NULL",
         "INTEGER NULL DEFAULT NULL"},
        {"users", "is_reimburse_clerk", "TINYINT(1) NOT NULL DEFAULT 0",
         "INTEGER NOT NULL DEFAULT 0"},
        {"users", "portal_pin_hash", "VARCHAR(255) NOT NULL DEFAULT ''",
         "TEXT NOT NULL DEFAULT ''"}},
       {}},
      {"管理员默认为报销经办人", {}, {}, flag_admins_as_clerks},
      {"退役军人的服役状态",
       {{"veterans", "service_status", "VARCHAR(20) NOT NULL DEFAULT '退役军人' AFTER gender",
         "TEXT NOT NULL DEFAULT '退役军人'"}},
       {}},
      {"党员的发展阶段与所属支部",
       {{"party_members", "party_branch_id", "INT NULL", "INTEGER"},
        {"party_members", "apply_date", "DATE NULL", "TEXT"},
        {"party_members", "activist_date", "DATE NULL", "TEXT"},
        {"party_members", "probation_date", "DATE NULL", "TEXT"},
        {"party_members", "confirmation_date", "DATE NULL", "TEXT"},
        {"party_members", "introducer", "VARCHAR(100) NOT NULL DEFAULT ''",
         "TEXT NOT NULL DEFAULT ''"}},
       {}},
      {"党支部",
       {},
       {{"CREATE TABLE IF NOT EXISTS party_branches (id INT UNSIGNED NOT NULL AUTO_INCREMENT "
         "PRIMARY KEY, name VARCHAR(100) NOT NULL DEFAULT '', UNIQUE KEY uk_name (name)) "
         "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4",
         "CREATE TABLE IF NOT EXISTS party_branches (id INTEGER PRIMARY KEY AUTOINCREMENT, "
         "name VARCHAR(100) NOT NULL DEFAULT '')"}},
       nullptr},
      // The history listing filtered by action counts on it and pages along it, newest first:
      // the entries of one action lie there in id order.
      {"变更历史按动作查询", {}, {}, nullptr, {{"change_logs", "idx_action", "action"}}},
      // Written by the server in local time on every save, in both modes.
      {"村民小组的建立与修改时间",
       {{"village_groups", "created_at", "DATETIME NULL", "TEXT NULL"},
        {"village_groups", "updated_at", "DATETIME NULL", "TEXT NULL"}},
       {}},
      // The branches' own record and the yearly awards. Times are written by the server in
      // local time on every save, in both modes (SQLite cannot add a column whose default is
      // the clock).
      {"党支部档案与优秀党员评选",
       {{"party_branches", "code", "VARCHAR(30) NOT NULL DEFAULT ''", "TEXT NOT NULL DEFAULT ''"},
        {"party_branches", "secretary_name", "VARCHAR(50) NOT NULL DEFAULT ''",
         "TEXT NOT NULL DEFAULT ''"},
        {"party_branches", "phone", "VARCHAR(30) NOT NULL DEFAULT ''", "TEXT NOT NULL DEFAULT ''"},
        {"party_branches", "address", "VARCHAR(255) NOT NULL DEFAULT ''",
         "TEXT NOT NULL DEFAULT ''"},
        {"party_branches", "remark", "VARCHAR(255) NOT NULL DEFAULT ''",
         "TEXT NOT NULL DEFAULT ''"},
        {"party_branches", "sort_order", "INT NOT NULL DEFAULT 0", "INTEGER NOT NULL DEFAULT 0"},
        {"party_branches", "created_at", "DATETIME NULL", "TEXT NULL"},
        {"party_branches", "updated_at", "DATETIME NULL", "TEXT NULL"}},
       {{"CREATE TABLE IF NOT EXISTS party_excellent_awards (id INT UNSIGNED NOT NULL "
         "AUTO_INCREMENT PRIMARY KEY, party_member_id INT UNSIGNED NULL, resident_id INT "
         "UNSIGNED NULL, name VARCHAR(50) NOT NULL DEFAULT '', id_card VARCHAR(32) NOT NULL "
         "DEFAULT '', party_branch VARCHAR(100) NOT NULL DEFAULT '', award_year INT NOT NULL "
         "DEFAULT 0, award_title VARCHAR(100) NOT NULL DEFAULT '优秀党员', award_level "
         "VARCHAR(50) NOT NULL DEFAULT '', award_date DATE NULL, remark VARCHAR(255) NOT NULL "
         "DEFAULT '', created_at DATETIME NULL, updated_at DATETIME NULL, KEY idx_year "
         "(award_year)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4",
         "CREATE TABLE IF NOT EXISTS party_excellent_awards (id INTEGER PRIMARY KEY "
         "AUTOINCREMENT, party_member_id INTEGER, resident_id INTEGER, name TEXT NOT NULL "
         "DEFAULT '', id_card TEXT NOT NULL DEFAULT '', party_branch TEXT NOT NULL DEFAULT '', "
         "award_year INTEGER NOT NULL DEFAULT 0, award_title TEXT NOT NULL DEFAULT '优秀党员', "
         "award_level TEXT NOT NULL DEFAULT '', award_date TEXT, remark TEXT NOT NULL DEFAULT "
         "'', created_at TEXT, updated_at TEXT)"}},
       file_party_branches},
      // The operation log filtered by action pages along it, newest first.
      {"操作日志按动作查询", {}, {}, nullptr, {{"op_logs", "idx_action", "action"}}},
      {"村委及干部队伍名册",
       {},
       {{"CREATE TABLE IF NOT EXISTS committee_members (id INT UNSIGNED NOT NULL AUTO_INCREMENT "
         "PRIMARY KEY, resident_id INT UNSIGNED DEFAULT NULL, name VARCHAR(50) NOT NULL DEFAULT "
         "'', id_card VARCHAR(32) NOT NULL DEFAULT '', phone VARCHAR(30) NOT NULL DEFAULT '', "
         "gender VARCHAR(10) NOT NULL DEFAULT '未知', role_title VARCHAR(50) NOT NULL DEFAULT "
         "'村委委员', duty_desc VARCHAR(255) NOT NULL DEFAULT '', grid_id INT UNSIGNED DEFAULT "
         "NULL, team_type VARCHAR(20) NOT NULL DEFAULT 'committee', term_start DATE DEFAULT "
         "NULL, term_end DATE DEFAULT NULL, is_current TINYINT(1) NOT NULL DEFAULT 1, address "
         "VARCHAR(255) NOT NULL DEFAULT '', remark VARCHAR(255) NOT NULL DEFAULT '', sort_order "
         "INT NOT NULL DEFAULT 0, created_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP, "
         "updated_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP, "
         "KEY idx_cm_resident (resident_id), KEY idx_cm_role (role_title), KEY idx_cm_team "
         "(team_type), KEY idx_cm_grid (grid_id)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4",
         "CREATE TABLE IF NOT EXISTS committee_members (id INTEGER PRIMARY KEY AUTOINCREMENT, "
         "resident_id INTEGER DEFAULT NULL, name VARCHAR(50) NOT NULL DEFAULT '', id_card "
         "VARCHAR(32) NOT NULL DEFAULT '', phone VARCHAR(30) NOT NULL DEFAULT '', gender "
         "VARCHAR(10) NOT NULL DEFAULT '未知', role_title VARCHAR(50) NOT NULL DEFAULT "
         "'村委委员', duty_desc VARCHAR(255) NOT NULL DEFAULT '', grid_id INTEGER DEFAULT NULL, "
         "team_type VARCHAR(20) NOT NULL DEFAULT 'committee', term_start DATE DEFAULT NULL, "
         "term_end DATE DEFAULT NULL, is_current INTEGER NOT NULL DEFAULT 1, address "
         "VARCHAR(255) NOT NULL DEFAULT '', remark VARCHAR(255) NOT NULL DEFAULT '', sort_order "
         "INT NOT NULL DEFAULT 0, created_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP, "
         "updated_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP)"}},
       nullptr},
      // Older versions made the table first without these and added them while serving.
      {"干部名册的队伍、分工与网格",
       {{"committee_members", "team_type", "VARCHAR(20) NOT NULL DEFAULT 'committee'",
         "VARCHAR(20) NOT NULL DEFAULT 'committee'"},
        {"committee_members", "duty_desc", "VARCHAR(255) NOT NULL DEFAULT ''",
         "VARCHAR(255) NOT NULL DEFAULT ''"},
        {"committee_members", "grid_id", "INT UNSIGNED DEFAULT NULL", "INTEGER DEFAULT NULL"}},
       {}},
      // Kept results read these instead of counting in memory, so that several server processes
      // on one database see each other's writes (db/table_versions.h).
      {"表的变更计数",
       {},
       {{"CREATE TABLE IF NOT EXISTS table_versions (table_name VARCHAR(64) NOT NULL PRIMARY "
         "KEY, version BIGINT UNSIGNED NOT NULL DEFAULT 0) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4",
         "CREATE TABLE IF NOT EXISTS table_versions (table_name TEXT NOT NULL PRIMARY KEY, "
         "version INTEGER NOT NULL DEFAULT 0)"}},
       nullptr},
      // Names found by their pinyin and initials (db/name_pinyin.h); the start of a county's
      // register files its keys here once.
      {"姓名拼音与首字母检索", {}, {}, add_name_pinyin},
      // A page of the resident list walks one index in the list's order (db/resident_order.h).
      {"居民列表排序索引", {}, {}, add_resident_order},
      // Counts by life status and gender, made since with the rest by "居民人数分项计数".
      {"居民人数计数", {}, {}, nullptr},
      // A search of names, numbers and addresses looks up pieces of them (db/search_grams.h).
      {"模糊查询索引", {}, {}, add_search_grams},
      // The deceased, all of them perhaps in the last group, are a page of their own index.
      {"居民列表按在世状况排序索引", {}, {}, add_life_order_index},
      // A page of the household list walks one index in the list's order.
      {"户列表排序索引", {}, {}, add_household_order},
      // The resident list states its total from these, by relation and birth too
      // (db/resident_counts.h).
      {"居民人数分项计数", {}, {}, add_resident_counts},
      // The house list's search reads the pieces of its building and unit too.
      {"房屋楼栋单元模糊查询", {}, {}, add_house_grams},
      // The household list states its total from this (db/household_counts.h).
      {"户数计数", {}, {}, add_household_counts},
  };
  return list;
}

// Runs part of a step; a failure names the step and the statement.
template <typename Work>
void run(Connection& conn, int number, const Step& step, const std::string& sql, Work work) {
  try {
    work();
  } catch (const DatabaseError& e) {
    std::string message = "数据库结构升级失败（第 " + std::to_string(number) + " 步：" + step.what +
                          "）。语句：" + sql + "。原因：" + e.what();
    if (!conn.is_sqlite()) message += "。请确认数据库账号有修改表结构（ALTER）的权限";
    throw SchemaError(message);
  }
}

bool has_mysql_index(Connection& conn, const std::string& table, const std::string& index) {
  return conn
      .query_one(
          "SELECT 1 FROM information_schema.statistics WHERE table_schema = DATABASE() AND "
          "table_name = %s AND index_name = %s",
          {table, index})
      .has_value();
}

void apply(Connection& conn, int number, const Step& step) {
  for (const auto& col : step.columns) {
    std::string definition = conn.is_sqlite() ? col.sqlite : col.mysql;
    std::string add = std::string("ALTER TABLE ") + col.table + " ADD COLUMN " + col.name + " " +
                      definition;
    run(conn, number, step, add, [&] { add_column(conn, col.table, col.name, definition); });
  }
  for (const auto& index : step.indexes) {
    std::string add = std::string("ADD INDEX ") + index.name + " ON " + index.table + " (" +
                      index.columns + ")";
    run(conn, number, step, add, [&] { add_index(conn, index.table, index.name, index.columns); });
  }
  for (const auto& [mysql, sqlite] : step.statements) {
    std::string sql = conn.is_sqlite() ? sqlite : mysql;
    run(conn, number, step, sql, [&] { conn.execute(sql); });
  }
  if (step.migrate) run(conn, number, step, step.what, [&] { step.migrate(conn); });
}

}  // namespace

bool has_column(Connection& conn, const std::string& table, const std::string& column) {
  try {
    conn.query("SELECT " + column + " FROM " + table + " WHERE 1 = 0");
    return true;
  } catch (const DatabaseError&) {
    return false;
  }
}

void add_column(Connection& conn, const std::string& table, const std::string& column,
                const std::string& definition) {
  add_columns(conn, {{table, column, definition}});
}

void add_columns(Connection& conn, const std::vector<NewColumn>& columns) {
  // Each table's clauses, tables in the order they first come.
  std::vector<std::pair<std::string, std::string>> clauses;
  for (const auto& column : columns) {
    if (has_column(conn, column.table, column.name)) continue;
    std::string clause = "ADD COLUMN " + column.name + " " + column.definition;
    // SQLite adds one column a statement.
    if (conn.is_sqlite()) {
      conn.execute("ALTER TABLE " + column.table + " " + clause);
      continue;
    }
    auto table = std::find_if(clauses.begin(), clauses.end(),
                              [&](const auto& entry) { return entry.first == column.table; });
    if (table == clauses.end()) {
      clauses.emplace_back(column.table, clause);
    } else {
      table->second += ", " + clause;
    }
  }
  for (const auto& [table, added] : clauses) conn.execute("ALTER TABLE " + table + " " + added);
}

void add_index(Connection& conn, const std::string& table, const std::string& name,
               const std::string& columns, const std::string& sqlite_where) {
  if (conn.is_sqlite()) {
    conn.execute("CREATE INDEX IF NOT EXISTS " + table + "_" + name + " ON " + table + " (" +
                 columns + ")" + (sqlite_where.empty() ? "" : " WHERE " + sqlite_where));
  } else if (!has_mysql_index(conn, table, name)) {
    conn.execute("ALTER TABLE " + table + " ADD INDEX " + name + " (" + columns + ")");
  }
}

void drop_index(Connection& conn, const std::string& table, const std::string& name) {
  if (conn.is_sqlite()) {
    conn.execute("DROP INDEX IF EXISTS " + table + "_" + name);
  } else if (has_mysql_index(conn, table, name)) {
    conn.execute("ALTER TABLE " + table + " DROP INDEX " + name);
  }
}

std::string index_hint(Connection& conn, const std::string& table, const std::string& name) {
  return conn.is_sqlite() ? " INDEXED BY " + table + "_" + name : " FORCE INDEX (" + name + ")";
}

int latest_schema_version() {
  return static_cast<int>(steps().size());
}

int schema_version(Connection& conn) {
  auto stored = get_setting(conn, kVersionKey);
  if (!stored) return 0;
  return static_cast<int>(to_int(Value(*stored)).value_or(0));
}

bool has_had_step(Connection& conn, void (*migrate)(Connection&)) {
  const auto& list = steps();
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].migrate == migrate) return schema_version(conn) > static_cast<int>(i);
  }
  return false;
}

bool known_to_have_had_step(Connection& conn, void (*migrate)(Connection&)) {
  const auto& list = steps();
  for (const auto& step : list) {
    if (step.migrate != migrate) continue;
    return known_true(conn, std::string("schema step ") + step.what, [&] {
      try {
        return has_had_step(conn, migrate);
      } catch (const DatabaseError&) {
        return false;
      }
    });
  }
  return false;
}

void upgrade_schema(Connection& conn, const std::function<void(const StepDone&)>& done) {
  int version = schema_version(conn);
  const auto& list = steps();
  int last = static_cast<int>(list.size());
  for (int number = version + 1; number <= last; ++number) {
    auto start = std::chrono::steady_clock::now();
    apply(conn, number, list[number - 1]);
    set_setting(conn, kVersionKey, std::to_string(number));
    conn.commit();
    if (done) {
      std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      done({number, last, list[number - 1].what, took.count()});
    }
  }
  refresh_statistics(conn);
  // A step's fill, or that of the restore before, took a large page cache for a while: a
  // county's start held 290 MiB to the end.
  return_freed_memory();
}

void with_fill_cache(Connection& conn, int mib, const std::function<void()>& work) {
  if (!conn.is_sqlite()) {
    work();
    return;
  }
  std::string restore = "PRAGMA cache_size = " + to_text(conn.scalar("PRAGMA cache_size"));
  conn.execute("PRAGMA cache_size = -" + std::to_string(mib * 1024));
  try {
    work();
  } catch (...) {
    conn.execute(restore);
    throw;
  }
  conn.execute(restore);
}

void refresh_statistics(Connection& conn) {
  if (!conn.is_sqlite()) return;  // InnoDB keeps its own
  conn.execute("PRAGMA analysis_limit = 1000");
  conn.execute("ANALYZE");
  conn.commit();
}

}  // namespace orvel::db
