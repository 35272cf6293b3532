// Grids and disputes in both database modes: buildings read from text or a list, the building
// rows and their fallback, staff and leaders, per-grid figures with a household counted in every
// grid of its building, the administrators' rights, and the dispute ledger's filters.

#include <gtest/gtest.h>

#include "base/clock.h"
#include "support/api_fixture.h"

namespace orvel::testing {
namespace {

// Formats a numeric id as path text, as in "/api/grids/" + id(g) + "/staff".
std::string id(int64_t v) {
  return std::to_string(v);
}

// Fixture for the grid tests. It fetches an administrator token and a staff token once per test.
// Its helpers create grids as the administrator and read the grid list with any token, recording a
// failure when the answer is not 200.
class GridsApiTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    // When the base fixture has skipped the test, no tokens are fetched.
    if (IsSkipped()) return;
    admin_ = api().admin_token();
    staff_ = api().staff_token();
  }
  // Posts as the administrator because staff are refused with 403 when creating a grid. Yields 0
  // when the answer carries no id, so a failed create is recorded without stopping the test.
  int64_t grid(Json body) {
    auto res = api().post("/api/grids", body, admin_);
    EXPECT_EQ(res.status, 200) << res.body;
    return res.json.value("id", int64_t{0});
  }
  // The query is appended as given, e.g. "?mine=true", and only the "items" array is returned.
  Json grids(const std::string& token, const std::string& query = "") {
    auto res = api().get("/api/grids" + query, token);
    EXPECT_EQ(res.status, 200) << res.body;
    return res.json["items"];
  }
  // A household in a house of the building; returns the household.
  int64_t household_in(const std::string& building) {
    // Every house gets room '101', which the household search by "q=101" relies on. Every head is
    // named '户主', which the dispute search and the head_name field rely on.
    int64_t house =
        api().exec("INSERT INTO houses (building, room_no) VALUES (%s, '101')", {building});
    return api().exec(
        "INSERT INTO households (household_no, head_name, house_id) VALUES ('x', '户主', %s)",
        {house});
  }
  // Tokens for the administrator and the staff user, fetched in SetUp.
  std::string admin_, staff_;
};

TEST_P(GridsApiTest, BuildingsAreReadFromTextOrList) {
  struct Case {
    std::string what;
    Json buildings;
    std::vector<std::string> expected;
  };
  // The expected lists show the parsing rules. Text is split on full-width and ASCII commas and
  // each piece is trimmed. Empty pieces and repeats are dropped, keeping the first occurrence.
  // List items that are numbers become text, and blank or null items are dropped. A null value
  // gives an empty list.
  const Case cases[] = {
      {"full-width and ASCII commas, blanks", "1栋，2栋, 3栋", {"1栋", "2栋", "3栋"}},
      {"duplicates and empty pieces", "1栋,,1栋 , ，2栋", {"1栋", "2栋"}},
      {"a list with blanks", Json::array({" 5栋", "", 6, nullptr}), {"5栋", "6"}},
      {"nothing", nullptr, {}},
  };
  // Each case makes its own grid named after the case and checks only that grid's row among all
  // listed grids.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int64_t g = grid({{"name", c.what}, {"buildings", c.buildings}});
    for (const auto& item : grids(staff_)) {
      if (item["id"] != g) continue;
      EXPECT_EQ(item["building_list"], Json(c.expected));
    }
  }
  // A grid whose building rows were lost still shows its buildings text.
  int64_t lost = grid({{"name", "lost"}, {"buildings", "7栋,8栋"}});
  // With the building rows gone, the only source left is the grid's stored buildings text, which
  // the list still splits.
  api().exec("DELETE FROM grid_buildings WHERE grid_id=%s", {lost});
  auto items = grids(staff_);
  // The lost grid was created last, so it is expected as the last item of the list.
  EXPECT_EQ(items.back()["building_list"], Json::array({"7栋", "8栋"}));
  // The display text joins the buildings with "、" rather than the commas they were entered with.
  EXPECT_EQ(items.back()["buildings"], "7栋、8栋");
}

// North covers buildings 1 and 2, and south covers 2 and 3. Household a lives in 1 (north), b in 2
// (both grids), and the third in 3 (south). Each grid therefore counts 2 households.
TEST_P(GridsApiTest, FiguresCountAHouseholdInEveryGridOfItsBuilding) {
  int64_t north = grid({{"name", "北"}, {"buildings", "1栋,2栋"}});
  int64_t south = grid({{"name", "南"}, {"buildings", "2栋,3栋"}});
  int64_t a = household_in("1栋");
  int64_t b = household_in("2栋");
  household_in("3栋");
  api().exec("UPDATE households SET deleted_at='2024-01-01' WHERE id=%s", {a});  // still counted
  Date today = today_local();
  // Visits are dated on the first day of the current month so that they fall in this month
  // whatever today is.
  std::string this_month = format_date({today.year, today.month, 1});
  // Two visits to b this month give visits_month 2 but visited_households 1. North's visit rate is
  // then 1 visited of 2 households = 50.0. A's visit in 2000 is outside the month and counts for
  // nothing.
  api().exec("INSERT INTO visit_records (household_id, visit_date) VALUES (%s, %s)",
             {b, this_month});
  api().exec("INSERT INTO visit_records (household_id, visit_date) VALUES (%s, %s)",
             {b, this_month});
  api().exec("INSERT INTO visit_records (household_id, visit_date) VALUES (%s, '2000-01-01')", {a});
  // B's open dispute counts in both grids, while a's closed one counts only in north. North has 2
  // disputes with 1 open, and south has 1 open.
  api().exec("INSERT INTO disputes (title, status, household_id) VALUES ('a', '待处理', %s)", {b});
  api().exec("INSERT INTO disputes (title, status, household_id) VALUES ('b', '已办结', %s)", {a});

  auto items = grids(staff_);
  // North was created first, so it is expected first.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]["stats"], (Json{{"households", 2},
                                     {"visits_month", 2},
                                     {"visited_households", 1},
                                     {"visit_rate", 50.0},
                                     {"disputes_total", 2},
                                     {"disputes_open", 1}}));
  EXPECT_EQ(items[1]["stats"]["households"], 2);
  EXPECT_EQ(items[1]["stats"]["disputes_open"], 1);
  auto heat = api().get("/api/dashboard", staff_).json["grid_heat"];
  ASSERT_EQ(heat.size(), 2u);
  EXPECT_EQ(heat[0]["id"], north);
  // South has b visited among its 2 households, so its rate is also 50.0.
  EXPECT_EQ(heat[1]["visit_rate"], 50.0);
  // Three households exist and a is soft-deleted, so the village total is 2. The grid figures, by
  // contrast, add up to 4.
  EXPECT_EQ(api().get("/api/dashboard", staff_).json["totals"]["households"], 2)
      << "the village total is not the sum of the grids";

  // Every house is room 101, so the search matches both of south's households, b and the third.
  // The answer also lists south's buildings.
  auto households = api().get("/api/grids/" + id(south) + "/households?q=101", staff_);
  EXPECT_EQ(households.json["total"], 2);
  EXPECT_EQ(households.json["buildings"], Json::array({"2栋", "3栋"}));
  // An unknown grid gives an empty result with 200 rather than a 404.
  EXPECT_EQ(api().get("/api/grids/999/households", staff_).json,
            (Json{{"total", 0}, {"items", Json::array()}, {"buildings", Json::array()}}));
}

TEST_P(GridsApiTest, StaffLeadersAndRights) {
  int64_t g = grid({{"name", "网格一"}});
  int64_t staff_id = api().add_user("grid_worker", "staff");
  const std::string path = "/api/grids/" + id(g) + "/staff";
  // Adding a user already on the grid updates the leader flag instead of adding a second staff
  // row, so one staff entry remains.
  ASSERT_EQ(api().post(path, {{"user_id", staff_id}}, admin_).status, 200);
  ASSERT_EQ(api().post(path, {{"user_id", staff_id}, {"is_leader", true}}, admin_).status, 200)
      << "adding twice updates the flag";
  auto item = grids(staff_)[0];
  ASSERT_EQ(item["staff"].size(), 1u);
  EXPECT_TRUE(item["staff"][0]["is_leader"]);
  EXPECT_EQ(item["leader_user_id"], staff_id);
  // The leader fields come from the staff member whose is_leader flag is set.
  EXPECT_EQ(item["leader_name"], "grid_worker（测试）");

  std::string worker = api().login("grid_worker");
  // The worker is on this grid, while the fixture's staff user is on none.
  EXPECT_EQ(grids(worker, "?mine=true").size(), 1u);
  EXPECT_EQ(grids(staff_, "?mine=true").size(), 0u);
  grid({{"name", "网格二"}});
  EXPECT_EQ(grids(admin_, "?mine=true").size(), 2u) << "administrators see every grid";

  struct Case {
    std::string what, method, path, token;
    Json body;
    int status;
    std::string detail;
  };
  // Each case fixes both the status and the exact detail text. Staff updates and deletes are
  // refused with different messages. A viewer is refused for being read-only. A blank name is
  // trimmed and then refused. An unknown grid gives 404, but an unknown user gives 400.
  const Case cases[] = {
      {"staff creates", "POST", "/api/grids", staff_, {{"name", "x"}}, 403, "仅管理员可新建网格"},
      {"staff updates",
       "PUT",
       "/api/grids/" + id(g),
       staff_,
       {{"name", "x"}},
       403,
       "仅管理员可修改网格"},
      {"viewer creates",
       "POST",
       "/api/grids",
       api().viewer_token(),
       {{"name", "x"}},
       403,
       "只读账号无写权限"},
      {"staff deletes", "DELETE", "/api/grids/" + id(g), staff_, nullptr, 403, "需要管理员权限"},
      {"blank name", "POST", "/api/grids", admin_, {{"name", " "}}, 400, "请填写网格名称"},
      {"update of no grid", "PUT", "/api/grids/999", admin_, {{"name", "x"}}, 404, "网格不存在"},
      {"staff of no grid",
       "POST",
       "/api/grids/999/staff",
       admin_,
       {{"user_id", staff_id}},
       404,
       "网格不存在"},
      {"no such user", "POST", path, admin_, {{"user_id", 999}}, 400, "用户不存在"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The method is passed as text so that one loop covers POST, PUT and DELETE. DELETE cases send
    // a null body.
    auto res = api().request(c.method, c.path, c.body, c.token);
    EXPECT_EQ(res.status, c.status) << res.body;
    EXPECT_EQ(res.json["detail"], c.detail);
  }
  ASSERT_EQ(api().del(path + "/" + id(staff_id), admin_).status, 200);
  EXPECT_TRUE(grids(staff_)[0]["staff"].empty());
  // Removal is idempotent: a user who is no longer on the grid is removed again with 200.
  EXPECT_EQ(api().del(path + "/" + id(staff_id), admin_).status, 200) << "absent: no error";
}

TEST_P(GridsApiTest, DisputesFilterByTextStatusCategoryAndWhoseTheyAre) {
  int64_t g = grid({{"name", "网格一"}});
  int64_t worker_id = api().add_user("grid_worker", "staff");
  // The worker is placed on grid g so that "mine" for him means the disputes of g.
  ASSERT_EQ(api().post("/api/grids/" + id(g) + "/staff", {{"user_id", worker_id}}, admin_).status,
            200);
  std::string worker = api().login("grid_worker");
  int64_t hh = household_in("1栋");
  auto create = [&](const std::string& token, Json body) {
    auto res = api().post("/api/disputes", body, token);
    EXPECT_EQ(res.status, 200) << res.body;
    return res.json.value("id", int64_t{0});
  };
  // Created by the staff user with a household and no grid_id, so this dispute's handler is the
  // staff user and its grid_name is null.
  int64_t mine = create(staff_, {{"title", "邻里纠纷"}, {"household_id", hh}});
  create(admin_,
         {{"title", "修路诉求"}, {"category", "诉求反映"}, {"status", "已办结"}, {"grid_id", g}});
  // The empty status ends up the same as that of a dispute created without one, as the status
  // filter shows by returning both.
  create(admin_, {{"title", "其他事"}, {"category", " "}, {"status", ""}});

  auto list = [&](const std::string& token, const std::string& query) {
    auto res = api().get("/api/disputes?" + query, token);
    EXPECT_EQ(res.status, 200) << res.body;
    std::vector<std::string> titles;
    for (const auto& d : res.json["items"]) titles.push_back(d["title"]);
    return titles;
  };
  using V = std::vector<std::string>;
  // With no filter the disputes come newest first, the reverse of their creation order.
  EXPECT_EQ(list(staff_, ""), (V{"其他事", "修路诉求", "邻里纠纷"}));
  EXPECT_EQ(list(staff_, "q=%E6%88%B7%E4%B8%BB"), V{"邻里纠纷"}) << "by the head's name";
  EXPECT_EQ(list(staff_, "status=%E5%BE%85%E5%A4%84%E7%90%86"), (V{"其他事", "邻里纠纷"}));
  EXPECT_EQ(list(staff_, "category=%E8%AF%89%E6%B1%82%E5%8F%8D%E6%98%A0"), V{"修路诉求"});
  // For the staff user, "mine" means the disputes they handle. Both disputes created by the
  // administrator are left out.
  EXPECT_EQ(list(staff_, "mine=true"), V{"邻里纠纷"});
  EXPECT_EQ(list(worker, "mine=true"), V{"修路诉求"}) << "his grid's";
  // The administrator gets all three disputes even with mine=true.
  EXPECT_EQ(list(admin_, "mine=true").size(), 3u);

  auto first = api().get("/api/disputes?mine=true", staff_).json["items"][0];
  EXPECT_EQ(first["handler_name"], "staff（测试）");
  EXPECT_EQ(first["category"], "矛盾调解");
  EXPECT_EQ(first["head_name"], "户主");
  EXPECT_TRUE(first["grid_name"].is_null());

  EXPECT_EQ(api().post("/api/disputes", {{"title", " "}}, staff_).json["detail"], "请填写标题");
  EXPECT_EQ(api().put("/api/disputes/999", {{"title", "x"}}, staff_).json["detail"], "记录不存在");
  EXPECT_EQ(api().del("/api/disputes/999", staff_).json["detail"], "记录不存在");
  // Closing the staff user's dispute leaves two closed (it and the road request) and one open,
  // which the dashboard then counts by status.
  ASSERT_EQ(
      api()
          .put("/api/disputes/" + id(mine),
               {{"title", "邻里纠纷"}, {"status", "已办结"}, {"close_date", "2024-05-01"}}, staff_)
          .status,
      200);
  auto dashboard = api().get("/api/dashboard", staff_).json["disputes"];
  EXPECT_EQ(dashboard, (Json{{"已办结", 2}, {"待处理", 1}}));
  EXPECT_EQ(api().del("/api/disputes/" + id(mine), staff_).status, 200);
  // After the delete, two disputes remain in the list.
  EXPECT_EQ(list(staff_, "").size(), 2u);
}

ORVEL_API_TEST_SUITE(GridsApiTest);

}  // namespace
}  // namespace orvel::testing
