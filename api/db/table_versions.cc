#include "db/table_versions.h"

#include <cctype>
#include <initializer_list>
#include <mutex>
#include <unordered_map>

#include "db/connection.h"

namespace orvel::db {

namespace {

struct DatabaseCounters {
  uint64_t all = 0;
  std::unordered_map<std::string, uint64_t> tables;
};

std::mutex& counters_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::unordered_map<std::string, DatabaseCounters>& counters() {
  static std::unordered_map<std::string, DatabaseCounters> map;
  return map;
}

void note(const std::string& identity, const std::string& table) {
  std::lock_guard lock(counters_mutex());
  auto& db = counters()[identity];
  if (table == "*") {
    ++db.all;
  } else {
    ++db.tables[table];
  }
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
    return table.empty() ? "*" : lower(table);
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
  return "*";
}

void note_every_table_changed(const std::string& identity) {
  note(identity, "*");
}

uint64_t tables_version(const std::string& identity, std::span<const std::string_view> tables) {
  std::lock_guard lock(counters_mutex());
  auto found = counters().find(identity);
  if (found == counters().end()) return 0;
  uint64_t sum = found->second.all;
  for (auto table : tables) {
    auto t = found->second.tables.find(std::string(table));
    if (t != found->second.tables.end()) sum += t->second;
  }
  return sum;
}

void WriteTracker::saw(std::string_view sql) {
  std::string table = written_table(sql);
  if (table.empty()) return;
  // A statement of unknown reach may commit by itself (DDL does), so it counts at once too.
  if (table == "*") note(identity_, table);
  written_.insert(std::move(table));
}

void WriteTracker::finish() {
  for (const auto& table : written_) note(identity_, table);
  written_.clear();
}

}  // namespace orvel::db
