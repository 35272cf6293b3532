/*
 * Tests adapt_sql, which rewrites MySQL statements into the SQLite dialect, and the separate rules
 * it combines. Each RewriteCase pairs an input with the exact expected output and runs as one
 * instance of a parameterised suite. Where nothing should change, the expected text equals the
 * input. Further tests call the rules singly and feed truncated text, which must not throw.
 */
#include "db/sql_adapter.h"

#include <gtest/gtest.h>

namespace orvel::db {
namespace {

struct RewriteCase {
  const char* name;
  const char* mysql;
  const char* sqlite;
};

// Per the rows: %s becomes ? everywhere, even inside a quoted literal. An upsert's conflict target
// is its first listed column, VALUES(x) becomes excluded.x, other assignments stay, and a function
// among the values leaves the statement untouched. FIELD(st,'正常','a,b',"未登记") numbers its values
// 1, 2 and 3, and anything else gets 999, so it sorts last. GROUP_CONCAT loses ORDER BY, takes its
// separator as a second argument and keeps DISTINCT only with the default comma. Once any call
// needs rewriting, every call gets an explicit separator.
const RewriteCase kCases[] = {
    {"plain select keeps text, placeholders become ?", "SELECT * FROM users WHERE id=%s AND role=%s",
     "SELECT * FROM users WHERE id=? AND role=?"},
    {"placeholder inside a literal too", "SELECT DATE_FORMAT(d, '%s') FROM t",
     "SELECT DATE_FORMAT(d, '?') FROM t"},
    {"show columns like", "SHOW COLUMNS FROM houses LIKE 'lat'",
     "SELECT name AS Field FROM pragma_table_info('houses') WHERE name='lat'"},
    {"show columns with backticks, any case, blanks", "  show columns from `houses`  ",
     "SELECT name AS Field FROM pragma_table_info('houses')"},
    {"show columns with anything after is left alone", "SHOW COLUMNS FROM houses WHERE x=1",
     "SHOW COLUMNS FROM houses WHERE x=1"},
    {"settings upsert",
     "INSERT INTO app_settings (`k`, `v`) VALUES (%s, %s) ON DUPLICATE KEY UPDATE v=VALUES(v);",
     "INSERT INTO app_settings (k, v) VALUES (?, ?) ON CONFLICT(k) DO UPDATE SET v=excluded.v"},
    {"upsert over lines, other assignments kept",
     "insert into t (a,b,c)\nvalues (%s,%s,%s)\non duplicate key update `b` = VALUES(`b`), c=c+1",
     "INSERT INTO t (a, b, c) VALUES (?,?,?) ON CONFLICT(a) DO UPDATE SET b=excluded.b, c=c+1"},
    {"upsert with a function among the values is not rewritten",
     "INSERT INTO t (a, b) VALUES (%s, NOW()) ON DUPLICATE KEY UPDATE b=VALUES(b)",
     "INSERT INTO t (a, b) VALUES (?, NOW()) ON DUPLICATE KEY UPDATE b=VALUES(b)"},
    {"field ordering", "SELECT * FROM r ORDER BY FIELD(relation,'户主'), id",
     "SELECT * FROM r ORDER BY (CASE relation WHEN '户主' THEN 1 ELSE 999 END), id"},
    {"field with several values and a comma inside quotes",
     "ORDER BY FIELD(st, '正常', 'a,b', \"未登记\")",
     "ORDER BY (CASE st WHEN '正常' THEN 1 WHEN 'a,b' THEN 2 WHEN \"未登记\" THEN 3 ELSE 999 END)"},
    {"field with one argument stays", "ORDER BY FIELD(x)", "ORDER BY FIELD(x)"},
    // Only calls without parentheses in their arguments are rewritten, so of nested calls the
    // innermost is and the outer one, now holding parentheses, stays.
    {"nested field, innermost only", "ORDER BY FIELD(FIELD(a,'x'),1)",
     "ORDER BY FIELD((CASE a WHEN 'x' THEN 1 ELSE 999 END),1)"},
    {"a word ending in field is no call", "SELECT myfield(a,b)", "SELECT myfield(a,b)"},
    {"insert ignore", "INSERT   ignore INTO t (a) VALUES (%s)", "INSERT OR IGNORE INTO t (a) VALUES (?)"},
    {"char_length", "SELECT CHAR_LENGTH(name) FROM t", "SELECT length(name) FROM t"},
    {"a join in written order", "SELECT a.id FROM (SELECT id FROM x) a straight_join t ON t.id = a.id",
     "SELECT a.id FROM (SELECT id FROM x) a CROSS JOIN t ON t.id = a.id"},
    {"a name holding straight_join is no join", "SELECT straight_joins, my_straight_join FROM t",
     "SELECT straight_joins, my_straight_join FROM t"},
    {"unsigned cast", "SELECT CAST(room_no AS UNSIGNED)", "SELECT CAST(room_no AS INTEGER)"},
    {"unsigned cast of a call is left as written", "SELECT CAST(IFNULL(name,'') AS UNSIGNED)",
     "SELECT CAST(IFNULL(name,'') AS UNSIGNED)"},
    {"group_concat distinct, ordered, separator",
     "SELECT GROUP_CONCAT(DISTINCT x ORDER BY x SEPARATOR '、') FROM t",
     "SELECT GROUP_CONCAT(x, '、') FROM t"},
    {"group_concat distinct with comma separator keeps distinct",
     "SELECT GROUP_CONCAT(DISTINCT x ORDER BY x) FROM t", "SELECT GROUP_CONCAT(DISTINCT x) FROM t"},
    {"group_concat plain stays", "SELECT GROUP_CONCAT(name) FROM t",
     "SELECT GROUP_CONCAT(name) FROM t"},
    {"every call rewritten once one needs it",
     "SELECT GROUP_CONCAT(a), GROUP_CONCAT(IFNULL(b,'') SEPARATOR ';') FROM t",
     "SELECT GROUP_CONCAT(a, ','), GROUP_CONCAT(IFNULL(b,''), ';') FROM t"},
    {"unknown MySQL constructs pass unchanged", "SELECT IF(a,1,2), NOW(), CURDATE() FROM t",
     "SELECT IF(a,1,2), NOW(), CURDATE() FROM t"},
};

// googletest finds this overload by argument-dependent lookup, so a failing case prints its name
// rather than the struct's raw bytes.
void PrintTo(const RewriteCase& c, std::ostream* os) { *os << c.name; }

class RewriteTest : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(RewriteTest, AdaptsToSqlite) {
  const auto& c = GetParam();
  EXPECT_EQ(adapt_sql(c.mysql), c.sqlite) << c.name;
}

// Instances are named by index because the case names hold spaces and non-ASCII text, which
// googletest does not allow in test names. Instance n is kCases[n].
INSTANTIATE_TEST_SUITE_P(Rules, RewriteTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::to_string(info.index); });

// A rule that does not apply returns its input unchanged, except rewrite_show_columns, which
// returns an empty optional. In FIELD(a,1,2) each value is matched as written and numbered by
// position.
TEST(RewriteRules, SeparateRulesAreUsableAlone) {
  EXPECT_FALSE(rewrite_show_columns("SELECT 1").has_value());
  EXPECT_EQ(rewrite_mysql_funcs("INSERT IGNORE INTO t VALUES (1)"),
            "INSERT OR IGNORE INTO t VALUES (1)");
  EXPECT_EQ(rewrite_field("FIELD(a,1,2)"), "(CASE a WHEN 1 THEN 1 WHEN 2 THEN 2 ELSE 999 END)");
  EXPECT_EQ(rewrite_group_concat("GROUP_CONCAT(a SEPARATOR 'x')"), "GROUP_CONCAT(a, 'x')");
  EXPECT_EQ(rewrite_on_duplicate("UPDATE t SET a=1"), "UPDATE t SET a=1");
}

// Only the absence of an exception is checked here; the text returned for these inputs is not.
TEST(RewriteRules, SurvivesUnbalancedAndTruncatedText) {
  for (const char* text : {"FIELD(", "GROUP_CONCAT(a SEPARATOR", "CAST(x AS", "SHOW COLUMNS FROM",
                           "INSERT INTO t (a VALUES", "GROUP_CONCAT(((a) SEPARATOR ','",
                           "INSERT INTO t (a) VALUES (1) ON DUPLICATE KEY UPDATE "}) {
    EXPECT_NO_THROW(adapt_sql(text)) << text;
  }
}

}  // namespace
}  // namespace orvel::db
