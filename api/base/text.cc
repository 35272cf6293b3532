/*
 * Small UTF-8 helpers. trim decodes whole code points at each end and tests them against a fixed
 * set of blanks. Counting, prefixing and splitting into characters only look for lead bytes: any
 * byte not of the form 10xxxxxx starts a new code point. The remaining helpers work on plain bytes
 * or ASCII.
 */
#include "base/text.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace orvel {

namespace {

bool is_blank_code_point(uint32_t cp) {
  return cp == ' ' || (cp >= 0x09 && cp <= 0x0D) || (cp >= 0x1C && cp <= 0x1F) || cp == 0x85 ||
         cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 ||
         cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

// Decodes the code point starting at i; returns its byte length (1 for a stray byte).
size_t decode_at(std::string_view s, size_t i, uint32_t* cp) {
  unsigned char c = s[i];
  // The lead byte gives the length: 110xxxxx is 2, 1110xxxx is 3 and 11110xxx is 4. A continuation
  // byte or any other byte counts as a single byte.
  size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
  // A sequence cut off by the end of the text also falls back to a single byte, so reads never
  // pass the end.
  if (i + len > s.size()) len = 1;
  if (len == 1) {
    *cp = c;
    return 1;
  }
  // 0x7F >> len keeps the lead byte's payload bits. For E4 B8 AD (len 3), 4<<12 | 0x38<<6 | 0x2D
  // gives U+4E2D. Continuation bytes are not checked.
  uint32_t v = c & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) v = (v << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  *cp = v;
  return len;
}

// Byte length of the blank at the front of s (0 when s does not start with one).
size_t leading_blank(std::string_view s) {
  if (s.empty()) return 0;
  uint32_t cp = 0;
  size_t len = decode_at(s, 0, &cp);
  return is_blank_code_point(cp) ? len : 0;
}

size_t trailing_blank(std::string_view s) {
  if (s.empty()) return 0;
  // Steps back over at most three continuation bytes to reach the lead byte of the last code
  // point.
  size_t start = s.size() - 1;
  while (start > 0 && s.size() - start < 4 &&
         (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
    --start;
  }
  uint32_t cp = 0;
  size_t len = decode_at(s, start, &cp);
  // The decoded code point must end exactly at the end of the text. Otherwise a stray tail byte
  // could be read as a blank that isn't there.
  return start + len == s.size() && is_blank_code_point(cp) ? len : 0;
}

}  // namespace

std::string trim(std::string_view s) {
  // Each pass removes one blank; for example, an ideographic space is removed as its three bytes
  // E3 80 80.
  for (size_t n; (n = leading_blank(s)) > 0;) s.remove_prefix(n);
  for (size_t n; (n = trailing_blank(s)) > 0;) s.remove_suffix(n);
  return std::string(s);
}

std::string to_lower_ascii(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char keeps UTF-8 bytes, which are negative as char, valid for
  // std::tolower.
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool starts_with_ci(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() &&
         to_lower_ascii(s.substr(0, prefix.size())) == to_lower_ascii(prefix);
}

bool ends_with_ci(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() &&
         to_lower_ascii(s.substr(s.size() - suffix.size())) == to_lower_ascii(suffix);
}

size_t utf8_length(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s) {
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

std::string utf8_prefix(std::string_view s, size_t n) {
  size_t count = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      // Stops at the (n+1)th lead byte. n = 0 gives "", and an n beyond the length gives the whole
      // text.
      if (count == n) return std::string(s.substr(0, i));
      ++count;
    }
  }
  return std::string(s);
}

std::vector<std::string> utf8_chars(std::string_view s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size(); ++i) {
    // A continuation byte at the very start becomes its own entry rather than being dropped.
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 || out.empty()) {
      out.emplace_back(1, s[i]);
    } else {
      out.back() += s[i];
    }
  }
  return out;
}

bool is_all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string float_text(double d) {
  // NaN is the only value unequal to itself.
  if (!std::isfinite(d)) return d != d ? "nan" : (d > 0 ? "inf" : "-inf");
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, d);
  std::string s(buf, res.ptr);
  // to_chars writes the shortest form that round-trips, which drops the point for whole numbers: 3
  // becomes "3" and then "3.0". "2.5" and "1e-07" are kept as written.
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s;
}

std::vector<std::string> split(std::string_view s, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  // i runs up to s.size() so the last field is always emitted. "a,,b" gives a, "", b; "" gives one
  // empty field; a trailing separator gives a trailing empty field.
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == sep) {
      out.emplace_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

}  // namespace orvel
