#pragma once
// A database value as both database modes hand it back: NULL, a whole number, a floating
// number (decimals included) or text (dates as YYYY-MM-DD, timestamps as YYYY-MM-DD HH:MM:SS,
// binary data as raw bytes).

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orvel::db {

using Value = std::variant<std::monostate, int64_t, double, std::string>;
using Params = std::vector<Value>;

inline bool is_null(const Value& v) {
  return std::holds_alternative<std::monostate>(v);
}

// The value as a user would read it: NULL is empty text, 5.0 is "5", 2.5 is "2.5".
std::string to_text(const Value& v);

// Whole number of an integer, an integral double or numeric text; nothing otherwise.
std::optional<int64_t> to_int(const Value& v);

// Number of an integer, a double or numeric text; nothing otherwise.
std::optional<double> to_double(const Value& v);

// Shortest text that reads back as the same double ("5", "2.5", "0.1").
std::string format_double(double d);

}  // namespace orvel::db
