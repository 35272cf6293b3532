#include "db/table_versions.h"

#include <cctype>
#include <initializer_list>

#include "db/connection.h"
#include "db/known_facts.h"
#include "db/value.h"

namespace orvel::db {

namespace {

// Once the table exists it is never dropped.
bool has_counters(Connection& conn) {
  return known_true(conn, "table_versions", [&] {
    std::string table(kTableVersions);
    return conn.is_sqlite()
               ? conn.query_one("SELECT 1 FROM sqlite_master WHERE type='table' AND name=%s",
                                {table})
                     .has_value()
               : conn.query_one("SELECT 1 FROM information_schema.tables WHERE table_schema = "
                                "DATABASE() AND table_name = %s",
                                {table})
                     .has_value();
  });
}

// Adds one to the counters of tables, in conn's transaction. The rows are named in sorted order,
// so two transactions moving the same counters lock them in the same order.
void move_counters(Connection& conn, const std::set<std::string>& tables) {
  if (tables.empty() || !has_counters(conn)) return;
  std::string sql = "INSERT INTO table_versions (table_name, version) VALUES ";
  Params args;
  for (const auto& table : tables) {
    sql += args.empty() ? "(%s, 1)" : ", (%s, 1)";
    args.emplace_back(table);
  }
  sql += conn.is_sqlite() ? " ON CONFLICT (table_name) DO UPDATE SET version = version + 1"
                          : " ON DUPLICATE KEY UPDATE version = version + 1";
  conn.execute(sql, args);
}

// Words of a statement: identifiers upper-cased with their quotes and schema removed, any other
// character alone, "" at the end.
class Words {
 public:
  explicit Words(std::string_view sql) : sql_(sql) {}

  std::string next() {
    i_ = skip_blank_and_comments(sql_, i_);
    if (i_ >= sql_.size()) return "";
    std::string word;
    while (i_ < sql_.size()) {
      char c = sql_[i_];
      if (c == '`' || c == '"') {
        auto end = sql_.find(c, i_ + 1);
        if (end == std::string_view::npos) end = sql_.size();
        word = upper(sql_.substr(i_ + 1, end - i_ - 1));
        i_ = end + 1;
      } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
        size_t start = i_;
        while (i_ < sql_.size() && (std::isalnum(static_cast<unsigned char>(sql_[i_])) ||
                                    sql_[i_] == '_' || sql_[i_] == '$')) {
          ++i_;
        }
        word = upper(sql_.substr(start, i_ - start));
      } else if (word.empty()) {
        ++i_;
        return std::string(1, c);
      }
      // schema.table names the table
      if (i_ < sql_.size() && sql_[i_] == '.') {
        ++i_;
        continue;
      }
      return word;
    }
    return word;
  }

 private:
  static std::string upper(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
  }

  std::string_view sql_;
  size_t i_ = 0;
};

bool one_of(const std::string& word, std::initializer_list<std::string_view> words) {
  for (auto w : words) {
    if (word == w) return true;
  }
  return false;
}

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool is_name(const std::string& word) {
  return !word.empty() && (std::isalnum(static_cast<unsigned char>(word[0])) || word[0] == '_');
}

// The first word after the modifiers, which is the table.
std::string table_after(Words& words, std::initializer_list<std::string_view> modifiers) {
  std::string word = words.next();
  while (one_of(word, modifiers)) word = words.next();
  return is_name(word) ? word : "";
}

}  // namespace

std::string written_table(std::string_view sql) {
  Words words(sql);
  std::string first = words.next();
  if (one_of(first, {"", "SELECT", "SHOW", "PRAGMA", "SET", "START", "BEGIN", "COMMIT", "ROLLBACK",
                     "SAVEPOINT", "RELEASE", "EXPLAIN", "DESCRIBE", "DESC", "ANALYZE", "CREATE",
                     "USE", ";"})) {
    return "";
  }
  if (first == "INSERT" || first == "REPLACE") {
    auto table = table_after(words, {"OR", "REPLACE", "IGNORE", "ROLLBACK", "ABORT", "FAIL",
                                     "LOW_PRIORITY", "DELAYED", "HIGH_PRIORITY", "INTO"});
    if (table.empty()) return "*";
    return lower(table) == kTableVersions ? "" : lower(table);
  }
  if (first == "UPDATE") {
    auto table = table_after(
        words, {"OR", "REPLACE", "IGNORE", "ROLLBACK", "ABORT", "FAIL", "LOW_PRIORITY"});
    std::string after = words.next();
    if (after != "SET" && is_name(after)) after = words.next();  // an alias
    return table.empty() || after != "SET" ? "*" : lower(table);
  }
  if (first == "DELETE") {
    if (table_after(words, {"LOW_PRIORITY", "QUICK", "IGNORE"}) != "FROM") return "*";
    std::string table = words.next();
    std::string after = words.next();
    if (is_name(after) && !one_of(after, {"WHERE", "ORDER", "LIMIT", "RETURNING", "USING"})) {
      after = words.next();  // an alias
    }
    bool single = one_of(after, {"", ";", "WHERE", "ORDER", "LIMIT", "RETURNING"});
    return is_name(table) && single ? lower(table) : "*";
  }
  if (first == "ALTER") {
    // Columns and indexes added or dropped change a table's shape, not which rows it holds:
    // what is kept of the rows follows their values, and only the table's answers change. A
    // county's schema step would otherwise count as a change of the whole database and take
    // minutes to settle. Anything else an ALTER does (restarting the ids, a rename) stays of
    // unknown reach.
    if (words.next() != "TABLE") return "*";
    std::string table = words.next();
    if (!is_name(table) || !one_of(words.next(), {"ADD", "DROP"})) return "*";
    // Every clause adds or drops (a comma within parentheses parts columns, not clauses).
    int depth = 0;
    for (std::string word = words.next(); !word.empty(); word = words.next()) {
      if (word == "(") ++depth;
      if (word == ")") --depth;
      if (word == "," && depth == 0 && !one_of(words.next(), {"ADD", "DROP"})) return "*";
    }
    return lower(table);
  }
  if (first == "DROP" && words.next() == "INDEX") return "";  // no row changes
  return "*";
}

void note_every_table_changed(Connection& conn) {
  move_counters(conn, {"*"});
}

std::optional<uint64_t> tables_version(Connection& conn,
                                       std::span<const std::string_view> tables) {
  if (!has_counters(conn)) return std::nullopt;
  std::string sql = "SELECT COALESCE(SUM(version), 0) FROM table_versions WHERE table_name IN (%s";
  Params args{std::string("*")};
  for (auto table : tables) {
    sql += ", %s";
    args.emplace_back(std::string(table));
  }
  return static_cast<uint64_t>(to_int(conn.scalar(sql + ")", args)).value_or(0));
}

void WriteTracker::saw(std::string_view sql) {
  std::string table = written_table(sql);
  if (table.empty()) return;
  std::string first = Words(sql).next();
  if (first == "DELETE") deleted_from_.insert(table);
  if (first == "ALTER") altered_.insert(table);
  written_.insert(std::move(table));
}

void WriteTracker::before_commit(Connection& conn) {
  std::set<std::string> written;
  written.swap(written_);
  deleted_from_.clear();
  altered_.clear();
  move_counters(conn, written);
}

void WriteTracker::after_rollback(Connection& conn) {
  // MySQL commits a change of a table's shape by itself, whatever becomes of the transaction,
  // and a statement of unknown reach may have been one.
  std::set<std::string> counted;
  if (written_.count("*")) {
    counted = {"*"};
  } else {
    counted.swap(altered_);
  }
  written_.clear();
  deleted_from_.clear();
  altered_.clear();
  if (counted.empty()) return;
  // Best effort after a failure: the rollback is what matters to the caller, and a connection
  // that lost its server cannot count anything anyway.
  try {
    move_counters(conn, counted);
    conn.commit();
  } catch (const DatabaseError&) {
  }
}

}  // namespace orvel::db
