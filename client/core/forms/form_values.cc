/*
 * Reads one typed form text as a FormValue. Blank text after trimming gives ok with null. Text
 * that reads fully as the kind gives ok with the value. Anything else gives ok false with null.
 */
#include "client/core/forms/form_values.h"

#include <charconv>
#include <cmath>

#include "base/text.h"
#include "base/typed_date.h"

namespace orvel::client {

FormValue whole_number(const std::string& text) {
  std::string t = trim(text);
  if (t.empty()) return {};
  long long n = 0;
  auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), n);
  // from_chars must consume the whole trimmed text, so "12a" fails. A value outside long long
  // fails with result_out_of_range, and a leading "+" is not accepted.
  if (error != std::errc() || end != t.data() + t.size()) return {false, Json()};
  return {true, Json(n)};
}

FormValue optional_number(const std::string& text) {
  std::string t = trim(text);
  if (t.empty()) return {};
  double d = 0;
  auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), d);
  // isfinite rejects "inf" and "nan", which from_chars would accept.
  if (error != std::errc() || end != t.data() + t.size() || !std::isfinite(d)) {
    return {false, Json()};
  }
  return {true, Json(d)};
}

FormValue optional_date(const std::string& text) {
  if (trim(text).empty()) return {};
  // Trimming only decides blankness; typed_date receives the untrimmed text.
  auto date = typed_date(text);
  if (!date) return {false, Json()};
  return {true, Json(*date)};
}

}  // namespace orvel::client
