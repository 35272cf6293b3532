#pragma once
// One typed value of a form as the server takes it: blank is null, anything else must read as
// the kind asked for.

#include <string>

#include "base/json.h"

namespace orvel::client {

struct FormValue {
  bool ok = true;
  Json value;  // null for blank text
};

// A whole number (leading and trailing blanks ignored).
FormValue whole_number(const std::string& text);
// A number, fractions allowed ("12.5").
FormValue optional_number(const std::string& text);
// A date in one of the forms typed_date reads, as YYYY-MM-DD.
FormValue optional_date(const std::string& text);

}  // namespace orvel::client
