/*
 * Adds Connection's convenience reads, the keyword tests and savepoints, and ConnectionScope's
 * ending of a unit of work. query_one and scalar go through execute, so each implementation's
 * implicit-transaction rule applies to them too. Statements are classified by their first word
 * after blanks and comments. ConnectionScope commits or rolls back depending on whether an
 * exception began unwinding during its life, then hands the connection to Release.
 */
#include "db/connection.h"

#include <cctype>
#include <exception>

namespace orvel::db {

std::optional<Row> Connection::query_one(std::string_view sql, const Params& args) {
  auto result = execute(sql, args);
  if (result.rows.empty()) return std::nullopt;
  // Only the first row is kept; any further rows are dropped.
  return std::move(result.rows.front());
}

Value Connection::scalar(std::string_view sql, const Params& args) {
  auto row = query_one(sql, args);
  // NULL both when there is no row and when the row has no columns.
  if (!row || row->values().empty()) return Value{};
  return row->values().front();
}

size_t skip_blank_and_comments(std::string_view sql, size_t i) {
  while (i < sql.size()) {
    if (std::isspace(static_cast<unsigned char>(sql[i]))) {
      ++i;
    } else if (sql.substr(i, 2) == "--") {
      auto nl = sql.find('\n', i);
      i = nl == std::string_view::npos ? sql.size() : nl + 1;
    } else if (sql.substr(i, 2) == "/*") {
      // An unterminated block comment swallows the rest, so the result is sql.size().
      auto end = sql.find("*/", i + 2);
      i = end == std::string_view::npos ? sql.size() : end + 2;
    } else {
      break;
    }
  }
  return i;
}

namespace {

std::string first_keyword(std::string_view sql) {
  size_t i = skip_blank_and_comments(sql, 0);
  std::string word;
  // Only letters form the word: "  -- note\n insert into t" gives INSERT, while text starting with
  // '(' or a digit gives an empty word that matches nothing.
  while (i < sql.size() && std::isalpha(static_cast<unsigned char>(sql[i]))) {
    word += static_cast<char>(std::toupper(static_cast<unsigned char>(sql[i++])));
  }
  return word;
}

}  // namespace

bool is_data_change(std::string_view sql) {
  std::string word = first_keyword(sql);
  return word == "INSERT" || word == "UPDATE" || word == "DELETE" || word == "REPLACE";
}

bool opens_transaction(std::string_view sql) {
  return is_data_change(sql) || first_keyword(sql) == "SAVEPOINT";
}

void in_savepoint(Connection& conn, std::string_view name, const std::function<void()>& work) {
  std::string point(name);
  conn.execute("SAVEPOINT " + point);
  try {
    work();
  } catch (...) {
    // ROLLBACK TO leaves the savepoint in place, so it is released afterwards. The same name then
    // starts clean for the next item.
    conn.execute("ROLLBACK TO SAVEPOINT " + point);
    conn.execute("RELEASE SAVEPOINT " + point);
    throw;
  }
  conn.execute("RELEASE SAVEPOINT " + point);
}

bool is_reusable_statement(std::string_view sql) {
  std::string word = first_keyword(sql);
  return is_data_change(sql) || word == "SELECT" || word == "SAVEPOINT" || word == "RELEASE";
}

ConnectionScope::ConnectionScope(std::unique_ptr<Connection> conn, Release release)
    : conn_(std::move(conn)),
      release_(std::move(release)),
      uncaught_at_start_(std::uncaught_exceptions()) {}

ConnectionScope::ConnectionScope(ConnectionScope&& other) noexcept
    : conn_(std::move(other.conn_)),
      release_(std::move(other.release_)),
      uncaught_at_start_(other.uncaught_at_start_) {}

void ConnectionScope::close() {
  if (!conn_) return;
  // conn_ is emptied before committing, so a later destructor does nothing. A throwing commit
  // destroys the connection instead of releasing it.
  auto conn = std::move(conn_);
  conn->commit();
  if (release_) release_(std::move(conn));
}

ConnectionScope::~ConnectionScope() noexcept(false) {
  if (!conn_) return;
  auto conn = std::move(conn_);
  // More uncaught exceptions than at construction means this scope is being left by a throw.
  if (std::uncaught_exceptions() > uncaught_at_start_) {
    try {
      conn->rollback();
    } catch (...) {
      // The error that is unwinding matters more than a failed rollback; closing the
      // connection discards the transaction anyway.
      return;
    }
    // Only a connection that rolled back cleanly is released; a failed rollback closed it above.
    if (release_) release_(std::move(conn));
    return;
  }
  conn->commit();  // a failing commit throws and the connection closes
  if (release_) release_(std::move(conn));
}

}  // namespace orvel::db
