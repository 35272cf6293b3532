// Identity numbers: the parser shared with the client, the server's lighter age rules and the
// identity-number step of resident bodies.

#include "base/id_card.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

namespace orvel {
namespace {

// A fixed date keeps every expected age stable. For example, born 1949-12-31 gives 74 on
// 2024-06-15.
const Date kToday{2024, 6, 15};

struct ParseCase {
  const char* what;
  std::string input;
  std::string birth;  // empty: no parse result
  std::string gender;
  int age;
};

TEST(IdCardTest, ParsesBothFormsAndRefusesTheRest) {
  const ParseCase cases[] = {
      {"18 characters, even gender digit", "11010519491231002X", "1949-12-31", "女", 74},
      {"lower-case x with blanks around", "  11010519491231001x\t", "1949-12-31", "男", 74},
      {"15 digits read as 19YYMMDD", "110105850101001", "1985-01-01", "男", 39},
      {"15 digits, birthday today", "110105850615002", "1985-06-15", "女", 39},
      {"ideographic blank in the middle", "110105\u3000199006160011", "1990-06-16", "男", 33},
      {"plain spaces in the middle", "110105 1990 0616 0011", "1990-06-16", "男", 33},
      {"29 February of a leap year", "110105200002290011", "2000-02-29", "男", 24},
      {"born today", "110105202406150021", "2024-06-15", "女", 0},
      {"born tomorrow", "110105202406160011", "", "", 0},
      {"birth date in the future", "110105203001010011", "", "", 0},
      {"month 13", "110105199013010011", "", "", 0},
      {"day 0", "110105199001000011", "", "", 0},
      {"29 February 1900 (no leap year)", "110105190002290011", "", "", 0},
      {"born before 1900", "110105189912310011", "", "", 0},
      {"X in place 15", "11010519900101X011", "", "", 0},
      {"X in front", "X10105199001010011", "", "", 0},
      {"X in a 15-character number", "11010585010100X", "", "", 0},
      {"17 characters", "11010519900101001", "", "", 0},
      {"19 characters", "1101051990010100111", "", "", 0},
      {"letters", "11010519900101001A", "", "", 0},
      {"empty", "", "", "", 0},
      {"blanks only", " \u3000 ", "", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // All four functions must agree for each input: either each gives the same birth date, gender
    // and age, or each refuses.
    auto info = parse_id_card(c.input, kToday);
    auto birth = birth_date_from_id_card(c.input, kToday);
    auto age = age_from_id_card(c.input, kToday);
    // An empty `birth` marks an input every function must refuse, with an empty gender.
    if (c.birth.empty()) {
      EXPECT_FALSE(info.has_value());
      EXPECT_FALSE(birth.has_value());
      EXPECT_FALSE(age.has_value());
      EXPECT_EQ(gender_from_id_card(c.input, kToday), "");
      continue;
    }
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(format_date(info->birth_date), c.birth);
    EXPECT_EQ(info->gender, c.gender);
    EXPECT_EQ(info->age, c.age);
    ASSERT_TRUE(birth.has_value());
    EXPECT_EQ(format_date(*birth), c.birth);
    EXPECT_EQ(age, c.age);
    EXPECT_EQ(gender_from_id_card(c.input, kToday), c.gender);
  }
}

TEST(IdCardTest, NormalisesBlanksAndCase) {
  // Normalising only removes blanks anywhere, the ideographic blank U+3000 included, and
  // upper-cases letters. It does not validate: "abc" becomes "ABC".
  const std::pair<std::string, std::string> cases[] = {
      {" 11010519491231002x ", "11010519491231002X"},
      {"110105\u300019491231002X", "11010519491231002X"},
      {"\u30001101 0519\u3000", "11010519"},
      {"abc", "ABC"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalize_id_card(in), out) << in;
}

TEST(IdCardTest, UsesTheLocalDateByDefault) {
  Date today = today_local();
  char id[32];
  // A number built from today's date must give age 0 when no date is passed, which shows the
  // default is `today_local()`.
  std::snprintf(id, sizeof id, "110105%04d%02d%02d0011", today.year, today.month, today.day);
  EXPECT_EQ(age_from_id_card(id), 0);
}

TEST(IdCardTest, ServerAgeRules) {
  struct BirthCase {
    std::string birth;
    std::optional<int> age;
  };
  // "1990-06-16 08:00:00" is cut to its date, one day before the birthday, so the age is 33. A
  // future birth text is not refused: 2030-01-01 gives -6.
  const BirthCase births[] = {
      {"1990-06-15", 34},           {"1990-06-16 08:00:00", 33},  // cut to the date
      {"2030-01-01", -6},                                         // no bounds from a birth value
      {"1990/06/15", std::nullopt}, {"1990-02-30", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& c : births) EXPECT_EQ(age_from_birth_text(c.birth, kToday), c.age) << c.birth;

  struct IdCase {
    std::string id_card;
    std::optional<int> age;
  };
  // Unlike `normalize_id_card`, this only trims the outer blanks. A U+3000 inside leaves 19
  // characters, and the number is refused.
  const IdCase ids[] = {
      {" 110105199006150011 ", 34},
      {"11010519900615", std::nullopt},  // neither form: the list's age filter finds no age
      {"110105199006150011x", std::nullopt},
      {"110105\u3000199006150011", std::nullopt},  // only trimmed: 19 characters
      {"1101051990061", std::nullopt},
      {"110105850101001", 39},  // the 15-character form: born 1985-01-01
      {"110105190406150011", 120},
      {"110105190001010011", std::nullopt},  // 124 years
      {"110105202501010011", std::nullopt},  // not born yet
      {"110105199002300011", std::nullopt},
  };
  for (const auto& c : ids)
    EXPECT_EQ(server_age_from_id_card(c.id_card, kToday), c.age) << c.id_card;

  // `row_age` uses the birth text when it reads as a date and falls back to the identity number
  // otherwise. 2000-01-01 gives 24, and with neither value there is no age.
  EXPECT_EQ(row_age("1990-06-15", "110105200001010011", kToday), 34);
  EXPECT_EQ(row_age("", "110105200001010011", kToday), 24);
  EXPECT_EQ(row_age("unknown", "110105200001010011", kToday), 24);
  EXPECT_EQ(row_age("", "", kToday), std::nullopt);
}

TEST(IdCardTest, ResidentBodyStep) {
  using J = nlohmann::ordered_json;
  struct Case {
    const char* what;
    J in;
    J out;
  };
  const Case cases[] = {
      {"fills what the user left open",
       {{"name", "张三"},
        {"id_card", " 11010519491231002x "},
        {"gender", "未知"},
        {"birth_date", nullptr}},
       {{"name", "张三"},
        {"id_card", "11010519491231002X"},
        {"gender", "女"},
        {"birth_date", "1949-12-31"}}},
      {"blank values count as open",
       {{"id_card", "110105850101001"}, {"gender", ""}, {"birth_date", " "}},
       {{"id_card", "110105850101001"}, {"gender", "男"}, {"birth_date", "1985-01-01"}}},
      {"absent fields are added",
       {{"id_card", "110105850101001"}},
       {{"id_card", "110105850101001"}, {"gender", "男"}, {"birth_date", "1985-01-01"}}},
      {"entered values win",
       {{"id_card", "11010519491231002X"}, {"gender", "男"}, {"birth_date", "1950-01-01"}},
       {{"id_card", "11010519491231002X"}, {"gender", "男"}, {"birth_date", "1950-01-01"}}},
      {"an invalid number is only normalised",
       {{"id_card", " 1101 05x "}, {"gender", "未知"}, {"birth_date", nullptr}},
       {{"id_card", "110105X"}, {"gender", "未知"}, {"birth_date", nullptr}}},
      {"no number, nothing changes",
       {{"name", "李四"}, {"gender", "未知"}},
       {{"name", "李四"}, {"gender", "未知"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(apply_id_card_to_resident_body(c.in, kToday), c.out) << c.what;
  }
}

}  // namespace
}  // namespace orvel
