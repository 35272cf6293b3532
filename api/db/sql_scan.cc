/*
 * Two character scans over SQL text: one drops every backtick, the other splits at commas outside
 * quotes and parentheses, tracking the open quote character and a nesting depth.
 */
#include "db/sql_scan.h"

namespace orvel::db {

std::string strip_backticks(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c != '`') out += c;
  }
  return out;
}

std::vector<std::string> split_top_level(std::string_view s) {
  std::vector<std::string> parts;
  std::string cur;
  char quote = 0;
  int depth = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (quote) {
      // The escaped character is appended without being tested, so a backslash-quoted quote does
      // not end the string.
      if (c == '\\' && i + 1 < s.size()) {
        cur += c;
        c = s[++i];
      } else if (c == quote) {
        quote = 0;
      }
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    } else if (c == ',' && depth == 0) {
      parts.push_back(cur);
      cur.clear();
      continue;
    }
    cur += c;
  }
  // The last part is always pushed: "a," gives "a" and "", and empty input gives one empty part.
  parts.push_back(cur);
  return parts;
}

}  // namespace orvel::db
