// Values written straight into an answer's text must read exactly as the Json of the same
// values dumps them: the lists write their pages that way, other answers through Json.

#include "http/json_values.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>

namespace orvel {
namespace {

std::string dumped(const db::Value& value, std::string_view column) {
  return value_to_json(value, column).dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string written(const db::Value& value, std::string_view column) {
  std::string out;
  append_json_value(out, value, column);
  return out;
}

TEST(JsonValuesTest, WrittenTextEqualsTheDumpedJson) {
  struct Case {
    db::Value value;
    std::string column;
  };
  const Case cases[] = {
      {std::string("张伟"), "name"},
      {std::string(""), "name"},
      {std::string("say \"hi\" \\ back/slash"), "remark"},
      {std::string("line\nbreak\ttab\r\b\f\x01\x1f end"), "remark"},
      {std::string("del \x7f kept"), "remark"},
      {std::string("four bytes \xF0\x9F\x98\x80"), "remark"},
      // Invalid UTF-8, each replaced as the Json writer replaces it.
      {std::string("lone \x80 continuation"), "remark"},
      {std::string("cut \xE5\xBC"), "remark"},
      {std::string("overlong \xC0\xAF"), "remark"},
      {std::string("surrogate \xED\xA0\x80"), "remark"},
      {std::string("beyond \xF4\x90\x80\x80"), "remark"},
      {std::string("five-byte lead \xF8\x88\x80\x80\x80"), "remark"},
      {int64_t{0}, "id"},
      {int64_t{-1}, "n"},
      {std::numeric_limits<int64_t>::min(), "n"},
      {std::numeric_limits<int64_t>::max(), "n"},
      {0.1, "n"},
      {3.0, "n"},
      {-0.0, "n"},
      {1e300, "n"},
      {db::Value{}, "death_date"},
      // Texts under an amount column leave as numbers when they read as one.
      {std::string("12.50"), "subsidy_amount"},
      {std::string("abc"), "subsidy_amount"},
      {std::string(""), "amount"},
      {std::string("7"), "amount_note"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(written(c.value, c.column), dumped(c.value, c.column))
        << "column " << c.column << ", value " << db::to_text(c.value);
  }
}

TEST(JsonValuesTest, RandomBytesAreWrittenAsTheJsonWriterDumpsThem) {
  unsigned seed = std::random_device{}();
  std::cout << "seed " << seed << "\n";
  std::mt19937 random(seed);
  // Whole characters and the bytes around the edges of UTF-8: ASCII and the escaped ones,
  // continuation bytes, every kind of lead byte and those no sequence may begin with.
  const std::string alphabet[] = {"a",    "\"",   "\\",   "\n",   std::string(1, '\0'),
                                  "\x1f", "\x7f", "\x80", "\xbf", "\xc0",
                                  "\xc2", "\xdf", "\xe0", "\xe4", "\xed",
                                  "\xef", "\xf0", "\xf4", "\xf5", "\xff",
                                  "张",   "é",    "\xF0\x9F\x98\x80"};
  std::uniform_int_distribution<size_t> pick(0, std::size(alphabet) - 1), length(0, 12);
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    for (size_t n = length(random); n > 0; --n) text += alphabet[pick(random)];
    std::string out;
    append_json_string(out, text);
    ASSERT_EQ(out, Json(text).dump(-1, ' ', false, Json::error_handler_t::replace))
        << "seed " << seed << ", case " << i;
  }
}

}  // namespace
}  // namespace orvel
