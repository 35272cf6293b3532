/*
 * Reads a typed date. The text is trimmed and any time of day is cut off, then the text is broken
 * into runs of digits. Either one 8-digit run or a 4-digit year with up to two digits each for
 * month and day is accepted. The date is then checked by is_valid_date and written by format_date.
 */
#include "base/typed_date.h"

#include <vector>

#include "base/clock.h"
#include "base/text.h"

namespace orvel {

namespace {

// The runs of digits of text, every other character a separator.
std::vector<std::string> digit_runs(std::string_view text) {
  // Starts with one empty run. A non-digit only starts a new run when the current one holds
  // digits, so "1990年1月1日" gives 1990, 1, 1 with no empty runs in between.
  std::vector<std::string> runs(1);
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      runs.back() += c;
    } else if (!runs.back().empty()) {
      runs.emplace_back();
    }
  }
  // Drops the empty run left by trailing separators such as 日.
  if (runs.back().empty()) runs.pop_back();
  return runs;
}

}  // namespace

std::optional<std::string> typed_date(std::string_view text) {
  std::string trimmed = trim(text);
  // A time of day after the date ("1990-01-01 00:00:00", "1990-01-01T08:30") is no part of it.
  size_t gap = trimmed.find_first_of(" T");
  // gap >= 6 lets an early space stay a separator: in "1990 1 1" the gap is at 4, so it is read as
  // the date's own separator.
  if (gap != std::string::npos && gap >= 6) {
    std::string clock = trim(trimmed.substr(gap + 1));
    // Whatever follows the gap may hold only digits, ':' and '.', so "1990-01-01 abc" is refused.
    bool is_clock = !clock.empty() && clock.find_first_not_of("0123456789:.") == std::string::npos;
    if (!is_clock) return std::nullopt;
    trimmed = trimmed.substr(0, gap);
  }
  auto runs = digit_runs(trimmed);
  int year = 0, month = 0, day = 0;
  // runs[0] == trimmed requires the text to be exactly the eight digits: "19900101" gives 1990,
  // 01, 01.
  if (runs.size() == 1 && runs[0].size() == 8 && runs[0] == trimmed) {
    year = std::stoi(runs[0].substr(0, 4));
    month = std::stoi(runs[0].substr(4, 2));
    day = std::stoi(runs[0].substr(6, 2));
  } else if (runs.size() == 3 && runs[0].size() == 4 && runs[1].size() <= 2 &&
             runs[2].size() <= 2) {
    // Every run here is non-empty and at most four digits long, so stoi always has digits to read
    // and cannot overflow.
    year = std::stoi(runs[0]);
    month = std::stoi(runs[1]);
    day = std::stoi(runs[2]);
  } else {
    return std::nullopt;
  }
  // Years before 1900 are refused even when the date is real.
  if (year < 1900 || !is_valid_date(year, month, day)) return std::nullopt;
  return format_date({year, month, day});
}

}  // namespace orvel
