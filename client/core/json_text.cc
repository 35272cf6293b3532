/*
 * Reads loosely typed JSON values as a truth, a whole number or a member's text. Each function
 * tests the value's kind before calling get, so a mismatched type falls to a default instead of a
 * conversion.
 */
#include "client/core/json_text.h"

#include <charconv>

#include "base/text.h"

namespace orvel::client {

bool truthy(const Json& value) {
  if (value.is_null()) return false;
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number_integer()) return value.get<long long>() != 0;
  if (value.is_number()) return value.get<double>() != 0.0;
  if (value.is_string()) return !value.get<std::string>().empty();
  // Arrays and objects are true when they hold any element.
  return !value.empty();
}

long long as_number(const Json& value) {
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  if (value.is_number_integer()) return value.get<long long>();
  // The cast cuts a fraction toward zero, so 2.9 gives 2 and -2.9 gives -2.
  if (value.is_number()) return static_cast<long long>(value.get<double>());
  if (value.is_string()) {
    std::string text = trim(value.get<std::string>());
    long long number = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    // Only text that is wholly a whole number after trimming counts: " 42 " gives 42, while "42元"
    // and "4.2" fall through to 0.
    if (ec == std::errc() && end == text.data() + text.size()) return number;
  }
  return 0;
}

std::string member_text(const Json& object, const char* key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  return it == object.end() ? std::string() : json_text(*it);
}

}  // namespace orvel::client
