#pragma once
// JSON that came from outside (request bodies, uploaded files, token parts). One linear scan
// runs before the parser: it refuses nesting deeper than kMaxJsonDepth, because copying or
// printing a parsed value recurses once per level and a deep enough value ends the process.
// The same scan finds numbers too large for a double (1e999, thousands of digits), which the
// parser would refuse as a whole: each such number is read as null instead, and the top-level
// key it sat under is reported, so the validator can refuse that field alone.

#include <cstddef>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/json.h"

namespace orvel {

inline constexpr size_t kMaxJsonDepth = 64;

struct OutsideJson {
  Json value;
  // Keys of the top-level object under which a number out of range stood (read as null).
  std::set<std::string> out_of_range_keys;
  // A number out of range outside any top-level key (the whole text, or an array's item).
  bool out_of_range_elsewhere = false;
};

// Why outside JSON was refused; byte is where the scan or the parser stopped.
struct JsonInputError : std::runtime_error {
  JsonInputError(std::string what, size_t at, bool deep)
      : std::runtime_error(std::move(what)), byte(at), too_deep(deep) {}
  size_t byte;
  bool too_deep;
};

// Throws JsonInputError for text that is not JSON or nests too deep.
OutsideJson parse_outside_json(std::string_view text);

// The same, for callers that only want a value: nothing when the text is refused or holds a
// number out of range.
std::optional<Json> parse_outside_json_or_none(std::string_view text);

}  // namespace orvel
