#pragma once
// The two small scans of SQL text that the dialect adapter and the schema conversion share.

#include <string>
#include <string_view>
#include <vector>

namespace orvel::db {

// The text without its backticks (MySQL's quoting of names).
std::string strip_backticks(std::string_view s);

// The parts between the commas that stand outside quotes and parentheses, untrimmed. A
// backslash inside quotes keeps the character after it, as MySQL reads it.
std::vector<std::string> split_top_level(std::string_view s);

}  // namespace orvel::db
