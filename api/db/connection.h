#pragma once
// The one database interface of the server. SQL is written once in MySQL's dialect with %s
// placeholders; values are always bound, never spliced into the text. Two implementations:
// SQLite (statements rewritten by adapt_sql) and MariaDB/MySQL (Connector/C).
//
// Both begin a transaction implicitly before the first data-changing statement (INSERT,
// UPDATE, DELETE, REPLACE); reads and schema statements before it run outside a transaction.
// ConnectionScope commits at a normal end and rolls back when left by an exception, so a
// failed request leaves nothing of its work behind in either mode.
//
// Before a commit, both file the pinyin keys of the names the transaction wrote
// (db/name_pinyin.h), so that every writer of a name keeps them right without knowing of them.

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "db/row.h"
#include "db/value.h"

namespace orvel::db {

// Every database failure. Routes catch the two kinds below; everything else is unexpected.
struct DatabaseError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// A constraint violation: unique, not null, primary key.
struct IntegrityError : DatabaseError {
  using DatabaseError::DatabaseError;
};
// A value of the wrong kind, out of range or too long.
struct DataError : DatabaseError {
  using DatabaseError::DatabaseError;
};

enum class Dialect { kSqlite, kMysql };

struct Result {
  std::shared_ptr<const Columns> description;  // result columns; null without a result
  std::vector<Row> rows;
  std::optional<int64_t> lastrowid;
  int64_t rowcount = -1;
};

class Connection {
 public:
  virtual ~Connection() = default;

  virtual Result execute(std::string_view sql, const Params& args = {}) = 0;
  // Runs one statement for every argument list; rowcount is the total of changed rows.
  virtual Result executemany(std::string_view sql, const std::vector<Params>& arg_lists) = 0;
  virtual void commit() = 0;
  virtual void rollback() = 0;
  virtual Dialect dialect() const = 0;
  bool is_sqlite() const { return dialect() == Dialect::kSqlite; }
  // False once the connection lost its server or holds an unfinished transaction: it must not
  // serve another request.
  virtual bool reusable() const { return true; }
  // Names the database (file path, or server and schema), so that what was made sure of in one
  // database is not taken for another.
  virtual std::string identity() const = 0;

  std::vector<Row> query(std::string_view sql, const Params& args = {}) {
    return execute(sql, args).rows;
  }
  std::optional<Row> query_one(std::string_view sql, const Params& args = {});
  // The first column of the first row, or NULL.
  Value scalar(std::string_view sql, const Params& args = {});
};

// True when the statement changes data and therefore opens the implicit transaction.
bool is_data_change(std::string_view sql);

// True for the statements that need the implicit transaction open before them: the data
// changes, and SAVEPOINT (a savepoint outside a transaction would be lost on MariaDB and
// would start a transaction of its own on SQLite).
bool opens_transaction(std::string_view sql);

// Runs work inside a savepoint of the connection's transaction: when work throws, everything
// it wrote is undone and the exception passes on, while what the transaction did before stays.
// So a batch can drop one failed item without half of it surviving. name must be a plain
// identifier chosen by the caller, never outside text.
void in_savepoint(Connection& conn, std::string_view name, const std::function<void()>& work);

// True for SELECT, INSERT, UPDATE, DELETE and REPLACE, and for the SAVEPOINT and RELEASE that
// batches run around every item: statements a connection may prepare once and run again (a
// PRAGMA or schema statement may work out its answer while it is prepared).
bool is_reusable_statement(std::string_view sql);

// The position of the first character at or after i that is neither blank nor in a comment.
size_t skip_blank_and_comments(std::string_view sql, size_t i);

// A unit of work on one connection: commits when it ends normally, rolls back when it is left
// by an exception, closes the connection either way. A failing commit throws.
class ConnectionScope {
 public:
  // Receives the connection after a clean commit or rollback (a pool); without it the
  // connection closes.
  using Release = std::function<void(std::unique_ptr<Connection>)>;
  explicit ConnectionScope(std::unique_ptr<Connection> conn, Release release = nullptr);
  ConnectionScope(ConnectionScope&&) noexcept;
  ConnectionScope& operator=(ConnectionScope&&) = delete;
  ~ConnectionScope() noexcept(false);

  Connection* operator->() const { return conn_.get(); }
  Connection& operator*() const { return *conn_; }
  Connection& get() const { return *conn_; }

  // Commits and closes now (for callers that must act after the commit inside one block).
  void close();

 private:
  std::unique_ptr<Connection> conn_;
  Release release_;
  int uncaught_at_start_;
};

}  // namespace orvel::db
