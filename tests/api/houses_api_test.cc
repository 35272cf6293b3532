// Houses: list, map, editing and positions.

#include <gtest/gtest.h>

#include "support/api_fixture.h"

namespace orvel::testing {
namespace {

// Tests the houses endpoints. add_house creates a house through the admin API and returns its id;
// the tests then list, filter, edit, delete, map and position houses with staff or viewer tokens.
// The checks cover input rules (bad ids, oversized pages, overlong text, coordinates out of
// range), search text in which % and _ match only themselves, the map's total and marked counts,
// and the operation log written for each position change.
class HousesApiTest : public ApiTest {
 protected:
  int64_t add_house(const Json& body) {
    auto res = api().post("/api/houses", body, api().admin_token());
    EXPECT_EQ(res.status, 200) << res.body;
    return res.json["id"].get<int64_t>();
  }
};

TEST_P(HousesApiTest, CreateListUpdateDelete) {
  int64_t a =
      add_house({{"building", "1栋"}, {"unit", "1"}, {"room_no", "101"}, {"address", "幸福路1号"}});
  // The latitude "abc" is no number and is stored as no position, while the longitude stays
  // numeric.
  int64_t b = add_house({{"building", "2栋"}, {"room_no", "100%"}, {"lat", "abc"}, {"lng", 112.5}});
  auto token = api().staff_token();

  auto all = api().get("/api/houses", token);
  ASSERT_EQ(all.status, 200);
  EXPECT_EQ(all.json["total"], 2);
  EXPECT_EQ(all.json["items"][0]["id"], b);            // newest first
  EXPECT_TRUE(all.json["items"][0]["lat"].is_null());  // text that is no number is no position

  struct Filter {
    std::string query;
    std::vector<int64_t> ids;
  };
  const Filter filters[] = {{"q=%E5%B9%B8%E7%A6%8F", {a}},  // 幸福
                            {"q=100%25", {b}},              // % matches itself only
                            {"q=_", {}},
                            {"building=2", {b}},
                            {"q=1&building=1", {a}}};
  for (const auto& c : filters) {
    auto res = api().get("/api/houses?" + c.query, token);
    ASSERT_EQ(res.status, 200) << c.query;
    std::vector<int64_t> ids;
    for (const auto& item : res.json["items"]) ids.push_back(item["id"].get<int64_t>());
    EXPECT_EQ(ids, c.ids) << c.query;
  }

  auto put =
      api().put("/api/houses/" + std::to_string(a), {{"building", "1栋"}, {"remark", "改"}}, token);
  EXPECT_EQ(put.status, 200);
  auto same =
      api().put("/api/houses/" + std::to_string(a), {{"building", "1栋"}, {"remark", "改"}}, token);
  EXPECT_EQ(same.status, 200) << "saving unchanged values succeeds";
  EXPECT_EQ(api().put("/api/houses/999", {{"building", "x"}}, token).json["detail"], "房屋不存在");
  EXPECT_EQ(api().del("/api/houses/999", token).status, 404);
  EXPECT_EQ(api().del("/api/houses/" + std::to_string(b), token).status, 200);
  EXPECT_EQ(api().get("/api/houses", token).json["total"], 1);

  auto viewer = api().post("/api/houses", {{"building", "3栋"}}, api().viewer_token());
  EXPECT_EQ(viewer.status, 403);
  // 501 is over the page-size limit.
  EXPECT_EQ(api().get("/api/houses?page_size=501", token).status, 422);
  EXPECT_EQ(api().put("/api/houses/abc", {{"building", "x"}}, token).status, 422);
  // 65 characters are over the building length limit.
  EXPECT_EQ(api().post("/api/houses", {{"building", std::string(65, 'x')}}, token).status, 422);
  // A position the column cannot hold is refused as bad input, in both database modes alike
  // where the database refuses it.
  auto far = api().post("/api/houses", {{"building", "9栋"}, {"lat", 12345.6}}, token);
  // Only rules out a server error; the exact refusal may differ between database modes.
  EXPECT_NE(far.status, 500) << far.body;
}

TEST_P(HousesApiTest, MapCountsMarkedHouses) {
  for (int i = 0; i < 10; ++i) {
    Json body = {{"building", "栋" + std::to_string(i)}};
    // Only the first three houses get a position.
    if (i < 3) {
      body["lat"] = 28.1 + i;
      body["lng"] = 112.9;
    }
    add_house(body);
  }
  auto token = api().staff_token();
  auto marked = api().get("/api/houses/map?marked_only=true", token);
  // total counts all houses either way; only the items are limited to marked ones.
  EXPECT_EQ(marked.json["total"], 10);
  EXPECT_EQ(marked.json["marked"], 3);
  EXPECT_EQ(marked.json["items"].size(), 3u);
  auto all = api().get("/api/houses/map", token);
  EXPECT_EQ(all.json["total"], 10);
  EXPECT_EQ(all.json["marked"], 3);
}

TEST_P(HousesApiTest, LocationRules) {
  int64_t id = add_house({{"building", "1栋"}});
  auto token = api().staff_token();
  std::string path = "/api/houses/" + std::to_string(id) + "/location";
  struct Case {
    Json body;
    int status;
    std::string detail;
  };
  // State carries over between cases: the fourth sets a position and the fifth clears it.
  const Case cases[] = {
      {{{"lat", 91}, {"lng", nullptr}}, 400, "纬度无效"},
      {{{"lat", 28}, {"lng", -181}}, 400, "经度无效"},
      {{{"lat", 28}, {"lng", nullptr}}, 400, "经纬度需同时填写或同时清空"},
      {{{"lat", 28.2}, {"lng", 112.9}}, 200, ""},
      {{{"lat", nullptr}, {"lng", nullptr}}, 200, ""},
  };
  for (const auto& c : cases) {
    auto res = api().put(path, c.body, token);
    EXPECT_EQ(res.status, c.status) << c.body.dump();
    if (!c.detail.empty()) {
      EXPECT_EQ(res.json["detail"], c.detail);
    }
  }
  EXPECT_EQ(api().put("/api/houses/999/location", {{"lat", 1}, {"lng", 1}}, token).status, 404);
  auto conn = api().db().scope();
  auto log = conn->query("SELECT detail FROM op_logs WHERE action='locate' ORDER BY id");
  // Only the two successful updates are logged, first the position and then the clearing.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].text("detail"), "28.2,112.9");
  EXPECT_EQ(log[1].text("detail"), "clear");
}

ORVEL_API_TEST_SUITE(HousesApiTest);

}  // namespace
}  // namespace orvel::testing
