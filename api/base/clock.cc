/*
 * Formats the local clock as text in fixed layouts, and reads and checks YYYY-MM-DD dates. Every
 * formatter goes through local_at and format_tm: localtime_r gives the broken-down local time, and
 * strftime writes it into a 64-byte buffer that none of the fixed layouts comes near filling.
 */
#include "base/clock.h"

#include <cstdio>
#include <ctime>

namespace orvel {

namespace {
std::tm local_at(std::time_t t) {
  std::tm tm{};
  // localtime_r fills the caller's struct rather than a shared static one, so concurrent calls do
  // not overwrite each other.
  localtime_r(&t, &tm);
  return tm;
}

std::tm local_now() {
  return local_at(std::time(nullptr));
}

std::string format_tm(const std::tm& tm, const char* fmt) {
  char buf[64];
  std::strftime(buf, sizeof buf, fmt, &tm);
  return buf;
}
}  // namespace

std::string now_local_text() {
  return format_tm(local_now(), "%Y-%m-%d %H:%M:%S");
}
std::string local_text(std::chrono::system_clock::time_point at) {
  return format_tm(local_at(std::chrono::system_clock::to_time_t(at)), "%Y-%m-%d %H:%M:%S");
}
std::string today_local_text() {
  return format_tm(local_now(), "%Y-%m-%d");
}
std::string now_local_stamp() {
  return format_tm(local_now(), "%Y%m%d_%H%M%S");
}

Date today_local() {
  std::tm tm = local_now();
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

bool is_valid_date(int year, int month, int day) {
  // The range 1-9999 keeps every accepted year printable as four digits by format_date.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Gregorian rule: 1900 is not leap (divisible by 100), 2000 is (divisible by 400), so February
  // of 2000 allows day 29.
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  int max = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
  return day <= max;
}

bool parse_iso_date(std::string_view s, Date* out) {
  // Length and dash positions are checked first, so digits only reads indices 0-3, 5-6 and 8-9.
  // Signs or spaces fail the digit test.
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  auto digits = [&](size_t from, size_t n, int* v) {
    *v = 0;
    for (size_t i = from; i < from + n; ++i) {
      if (s[i] < '0' || s[i] > '9') return false;
      *v = *v * 10 + (s[i] - '0');
    }
    return true;
  };
  Date d;
  if (!digits(0, 4, &d.year) || !digits(5, 2, &d.month) || !digits(8, 2, &d.day)) return false;
  // Well-formed but impossible days, such as month 02 day 30, are rejected here.
  if (!is_valid_date(d.year, d.month, d.day)) return false;
  *out = d;
  return true;
}

std::string format_date(const Date& d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
  return buf;
}

std::string utc_text_of_local_midnight(const Date& d) {
  std::tm local{};
  local.tm_year = d.year - 1900;
  local.tm_mon = d.month - 1;
  local.tm_mday = d.day;
  // tm_isdst -1 lets mktime decide whether daylight saving applies at that midnight.
  local.tm_isdst = -1;
  std::time_t t = std::mktime(&local);
  std::tm utc{};
  // In a UTC+8 zone, for example, local midnight gives 16:00:00 of the previous day.
  gmtime_r(&t, &utc);
  return format_tm(utc, "%Y-%m-%d %H:%M:%S");
}

}  // namespace orvel
