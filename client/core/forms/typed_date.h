#pragma once
// Dates as village staff type them: "1990-01-01", "1990.1.1", "1990/1/1", "1990年1月1日" or
// "19900101", read as one form.

#include <optional>
#include <string>
#include <string_view>

namespace orvel::client {

// The date as YYYY-MM-DD; nothing for text that is no real date (empty text included).
std::optional<std::string> typed_date(std::string_view text);

}  // namespace orvel::client
