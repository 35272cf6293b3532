// Dates as people type them and spreadsheets hold them, read as one form.

#include "base/typed_date.h"

#include <gtest/gtest.h>

namespace orvel::testing {
namespace {

TEST(TypedDate, ReadsTheFormsInUse) {
  const std::pair<const char*, const char*> cases[] = {
      {"1990-01-01", "1990-01-01"},
      {"1990.1.1", "1990-01-01"},
      {"19900101", "1990-01-01"},
      {" 2024/2/29 ", "2024-02-29"},
      {"1990年10月1日", "1990-10-01"},
      {"1990-01-01 00:00:00", "1990-01-01"},
      {"1990-01-01T08:30", "1990-01-01"},
      {"1990-01-01 下午", ""},
      {"2023-02-29", ""},
      {"1990.13.1", ""},
      {"199001", ""},
      {"90.1.1", ""},
      {"1899-12-31", ""},
      {"", ""},
      {"去年", ""},
  };
  for (const auto& [typed, date] : cases) {
    EXPECT_EQ(typed_date(typed).value_or(""), date) << typed;
  }
}

}  // namespace
}  // namespace orvel::testing
