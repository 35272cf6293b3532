#pragma once
// Turns the MySQL dump of the base schema into SQLite statements. Only what the schema file
// uses is understood: CREATE TABLE with columns, PRIMARY/UNIQUE/plain keys and constraints.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvel::db {

// Splits a dump into statements at lines ending in ';'. Lines starting with -- are dropped;
// block comments stay, and a ';' ending a line inside a quoted text would end a statement.
std::vector<std::string> split_statements(std::string_view file_text);

struct ConvertedColumn {
  std::optional<std::string> definition;  // nothing for keys and constraints
  bool auto_increment_key = false;        // the column became INTEGER PRIMARY KEY AUTOINCREMENT
};
ConvertedColumn convert_column(std::string_view definition);

// The SQLite statements of one CREATE TABLE: the table, then its indexes. Empty when the text
// is no table definition.
std::vector<std::string> mysql_create_to_sqlite(std::string_view statement);

}  // namespace orvel::db
