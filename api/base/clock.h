#pragma once
// The server's local date and time as the register writes them.

#include <chrono>
#include <string>

namespace orvel {

// YYYY-MM-DD HH:MM:SS, local time.
std::string now_local_text();
// The same of a moment.
std::string local_text(std::chrono::system_clock::time_point at);
// YYYY-MM-DD, local date.
std::string today_local_text();
// YYYYMMDD_HHMMSS, local time (file-name stamps).
std::string now_local_stamp();

struct Date {
  int year = 0, month = 0, day = 0;
  auto operator<=>(const Date&) const = default;
};
Date today_local();
// A real calendar date from YYYY-MM-DD (exactly that form); nothing otherwise.
bool parse_iso_date(std::string_view text, Date* out);
bool is_valid_date(int year, int month, int day);
std::string format_date(const Date& d);

// The UTC time (YYYY-MM-DD HH:MM:SS) of the start of a local day.
std::string utc_text_of_local_midnight(const Date& d);

}  // namespace orvel
