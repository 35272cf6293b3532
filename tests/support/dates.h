#pragma once
// Dates relative to the server's local today, for fixtures whose meaning depends on the day.

#include <chrono>
#include <string>

#include "base/clock.h"

namespace orvel::testing {

// Today moved by whole years (same month and day), then by days; YYYY-MM-DD.
inline std::string date_from_today(int years, int days = 0) {
  Date today = today_local();
  auto point = std::chrono::sys_days(std::chrono::year_month_day(
                   std::chrono::year(today.year + years), std::chrono::month(today.month),
                   std::chrono::day(today.day))) +
               std::chrono::days(days);
  std::chrono::year_month_day ymd(point);
  return format_date({static_cast<int>(ymd.year()), static_cast<int>(unsigned(ymd.month())),
                      static_cast<int>(unsigned(ymd.day()))});
}

}  // namespace orvel::testing
