// The dashboard in both database modes: age buckets and elderly counts by the birth date or the
// identity number, deaths since the month and year counted once each, this month's movements
// counted alike in both modes (standalone timestamps are UTC), and the register counts.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "base/clock.h"
#include "support/api_fixture.h"

namespace orvel::testing {
namespace {

class DashboardApiTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    if (IsSkipped()) return;
    token_ = api().viewer_token();
    today_ = today_local();
  }
  int64_t resident(const std::string& birth, const std::string& id_card,
                   const std::string& status = "在世") {
    return api().exec(
        "INSERT INTO residents (name, birth_date, id_card, life_status) VALUES ('x', %s, %s, %s)",
        {birth.empty() ? db::Value() : db::Value(birth), id_card, status});
  }
  Json dashboard() {
    auto res = api().get("/api/dashboard", token_);
    EXPECT_EQ(res.status, 200) << res.body;
    return res.json;
  }
  // "label:count" of a list of the answer.
  static std::vector<std::string> counts(const Json& list) {
    std::vector<std::string> out;
    for (const auto& item : list) {
      out.push_back(item["label"].get<std::string>() + ":" +
                    std::to_string(item["count"].get<int64_t>()));
    }
    return out;
  }
  std::string years_ago(int years, int days_later = 0) const {
    std::tm tm{};
    tm.tm_year = today_.year - years - 1900;
    tm.tm_mon = today_.month - 1;
    tm.tm_mday = today_.day + days_later;
    tm.tm_hour = 12;
    std::mktime(&tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
  }
  // An 18-character number for the birth date (YYYY-MM-DD); its check character is not read.
  static std::string id_for(const std::string& birth) {
    return "430102" + birth.substr(0, 4) + birth.substr(5, 2) + birth.substr(8, 2) + "1230";
  }
  std::string token_;
  Date today_;
};

TEST_P(DashboardApiTest, AgesFromBirthDateOrIdentityNumber) {
  struct Case {
    std::string what, birth, id_card;
    std::string bucket;
  };
  std::string fifteen = "430102" + years_ago(70).substr(2, 2) + "0101123";
  const Case cases[] = {
      {"born today", years_ago(0), "", "0-17"},
      {"18 tomorrow", years_ago(18, 1), "", "0-17"},
      {"18 today", years_ago(18), "", "18-35"},
      {"35 years", years_ago(35), "", "18-35"},
      {"36 years", years_ago(36), "", "36-59"},
      {"60 years", years_ago(60), "", "60+"},
      {"birth date with a time", years_ago(83) + " 08:00:00", "", "60+"},
      {"by an 18-character number", "", id_for(years_ago(92)), "60+"},
      {"by a 15-character number", "", fifteen, "60+"},
      {"a number giving 130", "", id_for(years_ago(130)), "未知"},
      {"a birth date giving 130", years_ago(130), "", "60+"},
      {"nothing", "", "", "未知"},
      {"a short number", "", "4301021990", "未知"},
  };
  std::map<std::string, int64_t> expected;
  for (const auto& c : cases) {
    resident(c.birth, c.id_card);
    ++expected[c.bucket];
  }
  resident(years_ago(40), "", "去世");  // the deceased are not counted
  auto d = dashboard();
  for (const auto& group : d["age_groups"]) {
    EXPECT_EQ(group["count"], expected[group["label"]]) << group["label"];
  }
  EXPECT_EQ(counts(d["elderly_stats"]),
            (std::vector<std::string>{"60岁及以上:5", "70岁及以上:4", "80岁及以上:3",
                                      "90岁及以上:2", "100岁及以上:1"}));
  EXPECT_EQ(d["elderly_stats"][2]["threshold"], 80);
  EXPECT_EQ(d["totals"]["residents"], 13);
  EXPECT_EQ(d["totals"]["deceased"], 1);
}

TEST_P(DashboardApiTest, DeathsCountOncePerResidentSinceTheMonthAndYear) {
  Date month{today_.year, today_.month, 1};
  std::string in_month = format_date(month);
  std::string last_year = std::to_string(today_.year - 1) + "-06-01";
  auto dead = [&](const std::string& death_date) {
    int64_t id = resident("", "", "去世");
    if (!death_date.empty())
      api().exec("UPDATE residents SET death_date=%s WHERE id=%s", {death_date, id});
    return id;
  };
  dead(in_month);
  dead(last_year);
  int64_t undated = dead("");
  int64_t undated_old = dead("");
  int64_t binned = dead(in_month);
  api().exec("UPDATE residents SET deleted_at='2024-01-01' WHERE id=%s", {binned});
  {
    auto conn = api().db().scope();
    // Three decease entries this month for one undated death, one long ago for the other.
    for (int i = 0; i < 3; ++i) {
      conn->execute(
          "INSERT INTO change_logs (entity_type, entity_id, action, field_name) VALUES "
          "('resident', %s, 'decease', 'life_status')",
          {undated});
    }
    conn->execute(
        "INSERT INTO change_logs (entity_type, entity_id, action, field_name, created_at) VALUES "
        "('resident', %s, 'decease', 'life_status', '2000-01-01 00:00:00')",
        {undated_old});
  }
  auto d = dashboard();
  EXPECT_EQ(d["death"]["month"], 2);
  EXPECT_EQ(d["death"]["year"], 2);
  EXPECT_EQ(d["death"]["total"], 4);
  EXPECT_EQ(d["month"]["decease"], 2);
}

// An entry made at 00:30 local time on the first of the month is this month's in both modes,
// one made at 23:30 on the last day before is not, whatever the server's time zone: standalone
// mode stores the UTC time, server mode the local one.
TEST_P(DashboardApiTest, ThisMonthIsTheLocalMonthInBothModes) {
  const char* old_tz = std::getenv("TZ");
  std::string saved = old_tz ? old_tz : "";
  setenv("TZ", "Asia/Shanghai", 1);
  tzset();
  Date today = today_local();
  Date first{today.year, today.month, 1};
  bool sqlite = GetParam() == Backend::kSqlite;
  // 00:30 local on the first is 16:30 UTC the day before; 23:30 local the day before is 15:30.
  std::string midnight_utc = utc_text_of_local_midnight(first);
  auto utc_plus = [&](int minutes) {
    std::tm tm{};
    strptime(midnight_utc.c_str(), "%Y-%m-%d %H:%M:%S", &tm);
    std::time_t t = timegm(&tm) + minutes * 60;
    std::tm out{};
    gmtime_r(&t, &out);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &out);
    return std::string(buf);
  };
  std::string inside, outside;
  if (sqlite) {
    inside = utc_plus(30);
    outside = utc_plus(-30);
  } else {
    inside = format_date(first) + " 00:30:00";
    std::tm tm{};
    tm.tm_year = first.year - 1900;
    tm.tm_mon = first.month - 1;
    tm.tm_mday = first.day;
    tm.tm_min = -30;
    tm.tm_isdst = -1;
    std::mktime(&tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    outside = buf;
  }
  for (const auto& at : {inside, outside}) {
    api().exec("INSERT INTO residents (name, created_at) VALUES ('x', %s)", {at});
    api().exec("INSERT INTO households (household_no, created_at) VALUES ('x', %s)", {at});
    api().exec(
        "INSERT INTO change_logs (entity_type, entity_id, action, created_at) VALUES "
        "('resident', 1, 'move_in', %s)",
        {at});
  }
  auto month = dashboard()["month"];
  if (old_tz) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
  EXPECT_EQ(month["new_residents"], 1);
  EXPECT_EQ(month["new_households"], 1);
  EXPECT_EQ(month["move_in"], 1);
}

TEST_P(DashboardApiTest, RegisterCountsAndGender) {
  for (const char* g : {"男", "男", "女", ""}) {
    api().exec("INSERT INTO residents (name, gender) VALUES ('x', %s)", {g});
  }
  api().exec("INSERT INTO veterans (name) VALUES ('兵')");
  auto d = dashboard();
  EXPECT_EQ(counts(d["gender"]), (std::vector<std::string>{"未知:1", "女:1", "男:2"}));
  EXPECT_EQ(d["specials"][0], (Json{{"label", "军人"}, {"count", 1}, {"ratio", 25.0}}));
  EXPECT_EQ(d["specials"][4]["label"], "残疾人");
  EXPECT_EQ(d["as_of"], format_date(today_));
  EXPECT_EQ(d["year_start"], std::to_string(today_.year) + "-01-01");
}

ORVEL_API_TEST_SUITE(DashboardApiTest);

}  // namespace
}  // namespace orvel::testing
