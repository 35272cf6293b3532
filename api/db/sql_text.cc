/*
 * Builds SQL fragments with %s placeholders and the arguments to bind to them, for routes to join
 * into their statements.
 */
#include "db/sql_text.h"

#include "base/masking.h"
#include "base/pinyin.h"
#include "db/name_pinyin.h"

namespace orvel {

std::string like_contains(std::string_view needle) {
  std::string out = "%";
  for (char c : needle) {
    // Prefixing each special character with '!' makes "50%_off" become "%50!%!_off%".
    if (c == '%' || c == '_' || c == '!') out += '!';
    out += c;
  }
  return out + "%";
}

SearchCondition search_condition(const std::vector<std::string>& columns, std::string_view q,
                                 bool plain, const std::vector<std::string>& name_columns) {
  SearchCondition out;
  for (const auto& column : columns) {
    // The first term opens the group and later ones join with OR, so any number of columns yields
    // one parenthesised condition.
    out.sql += out.sql.empty() ? "(" : " OR ";
    if (!plain && is_masked_column(column)) {
      out.sql += column + " = %s";
      out.args.emplace_back(q);
    } else {
      out.sql += column + kLike;
      out.args.push_back(like_contains(q));
    }
  }
  if (auto pinyin = pinyin_query(q)) {
    for (const auto& column : name_columns) {
      // Pinyin terms use the same opener test, so the group still opens correctly when columns is
      // empty.
      out.sql += (out.sql.empty() ? "(" : " OR ") + db::pinyin_match(column);
      for (auto& arg : db::pinyin_match_args(*pinyin)) out.args.push_back(std::move(arg));
    }
  }
  // With no columns and no pinyin match, sql stays empty and args has nothing to bind.
  if (!out.sql.empty()) out.sql += ")";
  return out;
}

std::string placeholders(size_t n) {
  std::string out;
  // For n = 3 this gives "%s, %s, %s".
  for (size_t i = 0; i < n; ++i) out += i ? ", %s" : "%s";
  return out;
}

}  // namespace orvel
