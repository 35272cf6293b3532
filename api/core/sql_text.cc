/*
 * Builds LIKE patterns escaped with '!' and comma-separated %s placeholder lists.
 */
#include "core/sql_text.h"

namespace orvel {

std::string like_contains(std::string_view needle) {
  std::string out = "%";
  for (char c : needle) {
    // Example: "50%" becomes "%50!%%".
    if (c == '%' || c == '_' || c == '!') out += '!';
    out += c;
  }
  return out + "%";
}

std::string placeholders(size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += i ? ", %s" : "%s";
  return out;
}

}  // namespace orvel
