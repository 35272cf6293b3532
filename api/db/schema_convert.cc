/*
 * Converts a MySQL schema dump into SQLite statements by rewriting the text with regexes.
 * split_statements cuts the file into statements, and mysql_create_to_sqlite finds each CREATE
 * TABLE body and splits it at top-level commas. It then sorts the parts into primary keys, other
 * keys, constraints and columns, and convert_column rewrites each column's type and drops clauses
 * SQLite lacks. Plain and unique keys come out as separate CREATE INDEX statements after the
 * table.
 */
#include "db/schema_convert.h"

#include <regex>

#include "base/text.h"
#include "db/sql_scan.h"

namespace orvel::db {

namespace {

std::string regex_replace_ci(const std::string& s, const char* pattern, const char* with) {
  return std::regex_replace(s, std::regex(pattern, std::regex::icase), with);
}

// Each word must come next and end there: "KEY" matches "KEY idx (a)" but not "KEYS" or "KEY_a",
// because a letter, digit or '_' after the word fails the match.
bool leading_words(std::string_view s, std::initializer_list<std::string_view> words) {
  std::string rest = trim(s);
  for (auto w : words) {
    if (!starts_with_ci(rest, w)) return false;
    if (rest.size() > w.size()) {
      char next = rest[w.size()];
      if (std::isalnum(static_cast<unsigned char>(next)) || next == '_') return false;
    }
    rest = trim(std::string_view(rest).substr(w.size()));
  }
  return true;
}

// "<name> (<cols>)" after the key words: name and column list without backticks.
bool key_name_and_columns(std::string_view rest, std::string* name, std::string* cols) {
  // The backticks around the name are optional, and the column list runs from the first '(' to the
  // last ')'.
  static const std::regex pattern(R"(^\s*`?(\w+)`?\s*\(([\s\S]*)\)\s*$)");
  std::match_results<std::string_view::const_iterator> m;
  if (!std::regex_match(rest.begin(), rest.end(), m, pattern)) return false;
  *name = m[1].str();
  *cols = strip_backticks(m[2].str());
  return true;
}

// Drops count words, each ending at a space, '(' or backtick, and keeps the leading space of the
// rest: "UNIQUE KEY `uk`(a)" with count 2 gives " `uk`(a)".
std::string_view after_words(std::string_view s, int count) {
  std::string_view t = s;
  for (int k = 0; k < count; ++k) {
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
    while (!t.empty() && !std::isspace(static_cast<unsigned char>(t.front())) && t.front() != '(' &&
           t.front() != '`') {
      t.remove_prefix(1);
    }
  }
  return t;
}

}  // namespace

std::vector<std::string> split_statements(std::string_view file_text) {
  std::vector<std::string> statements;
  std::vector<std::string> lines;
  // Joins the gathered lines and removes one trailing ';'; blank text, as at the end of the file,
  // adds no statement.
  auto flush = [&] {
    std::string text = trim(join(lines, "\n"));
    lines.clear();
    if (!text.empty() && text.back() == ';')
      text = trim(std::string_view(text).substr(0, text.size() - 1));
    if (!text.empty()) statements.push_back(text);
  };
  for (auto& raw : split(file_text, '\n')) {
    std::string line = raw;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Lines starting with "--", indented or not, are dropped even in the middle of a statement.
    if (starts_with_ci(trim(line), "--")) continue;
    lines.push_back(line);
    std::string right = line;
    while (!right.empty() && std::isspace(static_cast<unsigned char>(right.back())))
      right.pop_back();
    // Trailing spaces are ignored, so a line ending in ");  " still ends the statement.
    if (!right.empty() && right.back() == ';') flush();
  }
  flush();
  return statements;
}

ConvertedColumn convert_column(std::string_view definition) {
  std::string def = trim(definition);
  if (!def.empty() && def.back() == ',')
    def = trim(std::string_view(def).substr(0, def.size() - 1));
  if (def.empty()) return {};
  // A primary key is kept as written for the caller; other keys and constraints give no
  // definition.
  if (leading_words(def, {"PRIMARY", "KEY"})) return {def, false};
  if (starts_with_ci(def, "KEY ") || starts_with_ci(def, "INDEX ") ||
      leading_words(def, {"UNIQUE", "KEY"}) || starts_with_ci(def, "CONSTRAINT ") ||
      leading_words(def, {"FOREIGN", "KEY"})) {
    return {};
  }
  // These clauses are stripped before the type rewrites, so words inside a comment are never
  // rewritten as types.
  def = regex_replace_ci(def, R"(\s*COMMENT\s+'(?:\\.|[^'\\])*')", "");
  def = regex_replace_ci(def, R"(\s*COLLATE\s+\w+)", "");
  def = regex_replace_ci(def, R"(\s*CHARACTER\s+SET\s+\w+)", "");
  def = regex_replace_ci(def, R"(\s*ON\s+UPDATE\s+CURRENT_TIMESTAMP(\(\d*\))?)", "");

  def = regex_replace_ci(def, R"(\benum\s*\([^)]*\))", "TEXT");
  // The unsigned forms are rewritten before plain int, so "int(10) unsigned" becomes one INTEGER
  // and not "INTEGER(10) unsigned".
  def = regex_replace_ci(def, R"(\b(tiny|small|medium|big)?int\b(\s*\(\d+\))?\s+unsigned\b)",
                         "INTEGER");
  def = regex_replace_ci(def, R"(\b(tiny|small|medium|big)?int\b)", "INTEGER");
  def = regex_replace_ci(def, R"(\bdecimal\s*\(\s*\d+\s*,\s*\d+\s*\))", "REAL");
  def = regex_replace_ci(def, R"(\b(double|float)\b)", "REAL");
  def = regex_replace_ci(def, R"(\b(varchar|char)\s*\(\s*\d+\s*\))", "TEXT");
  def = regex_replace_ci(def, R"(\b(longtext|mediumtext|text)\b)", "TEXT");
  def = regex_replace_ci(def, R"(\b(datetime|timestamp|date|time)\b)", "TEXT");
  def = regex_replace_ci(def, R"(\b(longblob|blob)\b)", "BLOB");

  static const std::regex name_re(R"(^`?(\w+)`?)");
  std::smatch m;
  std::string name = std::regex_search(def, m, name_re) ? m[1].str() : std::string();
  static const std::regex auto_re("AUTO_INCREMENT", std::regex::icase);
  // AUTO_INCREMENT replaces the whole definition with SQLite's key form, dropping its type, NOT
  // NULL and any inline PRIMARY KEY. The flag then tells the caller to leave out the table's
  // separate PRIMARY KEY, because SQLite rejects a second primary key.
  if (!name.empty() && std::regex_search(def, auto_re)) {
    return {name + " INTEGER PRIMARY KEY AUTOINCREMENT", true};
  }
  return {strip_backticks(def), false};
}

std::vector<std::string> mysql_create_to_sqlite(std::string_view statement) {
  static const std::regex head(R"(^\s*CREATE\s+TABLE\s+(?:IF\s+NOT\s+EXISTS\s+)?`?(\w+)`?\s*\()",
                               std::regex::icase);
  std::match_results<std::string_view::const_iterator> m;
  if (!std::regex_search(statement.begin(), statement.end(), m, head)) return {};
  std::string table = m[1].str();
  // open is the offset just past the body's opening '('.
  size_t open = static_cast<size_t>(m.length(0));

  // The body runs to the last ')' that is followed by a table option, ';' or the end.
  size_t close = std::string_view::npos;
  // Scanning from the end skips the parentheses of types and defaults inside the body. The first
  // ')' followed by nothing, ';', ENGINE, DEFAULT or AUTO_INCREMENT closes the body.
  for (size_t i = statement.size(); i-- > open;) {
    if (statement[i] != ')') continue;
    std::string after = trim(statement.substr(i + 1));
    if (after.empty() || after[0] == ';' || starts_with_ci(after, "ENGINE") ||
        starts_with_ci(after, "DEFAULT") || starts_with_ci(after, "AUTO_INCREMENT")) {
      close = i;
      break;
    }
  }
  if (close == std::string_view::npos) return {};
  std::string_view body = statement.substr(open, close - open);

  std::vector<std::string> columns, trailing_keys, indexes;
  bool has_auto_key = false;
  for (const auto& raw : split_top_level(body)) {
    std::string part = trim(raw);
    if (part.empty()) continue;
    std::string name, cols;
    if (leading_words(part, {"PRIMARY", "KEY"})) {
      trailing_keys.push_back(strip_backticks(part));
    } else if (leading_words(part, {"UNIQUE", "KEY"}) || leading_words(part, {"UNIQUE", "INDEX"})) {
      // A unique index keeps the key's own name; a key whose text has no name and column list is
      // dropped.
      if (key_name_and_columns(after_words(part, 2), &name, &cols)) {
        indexes.push_back("CREATE UNIQUE INDEX IF NOT EXISTS " + name + " ON " + table + " (" +
                          cols + ")");
      }
    } else if (leading_words(part, {"KEY"}) || leading_words(part, {"INDEX"})) {
      if (key_name_and_columns(after_words(part, 1), &name, &cols)) {
        // Named table_key, as add_index and drop_index name SQLite indexes, so a later step finds
        // this index already made.
        indexes.push_back("CREATE INDEX IF NOT EXISTS " + table + "_" + name + " ON " + table +
                          " (" + cols + ")");
      }
    } else if (leading_words(part, {"CONSTRAINT"}) || leading_words(part, {"FOREIGN", "KEY"})) {
      continue;
    } else {
      auto converted = convert_column(part);
      if (converted.definition) columns.push_back(*converted.definition);
      has_auto_key = has_auto_key || converted.auto_increment_key;
    }
  }
  // With an AUTOINCREMENT column the key is already on that column; otherwise the PRIMARY KEY
  // clauses follow all columns.
  if (!has_auto_key) {
    for (auto& key : trailing_keys) columns.push_back(key);
  }
  std::vector<std::string> out;
  out.push_back("CREATE TABLE IF NOT EXISTS " + table + " (" + join(columns, ", ") + ")");
  for (auto& idx : indexes) out.push_back(idx);
  return out;
}

}  // namespace orvel::db
