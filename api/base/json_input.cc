#include "base/json_input.h"

#include <cmath>
#include <cstdlib>
#include <optional>

namespace orvel {

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_number_char(char c) {
  return is_digit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

double to_double(const std::string& s) {
  return std::strtod(s.c_str(), nullptr);
}

// Whether a number token is too large for a double. Short tokens go to strtod as they are;
// a long one (thousands of digits) is first reduced to its leading digits and its decimal
// magnitude, so the check stays linear whatever the length.
bool number_out_of_range(std::string_view tok) {
  if (tok.size() <= 100) return std::isinf(to_double(std::string(tok)));
  size_t p = tok[0] == '-' ? 1 : 0;
  size_t int_start = p;
  while (p < tok.size() && is_digit(tok[p])) ++p;
  std::string_view int_part = tok.substr(int_start, p - int_start);
  std::string_view frac_part;
  if (p < tok.size() && tok[p] == '.') {
    size_t frac_start = ++p;
    while (p < tok.size() && is_digit(tok[p])) ++p;
    frac_part = tok.substr(frac_start, p - frac_start);
  }
  long long exponent = 0;
  if (p < tok.size() && (tok[p] == 'e' || tok[p] == 'E')) {
    ++p;
    bool negative = p < tok.size() && tok[p] == '-';
    if (p < tok.size() && (tok[p] == '-' || tok[p] == '+')) ++p;
    for (; p < tok.size() && is_digit(tok[p]); ++p) {
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (tok[p] - '0');
    }
    if (negative) exponent = -exponent;
  }
  std::string digits;
  long long magnitude = 0;
  if (auto nz = int_part.find_first_not_of('0'); nz != std::string_view::npos) {
    magnitude = static_cast<long long>(int_part.size() - nz) - 1;
    digits = std::string(int_part.substr(nz, 40));
    if (digits.size() < 40) digits += std::string(frac_part.substr(0, 40 - digits.size()));
  } else if (auto fz = frac_part.find_first_not_of('0'); fz != std::string_view::npos) {
    magnitude = -static_cast<long long>(fz) - 1;
    digits = std::string(frac_part.substr(fz, 40));
  } else {
    return false;  // zero, however it is written
  }
  std::string short_form =
      digits.substr(0, 1) + "." + digits.substr(1) + "e" + std::to_string(magnitude + exponent);
  return std::isinf(to_double(short_form));
}

// The scan of one text; see the header.
class Scan {
 public:
  explicit Scan(std::string_view text) : text_(text) {}

  // Returns the text to hand to the parser (the input itself unless a number was replaced).
  std::string_view run(OutsideJson* out) {
    size_t i = 0;
    while (i < text_.size()) {
      char c = text_[i];
      if (c == '"') {
        i = string_end(i);
      } else if (c == '{' || c == '[') {
        if (++depth_ > kMaxJsonDepth) {
          throw JsonInputError(
              "JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels", i, true);
        }
        if (depth_ == 1) {
          top_is_object_ = c == '{';
          expect_key_ = top_is_object_;
          has_key_ = false;
        }
        ++i;
      } else if (c == '}' || c == ']') {
        if (depth_ > 0) --depth_;
        ++i;
      } else if (c == ',') {
        if (depth_ == 1 && top_is_object_) {
          expect_key_ = true;
          has_key_ = false;
        }
        ++i;
      } else if (c == '-' || is_digit(c)) {
        size_t start = i;
        while (i < text_.size() && is_number_char(text_[i])) ++i;
        if (number_out_of_range(text_.substr(start, i - start))) replace_number(start, i, out);
      } else {
        ++i;
      }
    }
    if (copied_ == 0) return text_;
    rewritten_.append(text_.substr(copied_));
    return rewritten_;
  }

 private:
  // Index after the string starting at i; an unterminated one runs to the end (the parser
  // reports it). A key of the top-level object is remembered.
  size_t string_end(size_t i) {
    size_t start = i++;
    while (i < text_.size() && text_[i] != '"') i += text_[i] == '\\' ? 2 : 1;
    if (i >= text_.size()) return text_.size();
    ++i;
    if (depth_ == 1 && top_is_object_ && expect_key_) {
      Json key = Json::parse(text_.substr(start, i - start), nullptr, false);
      has_key_ = key.is_string();
      if (has_key_) key_ = key.get<std::string>();
      expect_key_ = false;
    }
    return i;
  }

  void replace_number(size_t start, size_t end, OutsideJson* out) {
    rewritten_.append(text_.substr(copied_, start - copied_));
    rewritten_ += "null";
    copied_ = end;
    if (depth_ >= 1 && top_is_object_ && has_key_) {
      out->out_of_range_keys.insert(key_);
    } else {
      out->out_of_range_elsewhere = true;
    }
  }

  std::string_view text_;
  std::string rewritten_;
  size_t copied_ = 0;
  size_t depth_ = 0;
  bool top_is_object_ = false;
  bool expect_key_ = false;
  bool has_key_ = false;
  std::string key_;
};

}  // namespace

OutsideJson parse_outside_json(std::string_view text) {
  // JSON has no place for a NUL byte; the parser would take it for the end of the text and
  // let whatever follows pass unread.
  if (auto nul = text.find('\0'); nul != std::string_view::npos) {
    throw JsonInputError("NUL byte in JSON text", nul, false);
  }
  OutsideJson out;
  Scan scan(text);
  std::string_view checked = scan.run(&out);
  try {
    out.value = Json::parse(checked);
  } catch (const Json::parse_error& e) {
    throw JsonInputError(e.what(), e.byte, false);
  } catch (const Json::exception& e) {
    throw JsonInputError(e.what(), 0, false);
  }
  return out;
}

std::optional<Json> parse_outside_json_or_none(std::string_view text) {
  try {
    auto parsed = parse_outside_json(text);
    if (!parsed.out_of_range_keys.empty() || parsed.out_of_range_elsewhere) return std::nullopt;
    return std::move(parsed.value);
  } catch (const JsonInputError&) {
    return std::nullopt;
  }
}

}  // namespace orvel
