#pragma once
// Pieces of SQL text that routes assemble. Values are never part of them: they build patterns
// and placeholder lists whose values are bound.

#include <string>
#include <string_view>

namespace orvel {

// A LIKE pattern matching text that contains `needle` literally: %, _ and the escape character
// lose their meaning. Bind it where kLike stands: "name" + kLike. The escape character is '!',
// which needs no quoting in either dialect, unlike the backslash.
std::string like_contains(std::string_view needle);
inline constexpr const char kLike[] = " LIKE %s ESCAPE '!'";

// "%s, %s, ..." for an IN list of n bound values (n >= 1).
std::string placeholders(size_t n);

}  // namespace orvel
