/*
 * Converts the Value variant to text, whole numbers and doubles; text is parsed with from_chars,
 * and to_int falls back on to_double for numeric text that is not a plain integer.
 */
#include "db/value.h"

#include <charconv>
#include <cmath>

namespace orvel::db {

std::string format_double(double d) {
  // Whole values under 1e15 go through int64 so they print without an exponent: 1e14 gives
  // "100000000000000", where the shortest to_chars form would be "1e+14".
  if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15) {
    return std::to_string(static_cast<int64_t>(d));
  }
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, res.ptr);
}

std::string to_text(const Value& v) {
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  if (auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
  if (auto* d = std::get_if<double>(&v)) return format_double(*d);
  return {};
}

static std::string_view trim_view(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::optional<int64_t> to_int(const Value& v) {
  if (auto* i = std::get_if<int64_t>(&v)) return *i;
  if (auto* d = std::get_if<double>(&v)) {
    if (std::isfinite(*d) && *d == std::trunc(*d)) return static_cast<int64_t>(*d);
    return std::nullopt;
  }
  if (auto* s = std::get_if<std::string>(&v)) {
    auto t = trim_view(*s);
    // from_chars takes a leading minus but not a plus, so one plus sign is dropped first.
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    int64_t out = 0;
    auto res = std::from_chars(t.data(), t.data() + t.size(), out);
    if (!t.empty() && res.ec == std::errc() && res.ptr == t.data() + t.size()) return out;
    // Text such as "12.0" or "1e3" is no integer to from_chars but reads as a whole double, giving
    // 12 and 1000; "12.5" gives nothing.
    if (auto d = to_double(v); d && *d == std::trunc(*d) && std::fabs(*d) < 9e18) {
      return static_cast<int64_t>(*d);
    }
  }
  return std::nullopt;
}

std::optional<double> to_double(const Value& v) {
  if (auto* i = std::get_if<int64_t>(&v)) return static_cast<double>(*i);
  if (auto* d = std::get_if<double>(&v)) return *d;
  if (auto* s = std::get_if<std::string>(&v)) {
    // from_chars, not strtod: the desktop client sets a locale that may use a decimal comma.
    auto t = trim_view(*s);
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    double out = 0;
    auto res = std::from_chars(t.data(), t.data() + t.size(), out);
    // The whole trimmed text must be consumed, and "inf" or "nan", which from_chars accepts, are
    // refused by the finiteness test.
    if (!t.empty() && res.ec == std::errc() && res.ptr == t.data() + t.size() &&
        std::isfinite(out)) {
      return out;
    }
  }
  return std::nullopt;
}

}  // namespace orvel::db
