// The village's figures on a fixture where every one is known, on both databases: the age bands
// at their boundaries (both modes count alike), deaths of this year against last December,
// registers counted whatever their resident's state, party stages by stored text, veterans by
// service, and a group of figures that fails reading as zeros.

#include <gtest/gtest.h>

#include "base/clock.h"
#include "support/api_fixture.h"
#include "support/dates.h"

namespace orvel::testing {
namespace {

class StatsApiTest : public ApiTest {
 protected:
  // A birth date `years` years before today, shifted by `days` (negative: earlier).
  static std::string born(int years, int days = 0) { return date_from_today(-years, days); }
  int64_t resident(const std::string& name, const std::string& gender,
                   const std::string& birth, const std::string& id_card = "",
                   const std::string& life = "在世", const db::Value& death = {},
                   bool deleted = false) {
    return api().exec(
        "INSERT INTO residents (name, gender, birth_date, id_card, life_status, death_date, "
        "deleted_at) VALUES (%s, %s, %s, %s, %s, %s, %s)",
        {name, gender, birth.empty() ? db::Value() : db::Value(birth), id_card, life, death,
         deleted ? db::Value("2026-01-01 00:00:00") : db::Value()});
  }
};

TEST_P(StatsApiTest, EveryFigureOfAKnownVillage) {
  Date today = today_local();
  // Ages at the band boundaries: 17 turning 18 tomorrow, 18 today, 35, 36, 59, 60, 100.
  resident("十七", "男", born(18, 1));
  resident("十八", "女", born(18));
  resident("三五", "男", born(35));
  resident("三六", "女", born(36));
  resident("五九", "", born(60, 1));
  resident("六十", "未知", born(60));
  resident("百岁", "女", born(100));
  // Ages from the identity number alone: an 18-digit one of 1990 (36 to 59 until 2050), a
  // 15-digit one of 1950.
  resident("十八位", "男", "", "110101199001011234");
  resident("十五位", "男", "", "110101500101123");
  resident("无从得知", "男", "", "1101019913451234");  // no real date: age unknown
  resident("已删", "男", born(40), "", "在世", {}, true);
  std::string this_year = format_date({today.year, 1, 1});
  std::string last_december = format_date({today.year - 1, 12, 31});
  resident("今年去世", "男", born(80), "", "去世", this_year);
  resident("去年去世", "女", born(80), "", "去世", last_december);

  int64_t h1 = api().exec(
      "INSERT INTO households (household_no, head_name, remark, is_vacant) VALUES ('A', 'a', "
      "'', 1)");
  api().exec(
      "INSERT INTO households (household_no, head_name, remark, is_separated) VALUES ('B', 'b', "
      "'', 1)");
  api().exec(
      "INSERT INTO households (household_no, head_name, remark, is_vacant, deleted_at) VALUES "
      "('C', 'c', '', 1, '2026-01-01 00:00:00')");
  api().exec("INSERT INTO houses (building, room_no) VALUES ('1', '101')");
  api().exec("INSERT INTO visit_records (household_id, visit_date) VALUES (%s, %s)",
             {h1, format_date(today)});
  api().exec("INSERT INTO visit_records (household_id, visit_date) VALUES (%s, %s)",
             {h1, last_december});
  for (const char* status : {"待处理", "处理中", "已办结", "办结", "搁置"}) {
    api().exec("INSERT INTO disputes (title, status) VALUES ('d', %s)", {status});
  }
  int64_t branch = api().exec("INSERT INTO party_branches (name) VALUES ('第一支部')");
  for (const char* status : {"正式党员", "正式", "预备", "发展对象", "极积分子", "群众"}) {
    api().exec(
        "INSERT INTO party_members (name, party_status, party_branch_id, party_branch) VALUES "
        "('p', %s, %s, '第一支部')",
        {status, branch});
  }
  for (const char* service : {"现役", "现役军人", "退役军人", ""}) {
    api().exec("INSERT INTO veterans (name, service_status) VALUES ('v', %s)", {service});
  }

  auto res = api().get("/api/stats", api().viewer_token());
  ASSERT_EQ(res.status, 200) << res.body;
  const Json& s = res.json;
  const std::pair<const char*, int64_t> expected[] = {
      {"houses", 1},           {"households", 2},        {"residents", 10},
      {"male", 5},             {"female", 3},            {"gender_unknown", 2},
      {"age_0_17", 1},         {"age_18_35", 2},         {"age_36_59", 3},
      {"age_60_plus", 3},      {"age_unknown", 1},       {"elderly_60", 3},
      {"elderly_70", 2},       {"elderly_80", 1},        {"elderly_90", 1},
      {"elderly_100", 1},      {"deceased", 2},          {"deceased_year", 1},
      {"vacant_households", 1}, {"separated_households", 1}, {"visits_year", 1},
      {"visits_total", 2},     {"disputes_open", 2},     {"disputes_done", 2},
      {"disputes_total", 5},   {"party_members", 6},     {"party_full", 2},
      {"party_probation", 1},  {"party_activist", 2},    {"veterans", 4},
      {"veterans_active", 2},  {"veterans_retired", 2},  {"dibao_households", 0},
  };
  for (const auto& [key, value] : expected) EXPECT_EQ(s[key], value) << key;
  ASSERT_EQ(s["party_branches"].size(), 1u);
  EXPECT_EQ(s["party_branches"][0]["member_count"], 6);
  EXPECT_EQ(s["party_branches"][0]["full_count"], 2);
  EXPECT_EQ(s["party_branches"][0]["activist_count"], 2);
}

// Born on 29 February, today and tomorrow: the same band in both modes, by the calendar.
TEST_P(StatsApiTest, BirthdaysAtTheEdgeOfABand) {
  Date today = today_local();
  resident("今天满十八", "男", born(18));
  resident("明天满十八", "男", born(18, 1));
  // A leap-day birth: eighteen on 1 March of a common year, on 29 February of a leap year.
  int leap = today.year - 18;
  while (!is_valid_date(leap, 2, 29)) --leap;
  resident("闰日", "女", format_date({leap, 2, 29}));
  int years = today.year - leap;
  bool turned = today.month > 2 || (today.month == 2 && today.day == 29 &&
                                    is_valid_date(today.year, 2, 29));
  int age = turned ? years : years - 1;
  auto s = api().get("/api/stats", api().admin_token()).json;
  int64_t adults = 1 + (age >= 18 && age <= 35 ? 1 : 0);
  EXPECT_EQ(s["age_18_35"], adults);
  EXPECT_EQ(s["age_0_17"], 3 - adults);
}

TEST_P(StatsApiTest, AFailingGroupReadsAsZerosAndTheRestAnswers) {
  resident("甲", "男", born(30));
  api().exec("INSERT INTO veterans (name, service_status) VALUES ('v', '现役')");
  api().exec("INSERT INTO disputes (title, status) VALUES ('d', '待处理')");
  api().exec("DROP TABLE disabled_persons");
  api().exec("DROP TABLE disputes");
  auto res = api().get("/api/stats", api().admin_token());
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_EQ(res.json["disabled_persons"], 0);
  EXPECT_EQ(res.json["disputes_open"], 0);
  EXPECT_EQ(res.json["disputes_total"], 0);
  EXPECT_EQ(res.json["veterans"], 1);
  EXPECT_EQ(res.json["veterans_active"], 1);
  EXPECT_EQ(res.json["residents"], 1);
  EXPECT_EQ(res.json["age_18_35"], 1);
}

ORVEL_API_TEST_SUITE(StatsApiTest);

}  // namespace
}  // namespace orvel::testing
