#pragma once
// Dates as village staff type them and spreadsheets hold them: "1990-01-01", "1990.1.1",
// "1990/1/1", "1990年1月1日", "19900101", or any of these followed by a time of day
// ("1990-01-01 00:00:00"), read as one form. Shared by the server's imports and the desktop
// client's date fields.

#include <optional>
#include <string>
#include <string_view>

namespace orvel {

// The date as YYYY-MM-DD (a time of day dropped); nothing for text that is no real date
// (empty text included).
std::optional<std::string> typed_date(std::string_view text);

}  // namespace orvel
