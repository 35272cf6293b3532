#pragma once
// Small text helpers shared by every module. Text is UTF-8 throughout.

#include <string>
#include <string_view>
#include <vector>

namespace orvel {

// Removes blanks from both ends: ASCII ones and the Unicode ones users paste (ideographic
// space U+3000, no-break space, ...), the same set as Python's str.strip.
std::string trim(std::string_view s);

std::string to_lower_ascii(std::string_view s);
bool starts_with_ci(std::string_view s, std::string_view prefix);
bool ends_with_ci(std::string_view s, std::string_view suffix);

// Number of Unicode code points (what users and validation count as characters).
size_t utf8_length(std::string_view s);
// The first n code points.
std::string utf8_prefix(std::string_view s, size_t n);
// The code points as separate strings.
std::vector<std::string> utf8_chars(std::string_view s);

std::vector<std::string> split(std::string_view s, char sep);

// Non-empty and made of ASCII digits only.
bool is_all_digits(std::string_view s);

// A floating number written the way the register always wrote it: "3.0", "2.5", "1e-07".
std::string float_text(double d);
std::string join(const std::vector<std::string>& parts, std::string_view sep);

}  // namespace orvel
