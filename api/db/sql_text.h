#pragma once
// Pieces of SQL text that routes assemble. Values are never part of them: they build patterns
// and placeholder lists whose values are bound.

#include <string>
#include <string_view>
#include <vector>

namespace orvel {

// A LIKE pattern matching text that contains `needle` literally: %, _ and the escape character
// lose their meaning. Bind it where kLike stands: "name" + kLike. The escape character is '!',
// which needs no quoting in either dialect, unlike the backslash.
std::string like_contains(std::string_view needle);
inline constexpr const char kLike[] = " LIKE %s ESCAPE '!'";

// A search for q over columns, each joined by OR: a column contains q, except that a column
// holding identity numbers or phones (base/masking.h), for a user who sees them masked,
// matches only the whole value. A substring match would let such a user recover a masked
// number digit by digit.
//
// A q made of Latin letters alone also matches the people's names in name_columns whose pinyin
// or initials it begins, from any syllable on (db/name_pinyin.h): "zs" finds 张三.
struct SearchCondition {
  std::string sql;                // "(a LIKE %s ESCAPE '!' OR b = %s ...)"
  std::vector<std::string> args;  // to bind in order
};
SearchCondition search_condition(const std::vector<std::string>& columns, std::string_view q,
                                 bool plain, const std::vector<std::string>& name_columns = {});

// "%s, %s, ..." for an IN list of n bound values (n >= 1).
std::string placeholders(size_t n);

}  // namespace orvel
