#pragma once
// Rewrites a statement written in MySQL's dialect into SQLite's, just before it runs on a
// standalone connection. A thin text rewriter for the constructs the server uses, not a parser:
// everything it does not recognise passes unchanged (and fails on SQLite if SQLite lacks it).
//
// adapt_sql applies, in order: the column listing (which ends the rewrite), the upsert, FIELD
// ordering, INSERT IGNORE / CHAR_LENGTH / unsigned casts / STRAIGHT_JOIN, GROUP_CONCAT, and
// %s -> ?.

#include <optional>
#include <string>
#include <string_view>

namespace orvel::db {

std::string adapt_sql(std::string_view sql);

// SHOW COLUMNS FROM t [LIKE 'c'] -> a select of `name AS Field` from pragma_table_info.
std::optional<std::string> rewrite_show_columns(std::string_view sql);
// INSERT ... ON DUPLICATE KEY UPDATE -> INSERT ... ON CONFLICT(<first column>) DO UPDATE SET.
std::string rewrite_on_duplicate(std::string_view sql);
// FIELD(x, a1, a2, ...) -> (CASE x WHEN a1 THEN 1 ... ELSE 999 END), innermost first.
std::string rewrite_field(std::string_view sql);
// INSERT IGNORE, CHAR_LENGTH(, CAST(expr AS UNSIGNED), STRAIGHT_JOIN.
std::string rewrite_mysql_funcs(std::string_view sql);
// GROUP_CONCAT with SEPARATOR or an inner ORDER BY -> SQLite's two-argument form.
std::string rewrite_group_concat(std::string_view sql);

}  // namespace orvel::db
