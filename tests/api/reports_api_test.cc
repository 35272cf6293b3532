// The report workbooks in both database modes, read back by openpyxl: the special-register
// report's sheets, headers, order, masking for a viewer and file names; the population report's
// reference dates, groups by building and by grid (overlapping grids counted in each row but
// once in the totals) and the age rule at its edges.

#include <gtest/gtest.h>

#include "base/clock.h"
#include "read_workbook.h"
#include "support/api_fixture.h"

namespace orvel::testing {
namespace {

// Removes the dashes from format_date's text, so a date that formats as 2020-12-31 becomes
// 20201231, the form the export file names below are checked against.
std::string compact(const Date& d) {
  std::string text = format_date(d);
  std::erase(text, '-');
  return text;
}

// Reads the detail of the newest export log row (highest id) for the target type with no target
// id. It is called right after an export request, so that request's row is the one read.
std::string last_log_detail(ApiServer& api, const std::string& target) {
  auto conn = api.db().scope();
  return conn
      ->query_one(
          "SELECT detail FROM op_logs WHERE action='export' AND target_type=%s "
          "AND target_id IS NULL ORDER BY id DESC LIMIT 1",
          {target})
      ->text("detail");
}

class SpecialReportApiTest : public ApiTest {};

// Veterans go in as 甲 then 乙, yet the sheet lists 乙 first after the header row, so each register
// sheet puts the newest row first.
TEST_P(SpecialReportApiTest, OneSheetPerRegisterNewestFirst) {
  api().exec(
      "INSERT INTO veterans (resident_id, name, id_card, phone, enlist_date) VALUES "
      "(1, '老兵甲', '110101195001010011', '13812345678', '1968-03-01')");
  // This veteran has only a name, so its enlist date is null; the check at row index 1 shows that
  // it becomes an empty cell.
  api().exec("INSERT INTO veterans (resident_id, name) VALUES (2, '老兵乙')");
  api().exec(
      "INSERT INTO dibao_households (household_id, head_name, monthly_amount, start_date) "
      "VALUES (7, '户主丙', 320.5, '2023-05-01')");

  // A staff token with no kind exports every register with numbers shown in full, and the export
  // is logged with the detail "all".
  auto res = api().get("/api/reports/special", api().staff_token());
  ASSERT_EQ(res.status, 200) << res.body;
  std::string date = compact(today_local());
  EXPECT_NE(res.header("Content-Disposition").find("special_report_" + date + ".xlsx"),
            std::string::npos);
  EXPECT_EQ(last_log_detail(api(), "report_special"), "all");
  Json book = read_back(res.body);
  ASSERT_TRUE(book.is_object());
  std::vector<std::string> titles;
  for (const auto& sheet : book["sheets"]) titles.push_back(sheet["title"]);
  // Five sheets come back in this fixed order even though only veterans and dibao have rows; a
  // register with no rows still gets a sheet with only its header.
  EXPECT_EQ(titles, (std::vector<std::string>{"军人", "党员信息", "低保户", "特困户", "残疾人"}));
  const Json& veterans = book["sheets"][0]["rows"];
  EXPECT_EQ(texts(veterans[0]), (std::vector<std::string>{
                                    "id", "name", "id_card", "phone", "gender", "service_status",
                                    "enlist_date", "discharge_date", "military_type", "rank_title",
                                    "disability_level", "merit_info", "address", "remark"}));
  // One header row plus the two veterans inserted above.
  ASSERT_EQ(veterans.size(), 3u);
  EXPECT_EQ(texts(veterans[1])[1], "老兵乙");
  EXPECT_EQ(texts(veterans[1])[6], "");  // a null date is an empty cell
  std::vector<std::string> first = texts(veterans[2]);
  EXPECT_EQ(first[1], "老兵甲");
  EXPECT_EQ(first[2], "110101195001010011");
  EXPECT_EQ(first[3], "13812345678");
  EXPECT_EQ(first[6], "1968-03-01");
  const Json& dibao = book["sheets"][2]["rows"];
  EXPECT_EQ(texts(dibao[0]),
            (std::vector<std::string>{"id", "household_id", "head_name", "id_card", "phone",
                                      "member_count", "category", "monthly_amount", "start_date",
                                      "address", "remark"}));
  EXPECT_EQ(texts(dibao[1])[2], "户主丙");
  // The amount is compared as a number, so how the workbook writes 320.5 as text does not matter.
  EXPECT_EQ(std::stod(texts(dibao[1])[7]), 320.5);
  EXPECT_EQ(texts(dibao[1])[8], "2023-05-01");
  EXPECT_EQ(book["sheets"][3]["rows"].size(), 1u);  // header only

  // One kind, for a viewer: numbers masked.
  res = api().get("/api/reports/special?kind=veterans", api().viewer_token());
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_NE(res.header("Content-Disposition").find("veterans_" + date + ".xlsx"),
            std::string::npos);
  book = read_back(res.body);
  ASSERT_EQ(book["sheets"].size(), 1u);
  first = texts(book["sheets"][0]["rows"][2]);
  // Masking keeps the first 4 and last 4 of the 18-character id card with 10 stars between, and
  // the first 3 and last 4 of the 11-digit phone.
  EXPECT_EQ(first[2], "1101**********0011");
  EXPECT_EQ(first[3], "138****5678");
  EXPECT_EQ(last_log_detail(api(), "report_special"), "veterans");

  // An empty kind is treated like no kind: all five sheets come back.
  EXPECT_EQ(read_back(api().get("/api/reports/special?kind=", api().viewer_token()).body)["sheets"]
                .size(),
            5u);
  // "houses" is not a register, and "Veterans" differs from "veterans" only in case. Both are
  // refused with 400, and the detail repeats the kind as it was given.
  for (const char* kind : {"houses", "Veterans"}) {
    res = api().get(std::string("/api/reports/special?kind=") + kind, api().viewer_token());
    EXPECT_EQ(res.status, 400) << kind;
    EXPECT_EQ(res.json["detail"], std::string("不支持专项：") + kind);
  }
}

ORVEL_API_TEST_SUITE(SpecialReportApiTest);

// Buildings 1栋, " 2栋 " (stored untrimmed), 3栋 and one without a name; grid 甲网格 lists 1栋
// and 2栋 in its building rows, 乙网格 lists 2栋 in its buildings text only, and a deleted grid
// left a row for 3栋. Ages at 2020-12-31.
class PopulationReportApiTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    if (IsSkipped()) return;
    // The binned household's building is also 1栋, but after the soft delete below its resident is
    // counted under no building, not under 1栋.
    int64_t one = household_in("1栋"), two = household_in(" 2栋 "), three = household_in("3栋");
    int64_t unnamed = household_in("");
    int64_t no_house = api().exec("INSERT INTO households (household_no) VALUES ('n')");
    int64_t binned = household_in("1栋");
    api().exec("UPDATE households SET deleted_at='2024-01-01 00:00:00' WHERE id=%s", {binned});

    resident(one, "男", "2010-06-01", "");                   // 10 → 0-17
    resident(one, "女", "1985-12-31", "");                   // 35 on the day → 18-35
    resident(one, "未知", "", "110101196012310010");         // 60 from the number → 60+
    resident(two, "男", "", "110101601231001");              // 15 digits: no age
    resident(two, "女", "1960-12-31", "");                   // 60 on the day → 60+
    resident(unnamed, "男", "2021-05-01", "");               // not born yet: 0 → 0-17
    resident(three, "女", "", "11010A199001010012");         // a letter inside: no age
    resident(no_house, "男", "1990-01-01", "");              // 30 → 18-35
    resident(binned, "女", "1970-05-05", "");                // household in the bin: 36-59
    resident(0, "男", "1950-01-01", "");                     // no household: 60+
    int64_t dead = resident(three, "男", "1990-01-01", "");  // not counted
    api().exec("UPDATE residents SET life_status='去世' WHERE id=%s", {dead});
    int64_t gone = resident(one, "男", "1990-01-01", "");  // not counted
    api().exec("UPDATE residents SET deleted_at='2024-01-01 00:00:00' WHERE id=%s", {gone});

    // 甲网格 names its buildings only through grid_buildings rows, with empty buildings text. Grid
    // 999 is never inserted, so the 3栋 row points at no grid.
    int64_t first = api().exec("INSERT INTO grids (name, buildings) VALUES ('甲网格', '')");
    api().exec("INSERT INTO grid_buildings (grid_id, building) VALUES (%s, '1栋'), (%s, '2栋')",
               {first, first});
    api().exec("INSERT INTO grids (name, buildings) VALUES ('乙网格', '2栋')");
    api().exec("INSERT INTO grid_buildings (grid_id, building) VALUES (999, '3栋')");
  }

  // Each call makes a new house with the given building and a household on it, numbered "h" plus
  // the house id, and returns the household id.
  int64_t household_in(const std::string& building) {
    int64_t house = api().exec("INSERT INTO houses (building) VALUES (%s)", {building});
    return api().exec("INSERT INTO households (house_id, household_no) VALUES (%s, %s)",
                      {house, "h" + std::to_string(house)});
  }
  // A household of 0 stores a null household, and an empty birth date stores a null date. The id
  // card is stored as given, even when empty. Returns the new resident's id.
  int64_t resident(int64_t household, const std::string& gender, const std::string& birth,
                   const std::string& id_card) {
    return api().exec(
        "INSERT INTO residents (household_id, name, gender, birth_date, id_card) "
        "VALUES (%s, 'x', %s, %s, %s)",
        {household ? db::Value(household) : db::Value(), gender,
         birth.empty() ? db::Value() : db::Value(birth), id_card});
  }
  // Always asks as a viewer and expects 200. If asked, it copies the response out, and it returns
  // the workbook read back.
  Json report(const std::string& query, HttpResult* res = nullptr) {
    auto got = api().get("/api/reports/population?" + query, api().viewer_token());
    EXPECT_EQ(got.status, 200) << got.body;
    if (res) *res = got;
    return read_back(got.body);
  }
  // Turns each row of a sheet into its cells' texts.
  static std::vector<std::vector<std::string>> rows_of(const Json& sheet) {
    std::vector<std::vector<std::string>> out;
    for (const auto& row : sheet["rows"]) out.push_back(texts(row));
    return out;
  }
};

using Rows = std::vector<std::vector<std::string>>;
const std::vector<std::string> kHeader = {"分组", "人数",  "男",    "女",  "未知性别",
                                          "0-17", "18-35", "36-59", "60+", "未知年龄"};
// 12 residents are inserted; removing the deceased one and the soft-deleted one leaves 10: 5 men,
// 4 women and 1 of unknown gender. The age columns sum to 10: 2 + 2 + 1 + 3 + 2.
const std::vector<std::string> kTotal = {"合计", "10", "5", "4", "1", "2", "2", "1", "3", "2"};
const Rows kAgeSummary = {{"年龄段", "人数"}, {"0-17", "2"}, {"18-35", "2"},
                          {"36-59", "1"},     {"60+", "3"},  {"未知年龄", "2"}};

TEST_P(PopulationReportApiTest, GroupsByBuilding) {
  HttpResult res;
  Json book = report("year=2020", &res);
  ASSERT_TRUE(book.is_object());
  ASSERT_EQ(book["sheets"].size(), 3u);
  EXPECT_EQ(rows_of(book["sheets"][0]), (Rows{{"系统", "乡簿系统"},
                                              {"报表", "人口结构年报"},
                                              {"周期", "2020年"},
                                              {"统计日", "2020-12-31"},
                                              {"分组", "按楼栋"},
                                              {"说明", "仅统计在世且未删除居民"}}));
  EXPECT_EQ(book["sheets"][1]["title"], "分组明细");
  // " 2栋 " appears here as 2栋. 未填楼栋 holds 4 residents: the one in the unnamed building, the one
  // whose household has no house, the one in the binned household and the one with no household.
  EXPECT_EQ(rows_of(book["sheets"][1]),
            (Rows{kHeader,
                  {"1栋", "3", "1", "1", "1", "1", "1", "0", "1", "0"},
                  {"2栋", "2", "1", "1", "0", "0", "0", "0", "1", "1"},
                  {"3栋", "1", "0", "1", "0", "0", "0", "0", "0", "1"},
                  {"未填楼栋", "4", "3", "1", "0", "1", "1", "1", "1", "0"},
                  kTotal}));
  EXPECT_EQ(book["sheets"][2]["title"], "年龄汇总");
  EXPECT_EQ(rows_of(book["sheets"][2]), kAgeSummary);
  EXPECT_NE(res.header("Content-Disposition")
                .find("population_2020Y_building_" + compact(today_local()) + ".xlsx"),
            std::string::npos);
  EXPECT_EQ(last_log_detail(api(), "report_population"), "2020年/building");
}

// A resident of 2栋 is in both grids' rows, yet counted once in the totals; the sheet says so.
TEST_P(PopulationReportApiTest, GroupsByGridCountEachResidentOnceInTheTotals) {
  HttpResult res;
  Json book = report("period=quarter&year=2020&quarter=4&group_by=grid", &res);
  ASSERT_TRUE(book.is_object());
  Rows about = rows_of(book["sheets"][0]);
  // The row at index 5 is not checked; index 6 carries the note that overlapping grids are counted
  // once in the totals.
  ASSERT_EQ(about.size(), 7u);
  EXPECT_EQ(about[1], (std::vector<std::string>{"报表", "人口结构季报"}));
  EXPECT_EQ(about[2], (std::vector<std::string>{"周期", "2020年Q4"}));
  EXPECT_EQ(about[3], (std::vector<std::string>{"统计日", "2020-12-31"}));
  EXPECT_EQ(about[4], (std::vector<std::string>{"分组", "按网格"}));
  EXPECT_EQ(about[6][0], "说明");
  EXPECT_NE(about[6][1].find("重叠"), std::string::npos) << about[6][1];
  // The rows sum to 12 (1 + 2 + 4 + 5) while the total stays 10, because the two 2栋 residents
  // appear under both 甲网格, through its grid_buildings rows, and 乙网格, through its buildings text.
  // 3栋's only grid row points at a missing grid, so it is listed as outside any grid.
  EXPECT_EQ(rows_of(book["sheets"][1]),
            (Rows{kHeader,
                  {"3栋（未入网格）", "1", "0", "1", "0", "0", "0", "0", "0", "1"},
                  {"乙网格", "2", "1", "1", "0", "0", "0", "0", "1", "1"},
                  {"未分楼栋（未入网格）", "4", "3", "1", "0", "1", "1", "1", "1", "0"},
                  {"甲网格", "5", "2", "2", "1", "1", "1", "0", "2", "1"},
                  kTotal}));
  EXPECT_EQ(rows_of(book["sheets"][2]), kAgeSummary);
  EXPECT_NE(res.header("Content-Disposition")
                .find("population_2020YQ4_grid_" + compact(today_local()) + ".xlsx"),
            std::string::npos);
  EXPECT_EQ(last_log_detail(api(), "report_population"), "2020年Q4/grid");
}

TEST_P(PopulationReportApiTest, PeriodFixesTheReferenceDateAndTitle) {
  Date today = today_local();
  // Current quarter from the month: May gives (5 - 1) / 3 + 1 = 2.
  int quarter = (today.month - 1) / 3 + 1;
  std::string year = std::to_string(today.year);
  struct Case {
    std::string query, report, title, date, file_part;
  };
  // With no query, the report is yearly for the current year, dated today. A future year is also
  // dated today. period=month and group_by=house fall back to the year report and to buildings. A
  // past year is dated 12-31. Quarter 7 falls back to the current quarter of 2021. Its end month
  // is 3 × quarter, two digits from format_date (quarter 2 gives 06), and the end day is 31 for Q1
  // and Q4 and 30 otherwise. An empty date or file part leaves that check out.
  const std::vector<Case> cases = {
      {"", "人口结构年报", year + "年", format_date(today), year + "Y_building"},
      {"period=year&year=" + std::to_string(today.year + 1), "人口结构年报",
       std::to_string(today.year + 1) + "年", format_date(today), ""},
      {"period=month&year=2019&group_by=house", "人口结构年报", "2019年", "2019-12-31",
       "2019Y_building"},
      {"period=quarter&year=2024&quarter=1", "人口结构季报", "2024年Q1", "2024-03-31", ""},
      {"period=quarter&year=2021&quarter=2", "人口结构季报", "2021年Q2", "2021-06-30", ""},
      {"period=quarter&year=2021&quarter=7", "人口结构季报", "2021年Q" + std::to_string(quarter),
       "2021-" + format_date(Date{2021, 3 * quarter, 1}).substr(5, 2) + "-" +
           (quarter == 1 || quarter == 4 ? "31" : "30"),
       "2021YQ" + std::to_string(quarter) + "_building"},
      {"period=quarter", "人口结构季报", year + "年Q" + std::to_string(quarter), "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    HttpResult res;
    Rows about = rows_of(report(c.query, &res)["sheets"][0]);
    ASSERT_GE(about.size(), 5u);
    EXPECT_EQ(about[1][1], c.report);
    EXPECT_EQ(about[2][1], c.title);
    if (!c.date.empty()) EXPECT_EQ(about[3][1], c.date);
    EXPECT_EQ(about[4][1], "按楼栋");
    if (!c.file_part.empty()) {
      EXPECT_NE(res.header("Content-Disposition").find("population_" + c.file_part + "_"),
                std::string::npos)
          << res.header("Content-Disposition");
    }
  }
  // Unlike the out-of-range quarter above, which falls back to the current quarter, these values
  // are rejected with 422: a negative year, a non-numeric year or quarter, or a five-digit year.
  for (const char* bad : {"year=-1", "year=abc", "quarter=x", "year=10000"}) {
    auto res = api().get(std::string("/api/reports/population?") + bad, api().viewer_token());
    EXPECT_EQ(res.status, 422) << bad;
  }
}

ORVEL_API_TEST_SUITE(PopulationReportApiTest);

}  // namespace
}  // namespace orvel::testing
