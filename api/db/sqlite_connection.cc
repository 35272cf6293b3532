#include "db/sqlite_connection.h"

#include <sqlite3.h>

#include <cctype>
#include <mutex>

#include "db/kept_statements.h"
#include "db/derived_columns.h"
#include "db/sql_adapter.h"
#include "db/table_versions.h"

namespace orvel::db {

namespace {

// Rows one transaction changes before the statistics are taken again at its commit.
constexpr int64_t kLargeWrite = 1000;

[[noreturn]] void raise_sqlite(sqlite3* handle, int code) {
  std::string msg = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(code);
  if ((code & 0xff) == SQLITE_CONSTRAINT) throw IntegrityError(msg);
  std::string lower;
  for (char c : msg) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.find("datatype") != std::string::npos || lower.find("cast") != std::string::npos ||
      lower.find("overflow") != std::string::npos) {
    throw DataError(msg);
  }
  throw DatabaseError(msg);
}

class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql) : db_(db) {
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt_, &tail);
    if (rc != SQLITE_OK) raise_sqlite(db, rc);
    if (!stmt_) throw DatabaseError("empty statement");
    for (; tail && *tail; ++tail) {
      if (!std::isspace(static_cast<unsigned char>(*tail)) && *tail != ';') {
        throw DatabaseError("You can only execute one statement at a time.");
      }
    }
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  void bind(const Params& args) {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    int expected = sqlite3_bind_parameter_count(stmt_);
    if (expected != static_cast<int>(args.size())) {
      throw DatabaseError("Incorrect number of bindings supplied. The current statement uses " +
                          std::to_string(expected) + ", and there are " +
                          std::to_string(args.size()) + " supplied.");
    }
    for (int i = 0; i < expected; ++i) {
      const Value& v = args[i];
      int rc = SQLITE_OK;
      if (auto* n = std::get_if<int64_t>(&v)) {
        rc = sqlite3_bind_int64(stmt_, i + 1, *n);
      } else if (auto* d = std::get_if<double>(&v)) {
        rc = sqlite3_bind_double(stmt_, i + 1, *d);
      } else if (auto* s = std::get_if<std::string>(&v)) {
        rc = sqlite3_bind_text64(stmt_, i + 1, s->data(), s->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      } else {
        rc = sqlite3_bind_null(stmt_, i + 1);
      }
      if (rc != SQLITE_OK) raise_sqlite(db_, rc);
    }
  }

  // Steps to the end, collecting rows when the statement has result columns.
  void run(Result* result) {
    // The columns are read after the first step: a reused statement is prepared again inside
    // it when the schema changed since, and `SELECT *` may then have more columns.
    int rc = sqlite3_step(stmt_);
    int ncols = sqlite3_column_count(stmt_);
    std::unique_ptr<RowShape> shape;
    if (ncols > 0) {
      Columns names;
      for (int i = 0; i < ncols; ++i) names.emplace_back(sqlite3_column_name(stmt_, i));
      shape = std::make_unique<RowShape>(names);
      result->description = shape->columns();
    }
    for (;; rc = sqlite3_step(stmt_)) {
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) raise_sqlite(db_, rc);
      if (!shape) continue;
      std::vector<Value> values;
      values.reserve(ncols);
      for (int i = 0; i < ncols; ++i) {
        switch (sqlite3_column_type(stmt_, i)) {
          case SQLITE_INTEGER:
            values.emplace_back(static_cast<int64_t>(sqlite3_column_int64(stmt_, i)));
            break;
          case SQLITE_FLOAT:
            values.emplace_back(sqlite3_column_double(stmt_, i));
            break;
          case SQLITE_TEXT:
          case SQLITE_BLOB: {
            const void* p = sqlite3_column_type(stmt_, i) == SQLITE_TEXT
                                ? static_cast<const void*>(sqlite3_column_text(stmt_, i))
                                : sqlite3_column_blob(stmt_, i);
            int n = sqlite3_column_bytes(stmt_, i);
            values.emplace_back(std::string(static_cast<const char*>(p), p ? n : 0));
            break;
          }
          default:
            values.emplace_back(std::monostate{});
        }
      }
      result->rows.push_back(shape->make(std::move(values)));
    }
  }

  bool readonly() const { return sqlite3_stmt_readonly(stmt_) != 0; }

  // Ends a use: a statement kept for reuse must hold no read snapshot and no bound copies.
  void finish() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

struct FinishOnExit {
  Statement& stmt;
  ~FinishOnExit() { stmt.finish(); }
};

std::string identity_of(const std::string& path) {
  return "sqlite:" + path;
}

class SqliteConnection final : public Connection {
 public:
  SqliteConnection(const std::string& path, std::chrono::milliseconds busy_wait)
      : path_(path) {
    // SQLite's memory statistics take one process-wide lock on every allocation, which the
    // server's request threads would queue on; nothing reads them. A connection serves one
    // request at a time, so it needs no lock of its own either.
    static std::once_flag library_once;
    std::call_once(library_once, [] {
      sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
      sqlite3_initialize();
    });
    int rc =
        sqlite3_open_v2(path.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      std::string msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
      sqlite3_close(db_);
      db_ = nullptr;
      throw DatabaseError("unable to open database file: " + msg);
    }
    sqlite3_busy_timeout(db_, static_cast<int>(busy_wait.count()));
    try {
      exec_plain("PRAGMA foreign_keys=OFF");
      exec_plain("PRAGMA journal_mode=WAL");
      exec_plain("PRAGMA synchronous=NORMAL");
      // Savepoints (one per row of an import or batch) keep their statement journals in memory
      // instead of temporary files: two to three times faster, and the journals are small.
      exec_plain("PRAGMA temp_store=MEMORY");
      // Each pooled connection keeps a page cache of its own, up to sixteen of them under load,
      // and any connection's commit empties the others'; the system's file cache holds the
      // pages anyway. Half a mebibyte each lists a county as fast as one did, and took the
      // server's memory under sixteen clients' mix from 75 MiB to about 65.
      exec_plain("PRAGMA cache_size=-512");
    } catch (...) {
      sqlite3_close(db_);
      throw;
    }
  }

  ~SqliteConnection() override {
    statements_.clear();
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db_);
  }

  Result execute(std::string_view sql, const Params& args) override {
    Statement& stmt = prepared(sql);
    begin_if_changing(sql);
    writes_.saw(sql);
    FinishOnExit done{stmt};
    stmt.bind(args);
    Result result;
    stmt.run(&result);
    fill_counts(stmt, &result);
    return result;
  }

  Result executemany(std::string_view sql, const std::vector<Params>& arg_lists) override {
    Statement& stmt = prepared(sql);
    begin_if_changing(sql);
    writes_.saw(sql);
    FinishOnExit done{stmt};
    Result result;
    int64_t total = 0;
    for (const auto& args : arg_lists) {
      stmt.bind(args);
      Result ignored;
      stmt.run(&ignored);
      total += sqlite3_changes64(db_);
    }
    result.rowcount = total;
    result.lastrowid = sqlite3_last_insert_rowid(db_);
    return result;
  }

  void commit() override {
    if (!sqlite3_get_autocommit(db_)) {
      // The planner's statistics describe the tables as they were: after thousands of rows
      // (an import into a new register) it would scan a whole table to find a thousand rows by
      // id, in the upkeep below and in every list after.
      if (sqlite3_total_changes64(db_) - changes_before_ >= kLargeWrite) {
        exec_plain("PRAGMA analysis_limit = 1000");
        exec_plain("ANALYZE");
      }
      update_derived_columns(*this, writes_);
    }
    writes_.before_commit(*this);
    if (!sqlite3_get_autocommit(db_)) exec_plain("COMMIT");
    changes_before_ = sqlite3_total_changes64(db_);
  }
  void rollback() override {
    if (!sqlite3_get_autocommit(db_)) exec_plain("ROLLBACK");
    writes_.after_rollback(*this);
    changes_before_ = sqlite3_total_changes64(db_);
  }
  Dialect dialect() const override { return Dialect::kSqlite; }
  bool reusable() const override { return sqlite3_get_autocommit(db_) != 0; }
  std::string identity() const override { return identity_of(path_); }

 private:
  void exec_plain(const char* sql) {
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) raise_sqlite(db_, rc);
  }

  void begin_if_changing(std::string_view sql) {
    if (sqlite3_get_autocommit(db_) && opens_transaction(sql)) {
      exec_plain("BEGIN");
      changes_before_ = sqlite3_total_changes64(db_);
    }
  }

  Statement& prepared(std::string_view sql) {
    return statements_.get(sql, [&] { return std::make_unique<Statement>(db_, adapt_sql(sql)); });
  }

  void fill_counts(const Statement& stmt, Result* result) {
    result->lastrowid = sqlite3_last_insert_rowid(db_);
    result->rowcount = stmt.readonly() ? -1 : sqlite3_changes64(db_);
  }

  std::string path_;
  sqlite3* db_ = nullptr;
  WriteTracker writes_;
  // Rows the connection had changed when its last transaction ended: however the open one began
  // (a statement, a savepoint, a BEGIN of its own), what it changed is the difference.
  int64_t changes_before_ = 0;
  KeptStatements<Statement> statements_{128};
};

}  // namespace

std::unique_ptr<Connection> connect_sqlite(const std::string& path,
                                           std::chrono::milliseconds busy_wait) {
  return std::make_unique<SqliteConnection>(path, busy_wait);
}

void checkpoint_sqlite(const std::string& path) {
  // An ordinary connection: opening it reads the database, and only a connection that has read
  // it knows the file is in WAL mode (a checkpoint on a fresh handle silently does nothing).
  auto conn = connect_sqlite(path);
  auto done = conn->query_one("PRAGMA wal_checkpoint(TRUNCATE)");
  if (!done || done->integer("busy", 1) != 0) {
    throw DatabaseError("数据库正忙，无法合并日志");
  }
}

}  // namespace orvel::db
