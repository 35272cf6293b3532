// JSON from outside: nesting is bounded before the parser runs, and numbers out of range are
// told apart by the key they stood under instead of failing the whole text.

#include "base/json_input.h"

#include <gtest/gtest.h>

namespace orvel {
namespace {

std::string nested(int depth, const std::string& inner = "1") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

TEST(JsonInputTest, NestingIsBoundedAt64Levels) {
  EXPECT_NO_THROW(parse_outside_json(nested(64)));
  try {
    parse_outside_json(nested(65));
    FAIL() << "65 levels were accepted";
  } catch (const JsonInputError& e) {
    EXPECT_TRUE(e.too_deep);
  }
  // Brackets inside strings, escaped quotes included, are text and do not count.
  std::string brackets = R"({"a": "[[[[\"[[[[", "b": ")" + std::string(1000, '{') + R"("})";
  EXPECT_EQ(parse_outside_json(brackets).value["a"], "[[[[\"[[[[");
  // Far too deep is refused by the scan alone, whatever follows.
  EXPECT_THROW(parse_outside_json(std::string(1'000'000, '[')), JsonInputError);
}

TEST(JsonInputTest, NumbersOutOfRangeAreNamedByTheirKey) {
  const std::string long_number(5000, '7');
  struct Case {
    std::string text;
    Json value;
    std::set<std::string> keys;
    bool elsewhere;
  };
  const Case cases[] = {
      {R"({"a": 1e999, "b": 2})", {{"a", nullptr}, {"b", 2}}, {"a"}, false},
      {R"({"a": -1e999})", {{"a", nullptr}}, {"a"}, false},
      {R"({"a": )" + long_number + "}", {{"a", nullptr}}, {"a"}, false},
      {R"({"a": [1, {"x": 1e400}], "b": "1e999"})",
       {{"a", Json::array({1, {{"x", nullptr}}})}, {"b", "1e999"}},
       {"a"},
       false},
      {R"({"a\u0062": 1e999})", {{"ab", nullptr}}, {"ab"}, false},
      {"[1e999]", Json::array({nullptr}), {}, true},
      {"1e999", nullptr, {}, true},
      // In range, however written: underflow is zero, a long number of small size is fine.
      {R"({"a": 1e-999, "b": 0.)" + std::string(400, '0') + R"(5, "c": 1.7e308})",
       {{"a", 0.0}, {"b", 0.0}, {"c", 1.7e308}},
       {},
       false},
      {R"({"a": 18446744073709551615})", {{"a", 18446744073709551615ull}}, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 80));
    auto parsed = parse_outside_json(c.text);
    EXPECT_EQ(parsed.value, c.value);
    EXPECT_EQ(parsed.out_of_range_keys, c.keys);
    EXPECT_EQ(parsed.out_of_range_elsewhere, c.elsewhere);
  }
}

TEST(JsonInputTest, SyntaxErrorsSayWhere) {
  using namespace std::string_literals;
  for (const std::string& bad :
       {"{"s, R"({"a": })"s, "nul"s, R"({"a": 1e999)"s, "{\"a\": 1}\0garbage"s}) {
    SCOPED_TRACE(bad);
    try {
      parse_outside_json(bad);
      FAIL() << "accepted";
    } catch (const JsonInputError& e) {
      EXPECT_FALSE(e.too_deep);
      EXPECT_GT(e.byte, 0u);
    }
  }
  EXPECT_FALSE(parse_outside_json_or_none(R"({"a": 1e999})"));
  EXPECT_EQ(parse_outside_json_or_none(R"({"a": 1})"), (Json{{"a", 1}}));
}

}  // namespace
}  // namespace orvel
