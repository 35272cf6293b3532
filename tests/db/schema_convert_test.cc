/*
 * Tests the conversion of MySQL table definitions into SQLite statements. convert_column turns one
 * column or key line into an optional SQLite definition plus a flag telling whether it was an
 * auto-increment key. mysql_create_to_sqlite turns a whole CREATE TABLE into the table statement
 * followed by one index statement per KEY. split_statements cuts a dump into statements. The last
 * test feeds the project's own schema file through split_statements and mysql_create_to_sqlite.
 */
#include "db/schema_convert.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/paths.h"

namespace orvel::db {
namespace {

// One definition line of a MySQL CREATE TABLE with its expected SQLite text. A null sqlite means
// convert_column must return no definition at all; auto_key is the expected auto_increment_key.
struct ColumnCase {
  const char* mysql;
  const char* sqlite;  // nullptr: no output
  bool auto_key;
};

// Per the rows: int(11) keeps its width as INTEGER(11), while bigint(20) unsigned becomes plain
// INTEGER. A COMMENT goes whole, including its escaped quotes and the comma inside them, and ON
// UPDATE is dropped. Only the two AUTO_INCREMENT ids set auto_key, and the trailing comma goes.
// Secondary keys, constraints and blank lines give nothing.
const ColumnCase kColumns[] = {
    {"`id` int unsigned NOT NULL AUTO_INCREMENT,", "id INTEGER PRIMARY KEY AUTOINCREMENT", true},
    {"id int(11) NOT NULL AUTO_INCREMENT", "id INTEGER PRIMARY KEY AUTOINCREMENT", true},
    {"`role` enum('admin','staff','viewer') NOT NULL DEFAULT 'staff'",
     "role TEXT NOT NULL DEFAULT 'staff'", false},
    {"`land_area` decimal(16,6) NOT NULL DEFAULT 0", "land_area REAL NOT NULL DEFAULT 0", false},
    {"`n` bigint(20) unsigned DEFAULT NULL", "n INTEGER DEFAULT NULL", false},
    {"`n` int(11) DEFAULT NULL", "n INTEGER(11) DEFAULT NULL", false},
    {"`flag` tinyint(1) NOT NULL DEFAULT 0 COMMENT '村民 \\'小组\\', 1'",
     "flag INTEGER(1) NOT NULL DEFAULT 0", false},
    {"`name` varchar(64) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL DEFAULT ''",
     "name TEXT NOT NULL DEFAULT ''", false},
    {"`updated_at` datetime NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP",
     "updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP", false},
    {"`visit_date` date DEFAULT NULL", "visit_date TEXT DEFAULT NULL", false},
    {"`ratio` double", "ratio REAL", false},
    {"`body` longtext", "body TEXT", false},
    {"`photo` longblob", "photo BLOB", false},
    {"PRIMARY KEY (`id`)", "PRIMARY KEY (`id`)", false},
    {"KEY `k1` (`name`)", nullptr, false},
    {"UNIQUE KEY `u1` (`name`)", nullptr, false},
    {"CONSTRAINT fk FOREIGN KEY (a) REFERENCES b (id)", nullptr, false},
    {"   ", nullptr, false},
};

// The ASSERT stops the test at the first missing definition, so the dereference after it never
// reads an empty optional. auto_increment_key is checked for every row, including those with no
// output.
TEST(ConvertColumn, Table) {
  for (const auto& c : kColumns) {
    auto out = convert_column(c.mysql);
    if (c.sqlite) {
      ASSERT_TRUE(out.definition.has_value()) << c.mysql;
      EXPECT_EQ(*out.definition, c.sqlite) << c.mysql;
    } else {
      EXPECT_FALSE(out.definition.has_value()) << c.mysql;
    }
    EXPECT_EQ(out.auto_increment_key, c.auto_key) << c.mysql;
  }
}

// Because id is AUTO_INCREMENT it carries PRIMARY KEY itself, so the separate PRIMARY KEY (`id`)
// clause is dropped. The comma in the 'a,b' default does not split the column. KEY k1 becomes an
// index named residents_k1, while UNIQUE KEY u1 keeps the bare name u1. The ENGINE options vanish,
// giving three statements.
TEST(MysqlCreateToSqlite, AutoIncrementKeyDropsTheKeyClauseAndIndexesAreNamed) {
  auto out = mysql_create_to_sqlite(
      "CREATE TABLE `residents` (\n"
      "  `id` int unsigned NOT NULL AUTO_INCREMENT,\n"
      "  `name` varchar(64) NOT NULL DEFAULT 'a,b',\n"
      "  `price` decimal(10,2) DEFAULT NULL,\n"
      "  PRIMARY KEY (`id`),\n"
      "  KEY `k1` (`name`),\n"
      "  UNIQUE KEY `u1` (`name`,`price`)\n"
      ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4");
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0],
            "CREATE TABLE IF NOT EXISTS residents (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT "
            "NOT NULL DEFAULT 'a,b', price REAL DEFAULT NULL)");
  EXPECT_EQ(out[1], "CREATE INDEX IF NOT EXISTS residents_k1 ON residents (name)");
  EXPECT_EQ(out[2], "CREATE UNIQUE INDEX IF NOT EXISTS u1 ON residents (name,price)");
}

// Without auto-increment, the PRIMARY KEY clause stays at the end of the body with its backticks
// removed, and the trailing semicolon is ignored.
TEST(MysqlCreateToSqlite, KeyWithoutAutoIncrementStaysAfterColumns) {
  auto out = mysql_create_to_sqlite(
      "CREATE TABLE app_settings (`k` varchar(64) NOT NULL, `v` text, PRIMARY KEY (`k`));");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0],
            "CREATE TABLE IF NOT EXISTS app_settings (k TEXT NOT NULL, v TEXT, PRIMARY KEY (k))");
}

TEST(MysqlCreateToSqlite, OtherStatementsGiveNothing) {
  EXPECT_TRUE(mysql_create_to_sqlite("DROP TABLE x").empty());
  EXPECT_TRUE(mysql_create_to_sqlite("SET NAMES utf8mb4").empty());
}

// Only lines whose first non-blank characters are -- are dropped; a -- later in a line stays.
// Statements end only at a semicolon that ends a line, so the two inserts sharing a line stay one
// statement with the inner semicolon kept. The unterminated last statement is still returned.
TEST(SplitStatements, DropsCommentLinesAndSplitsAtLineEndSemicolons) {
  auto out = split_statements(
      "-- header\n"
      "SET NAMES utf8mb4;\n"
      "CREATE TABLE a (\n  x int -- not a comment line\n);\n"
      "  -- indented comment\n"
      "INSERT INTO a VALUES (1); INSERT INTO a VALUES (2);\n"
      "SELECT 'tail'\n");
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0], "SET NAMES utf8mb4");
  EXPECT_EQ(out[1], "CREATE TABLE a (\n  x int -- not a comment line\n)");
  EXPECT_EQ(out[2], "INSERT INTO a VALUES (1); INSERT INTO a VALUES (2)");
  EXPECT_EQ(out[3], "SELECT 'tail'");
}

// The count is pinned at 24, so adding or removing a table in the schema file must change it here.
TEST(SchemaFile, EveryTableConverts) {
  std::ifstream in(find_schema_file());
  std::stringstream text;
  text << in.rdbuf();
  int tables = 0;
  for (const auto& statement : split_statements(text.str())) {
    if (statement.find("CREATE TABLE") == std::string::npos) continue;
    ++tables;
    EXPECT_FALSE(mysql_create_to_sqlite(statement).empty()) << statement;
  }
  EXPECT_EQ(tables, 24);
}

}  // namespace
}  // namespace orvel::db
