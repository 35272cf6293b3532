/*
 * Writes the whole database to a JSON backup document and puts such a document back. dump_database
 * holds one transaction open while it walks the tables in dump_order, skips derived tables and
 * columns, and streams each table as a JSON array, paging by id where the table has one; the
 * transaction is rolled back at the end. restore_document first deletes the rows of every table,
 * then hands each row read from the document to a per-table TableInserter, which batches rows with
 * the same column set into multi-row INSERTs, and finally tallies the counts per document table.
 * backup_value and database_value convert values in the two directions: integers are written as
 * doubles and come back as integers when whole.
 */
#include "features/foundation/backup_dump.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <map>
#include <set>

#include "base/clock.h"
#include "db/derived_columns.h"
#include "db/table_versions.h"

namespace orvel {

namespace {

namespace fs = std::filesystem;

// The register's tables, in the order a backup writes them.
constexpr const char* kDumpTables[] = {
    "users",           "houses",           "households",      "residents",
    "veterans",        "party_members",    "party_branches",  "party_excellent_awards",
    "committee_members", "resident_benefits", "resident_links", "dibao_households",
    "tekun_households", "disabled_persons", "visit_records",   "change_logs",
    "attachments",     "op_logs",          "grids",           "grid_buildings",
    "grid_staff",      "disputes",         "app_settings",    "notices",
    "village_groups",  "head_onecards",    "farm_plots",      "farm_plantings",
    "farm_subsidies"};

// Rows inserted with one statement, and read with one.
constexpr size_t kInsertBatch = 200;
// Rows fetched per SELECT when a table is read page by page by id.
constexpr size_t kDumpPage = 5000;

std::string quote_name(const std::string& name) {
  return "`" + name + "`";
}

// A document value as the database takes it: whole numbers as integers (a backup writes 5 as
// 5.0, and an integer column must get 5 back).
db::Value database_value(const Json& v) {
  // Examples: true becomes 1, 5.0 becomes 5, 5.5 stays 5.5, and an array or object is stored as
  // its JSON text. The ±9e15 bound keeps to integers that a double holds exactly, since 2^53 is
  // about 9.007e15.
  if (v.is_null()) return db::Value();
  if (v.is_boolean()) return int64_t{v.get<bool>() ? 1 : 0};
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number_float()) {
    double d = v.get<double>();
    if (d == static_cast<double>(static_cast<int64_t>(d)) && d > -9.0e15 && d < 9.0e15) {
      return static_cast<int64_t>(d);
    }
    return d;
  }
  if (v.is_string()) return v.get<std::string>();
  return v.dump();
}

std::string dumped(const Json& value, int indent) {
  // The replace handler writes invalid UTF-8 as U+FFFD instead of throwing; ensure_ascii is false,
  // so Chinese text is written as is.
  return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

// Indents every line but the first by the given number of spaces.
std::string indented(const std::string& text, size_t spaces) {
  // Example: "{\n  \"a\": 1\n}" with 6 spaces gets 6 more spaces on each line after the first. The
  // first line is left alone because the caller has already written its prefix.
  std::string pad(spaces, ' '), out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    out += c;
    if (c == '\n') out += pad;
  }
  return out;
}

// Rows of one table waiting to be inserted with the same columns.
class TableInserter {
 public:
  // columns_ holds the table's columns as the database lists them; keys of a row that fall outside
  // it are dropped.
  TableInserter(db::Connection& conn, std::string table, std::vector<std::string> columns)
      : conn_(conn), table_(std::move(table)), columns_(columns.begin(), columns.end()) {}

  int64_t inserted() const { return inserted_; }

  // number is the row's 1-based position within its table in the document, and it appears only in
  // error messages.
  void add(const Json& row, int64_t number) {
    if (!row.is_object()) fail(number, "不是一行数据");
    std::vector<std::string> names;
    db::Params values;
    for (const auto& [key, value] : row.items()) {
      if (!columns_.count(key)) continue;
      names.push_back(key);
      values.push_back(database_value(value));
    }
    // A row with none of the table's columns is skipped without error.
    if (names.empty()) return;
    // One statement takes one column list, so a batch is flushed whenever a row brings a different
    // list. Two rows match only when their kept keys come in the same order.
    if (names != pending_names_) flush();
    pending_names_ = std::move(names);
    pending_.push_back(std::move(values));
    // first_pending_ is the document row number of pending_[0], used to name the range when the
    // batch fails.
    first_pending_ = pending_.size() == 1 ? number : first_pending_;
    // Example: 450 rows with the same columns go out as 200 and 200 here, and the last 50 go out
    // when restore_document calls flush.
    if (pending_.size() >= kInsertBatch) flush();
  }

  // Builds one "(%s, %s, %s)" group per row; 3 columns and 200 rows make 200 groups and 600
  // parameters.
  void flush() {
    if (pending_.empty()) return;
    std::string names, row;
    for (const auto& name : pending_names_) {
      names += (names.empty() ? "" : ", ") + quote_name(name);
      row += row.empty() ? "(%s" : ", %s";
    }
    row += ")";
    // One statement of many rows: a round trip per row would make a county's restore crawl on
    // a database server.
    std::string sql = "INSERT INTO " + quote_name(table_) + " (" + names + ") VALUES " + row;
    db::Params values;
    values.reserve(pending_.size() * pending_names_.size());
    for (size_t i = 0; i < pending_.size(); ++i) {
      if (i) sql += ", " + row;
      values.insert(values.end(), pending_[i].begin(), pending_[i].end());
    }
    try {
      conn_.execute(sql, values);
    } catch (const std::exception& e) {
      // A refused batch is reported as a range: a first_pending_ of 201 with 200 rows reads as
      // rows 201–400.
      fail(first_pending_, e.what(), pending_.size());
    }
    // Rows are counted only after their statement succeeds.
    inserted_ += static_cast<int64_t>(pending_.size());
    pending_.clear();
  }

 private:
  [[noreturn]] void fail(int64_t number, const std::string& why, size_t count = 1) {
    // A single row is named by its number; a batch is named as a range, because the database does
    // not say which row it refused.
    std::string rows = count > 1 ? "第 " + std::to_string(number) + "–" +
                                       std::to_string(number + static_cast<int64_t>(count) - 1) +
                                       " 行之一"
                                 : "第 " + std::to_string(number) + " 行";
    throw RestoreError("恢复失败：表 " + table_ + " " + rows + "：" + why);
  }

  db::Connection& conn_;
  std::string table_;
  std::set<std::string> columns_;
  std::vector<std::string> pending_names_;
  std::vector<db::Params> pending_;
  int64_t first_pending_ = 0, inserted_ = 0;
};

}  // namespace

// Example: 5 becomes 5.0, which is why database_value turns whole numbers back into integers.
// Every other kind of value becomes null.
Json backup_value(const db::Value& v) {
  if (auto* i = std::get_if<int64_t>(&v)) return static_cast<double>(*i);
  if (auto* d = std::get_if<double>(&v)) return *d;
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  return nullptr;
}

std::vector<std::string> database_tables(db::Connection& conn) {
  std::vector<std::string> names;
  if (conn.is_sqlite()) {
    // sqlite_master rowid follows creation order. The underscore is escaped because it is a LIKE
    // wildcard, so only names that really begin with "sqlite_" are skipped.
    for (const auto& row : conn.query(
             "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite\\_%' "
             "ESCAPE '\\' ORDER BY rowid")) {
      names.push_back(row.text("name"));
    }
  } else {
    // SHOW TABLES returns a single column, whose name depends on the database, so it is read by
    // position.
    for (const auto& row : conn.query("SHOW TABLES")) names.push_back(db::to_text(row.values()[0]));
  }
  // The change counters are not data: going back with a restore or to zero with a clearing
  // would let results kept before look current again.
  std::vector<std::string> out;
  for (auto& name : names) {
    if (name != db::kTableVersions) out.push_back(std::move(name));
  }
  return out;
}

std::vector<std::string> table_columns(db::Connection& conn, const std::string& table) {
  std::vector<std::string> out;
  // Derived columns are dropped here, so a backup never writes them and a restore never inserts
  // them.
  for (const auto& row : conn.query("SHOW COLUMNS FROM " + quote_name(table))) {
    if (!db::is_derived_column(row.text("Field"))) out.push_back(row.text("Field"));
  }
  return out;
}

std::vector<std::string> dump_order(const std::vector<std::string>& tables) {
  // The fixed list comes first even for tables the database lacks; other tables follow in database
  // order and duplicates are skipped.
  std::vector<std::string> out(std::begin(kDumpTables), std::end(kDumpTables));
  for (const auto& table : tables) {
    if (std::find(out.begin(), out.end(), table) == out.end()) out.push_back(table);
  }
  return out;
}

void dump_database(db::Connection& conn, const fs::path& file) {
  std::ofstream out(file, std::ios::binary);
  if (!out) throw std::runtime_error("无法写入备份数据");
  // On the server the snapshot makes every later read see the same moment; on SQLite, BEGIN holds
  // a read transaction for the same purpose.
  conn.execute(conn.is_sqlite() ? "BEGIN" : "START TRANSACTION WITH CONSISTENT SNAPSHOT");
  try {
    // The outer JSON is written by hand so that rows can stream to the file one by one; an indent
    // of -1 gives compact output.
    out << "{\n  \"exported_at\": " << dumped(now_local_text(), -1) << ",\n  \"tables\": {";
    bool first_table = true;
    for (const auto& table : dump_order(database_tables(conn))) {
      if (db::is_derived_table(table)) continue;
      out << (first_table ? "\n    " : ",\n    ") << dumped(table, -1) << ": ";
      first_table = false;
      size_t written = 0;
      auto write_rows = [&](const std::vector<db::Row>& rows) {
        for (const auto& r : rows) {
          Json row = Json::object();
          const auto& columns = r.columns();
          const auto& values = r.values();
          for (size_t c = 0; c < columns.size() && c < values.size(); ++c) {
            if (!db::is_derived_column(columns[c])) row[columns[c]] = backup_value(values[c]);
          }
          // The first row opens the array, and every later row adds a comma first.
          out << (written++ ? ",\n      " : "[\n      ") << indented(dumped(row, 2), 6);
        }
      };
      try {
        auto columns = table_columns(conn, table);
        // A table without an id column cannot be paged by id, so it is read in one query.
        if (std::find(columns.begin(), columns.end(), "id") == columns.end()) {
          write_rows(conn.query("SELECT * FROM " + quote_name(table)));
        } else {
          // A page of rows at a time, by id: a county's register is never held whole.
          std::string page = "SELECT * FROM " + quote_name(table) +
                             " WHERE id > %s ORDER BY id LIMIT " + std::to_string(kDumpPage);
          // Starts below every possible id and moves on from the last id of each page. Example:
          // 12,000 rows are read as 5000, 5000 and 2000, and the short page ends the loop; exactly
          // 10,000 rows need a third query that comes back empty.
          for (db::Value after = int64_t{std::numeric_limits<int64_t>::min()};;) {
            auto rows = conn.query(page, {after});
            write_rows(rows);
            if (rows.size() < kDumpPage) break;
            after = rows.back()["id"];
          }
        }
      } catch (const std::exception& e) {
        // Once rows are written the array cannot be turned into an error entry, so the whole dump
        // fails; before that, the table becomes {"error": …} and the dump goes on.
        if (written) throw;
        out << indented(dumped(Json{{"error", e.what()}}, 2), 4);
        continue;
      }
      out << (written ? "\n    ]" : "[]");
    }
    out << "\n  }\n}\n";
    out.flush();
    // A stream that failed while writing, for example on a full disk, is only noticed here after
    // the flush.
    if (!out) throw std::runtime_error("无法写入备份数据（磁盘已满？）");
  } catch (...) {
    // Any failure ends the transaction before it is rethrown, so the connection is not left inside
    // a snapshot.
    conn.execute("ROLLBACK");
    throw;
  }
  // Only read: ending the snapshot changes nothing.
  conn.execute("ROLLBACK");
}

RestoreCounts restore_document(db::Connection& conn, std::istream& in) {
  RestoreCounts counts;
  std::vector<std::string> tables = database_tables(conn);
  for (const auto& table : tables) {
    // Every table is emptied before the document is read, which relies on the caller's transaction
    // to undo it on failure.
    conn.execute("DELETE FROM " + quote_name(table));
    counts.wiped.push_back(table);
  }
  if (conn.is_sqlite() &&
      conn.query_one("SELECT 1 FROM sqlite_master WHERE type='table' AND name='sqlite_sequence'")) {
    // Clearing sqlite_sequence restarts the AUTOINCREMENT counters, so restored ids do not collide
    // with the old counters.
    conn.execute("DELETE FROM sqlite_sequence");
  }
  std::set<std::string> present(tables.begin(), tables.end());
  std::map<std::string, std::unique_ptr<TableInserter>> inserters;
  std::map<std::string, int64_t> row_numbers;
  // Called once per row as the document streams in. Rows of tables the database lacks are dropped,
  // and a table's inserter is created on its first row.
  BackupDocument document = read_backup_document(in, [&](const std::string& table, Json&& row) {
    if (!present.count(table)) return;
    auto& inserter = inserters[table];
    if (!inserter) {
      inserter = std::make_unique<TableInserter>(conn, table, table_columns(conn, table));
    }
    inserter->add(row, ++row_numbers[table]);
  });
  // Flushes the partial batch each table still holds before the counts are read.
  for (auto& [table, inserter] : inserters) inserter->flush();
  for (const auto& table : document.tables) {
    if (!present.count(table.name)) {
      counts.ignored.push_back(table.name);
      continue;
    }
    auto inserter = inserters.find(table.name);
    // A table listed with rows but none kept has no inserter and counts 0; an error entry counts
    // −1; anything else counts 0.
    switch (table.kind) {
      case BackupTable::Kind::rows:
        counts.restored[table.name] =
            inserter == inserters.end() ? 0 : inserter->second->inserted();
        break;
      case BackupTable::Kind::error:
        counts.restored[table.name] = -1;
        break;
      case BackupTable::Kind::other:
        counts.restored[table.name] = 0;
        break;
    }
  }
  return counts;
}

}  // namespace orvel
