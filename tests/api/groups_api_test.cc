// Villager groups in both database modes: the list in display order with household counts,
// create and update refusals, deletion only of an empty group, a group's households, and the
// assignment of a household with its history entry and its effect on the resident list.

#include <gtest/gtest.h>

#include "history_entries.h"
#include "support/api_fixture.h"

namespace orvel::testing {
namespace {

// Formats a numeric id as path text for the group routes.
std::string id(int64_t v) {
  return std::to_string(v);
}

// Fixture for the group tests. It writes with a staff token. It reads the list with a viewer token
// and flattens each group to "name:count", so that order and household counts are compared in a
// single vector.
class GroupsApiTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    if (IsSkipped()) return;
    token_ = api().staff_token();
  }
  // Yields 0 when the answer carries no id, recording the failed create.
  int64_t create(Json body) {
    auto res = api().post("/api/groups", body, token_);
    EXPECT_EQ(res.status, 200) << res.body;
    return res.json.value("id", int64_t{0});
  }
  // The query is appended as given, e.g. "?q=王".
  std::vector<std::string> names(const std::string& query = "") {
    auto res = api().get("/api/groups" + query, api().viewer_token());
    EXPECT_EQ(res.status, 200) << res.body;
    std::vector<std::string> out;
    for (const auto& g : res.json["items"]) {
      out.push_back(g["name"].get<std::string>() + ":" +
                    std::to_string(g["household_count"].get<int64_t>()));
    }
    return out;
  }
  std::string token_;
};

TEST_P(GroupsApiTest, GroupsListInDisplayOrderWithTheirHouseholds) {
  // The name is stored trimmed, so it appears as "二组". The second group with the same sort order
  // is placed after this one by id.
  int64_t b = create({{"name", " 二组 "}, {"sort_order", 2}, {"leader_name", "王组长"}});
  int64_t a = create({{"name", "一组"}, {"sort_order", 1}, {"code", "G1"}});
  create({{"name", "三组"}, {"sort_order", 2}});
  // Group b gets two live households. Group a gets only one in the recycle bin, which its count of
  // 0 leaves out.
  api().exec("INSERT INTO households (household_no, group_id) VALUES ('1', %s)", {b});
  api().exec("INSERT INTO households (household_no, group_id) VALUES ('2', %s)", {b});
  api().exec(
      "INSERT INTO households (household_no, group_id, deleted_at) VALUES ('3', %s, "
      "'2024-01-01')",
      {a});
  EXPECT_EQ(names(), (std::vector<std::string>{"一组:0", "二组:2", "三组:0"}))
      << "same sort order: by id";
  // The search matches the leader's name and, case-insensitively, the code "G1" from "g1".
  EXPECT_EQ(names("?q=王"), std::vector<std::string>{"二组:2"});
  EXPECT_EQ(names("?q=g1"), std::vector<std::string>{"一组:0"});
  auto options = api().get("/api/groups/options", api().viewer_token()).json["items"];
  ASSERT_EQ(options.size(), 3u);
  // Options carry only id, name and code, in the same display order.
  EXPECT_EQ(options[0], (Json{{"id", a}, {"name", "一组"}, {"code", "G1"}}));
  auto first = api().get("/api/groups", token_).json["items"][0];
  EXPECT_FALSE(first["created_at"].is_null());

  auto households = api().get("/api/groups/" + id(b) + "/households", token_);
  ASSERT_EQ(households.status, 200);
  EXPECT_EQ(households.json["total"], 2);
  // Household '2' was inserted after '1', so it comes first.
  EXPECT_EQ(households.json["items"][0]["household_no"], "2") << "newest first";
  EXPECT_EQ(households.json["group"]["name"], "二组");

  // Only a group without households outside the recycle bin goes.
  auto refused = api().del("/api/groups/" + id(b), token_);
  EXPECT_EQ(refused.status, 400);
  // The refusal names the number of remaining households, 2 here.
  EXPECT_EQ(refused.json["detail"], "仍有 2 户归属该组别，请先改挂其他组别或清空后再删");
  // Group a's only household is in the recycle bin, so its deletion succeeds.
  EXPECT_EQ(api().del("/api/groups/" + id(a), token_).status, 200);
  EXPECT_EQ(names(), (std::vector<std::string>{"二组:2", "三组:0"}));
}

TEST_P(GroupsApiTest, RefusalsNameTheReason) {
  int64_t g = create({{"name", "一组"}});
  struct Case {
    std::string what, method, path;
    Json body;
    int status;
    std::string detail;
  };
  // Blank names are trimmed and then refused on both create and update. Unknown groups give 404 on
  // every route. Bad sort orders fail validation with 422. Assigning to an unknown household gives
  // 404.
  const Case cases[] = {
      {"blank name", "POST", "/api/groups", {{"name", "  "}}, 400, "请填写组别名称"},
      {"blank name on update",
       "PUT",
       "/api/groups/" + id(g),
       {{"name", ""}},
       400,
       "请填写组别名称"},
      {"no such group", "PUT", "/api/groups/999", {{"name", "x"}}, 404, "组别不存在"},
      {"delete no such group", "DELETE", "/api/groups/999", nullptr, 404, "组别不存在"},
      {"households of no such group", "GET", "/api/groups/999/households", nullptr, 404,
       "组别不存在"},
      {"sort order not a number",
       "POST",
       "/api/groups",
       {{"name", "x"}, {"sort_order", "a"}},
       422,
       ""},
      {"sort order beyond the column",
       "POST",
       "/api/groups",
       {{"name", "x"}, {"sort_order", 4294967296LL}},
       422,
       ""},
      {"assign to no such household",
       "PUT",
       "/api/households/999/group",
       {{"group_id", g}},
       404,
       "户籍户不存在"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto res = api().request(c.method, c.path, c.body, token_);
    EXPECT_EQ(res.status, c.status) << res.body;
    // The 422 answers carry a validation detail rather than a message, so their cases leave the
    // detail empty and it is not compared.
    if (!c.detail.empty()) {
      EXPECT_EQ(res.json["detail"], c.detail);
    }
  }
  auto viewer = api().post("/api/groups", {{"name", "x"}}, api().viewer_token());
  EXPECT_EQ(viewer.status, 403);
  // No refused request, the viewer's included, created a group, so only the first group remains.
  EXPECT_EQ(names(), std::vector<std::string>{"一组:0"});
}

TEST_P(GroupsApiTest, AssigningAHouseholdWritesHistoryAndMovesItsResidents) {
  int64_t first = create({{"name", "一组"}, {"sort_order", 1}});
  int64_t second = create({{"name", "二组"}, {"sort_order", 2}});
  // Household A starts in the second group and B in the first, each with one resident who is its
  // head.
  int64_t hh_a =
      api().exec("INSERT INTO households (household_no, group_id) VALUES ('A', %s)", {second});
  int64_t hh_b =
      api().exec("INSERT INTO households (household_no, group_id) VALUES ('B', %s)", {first});
  api().exec("INSERT INTO residents (household_id, name, relation) VALUES (%s, '甲', '户主')",
             {hh_a});
  api().exec("INSERT INTO residents (household_id, name, relation) VALUES (%s, '乙', '户主')",
             {hh_b});
  auto residents = [&] {
    std::vector<std::string> out;
    auto res = api().get("/api/residents", token_);
    EXPECT_EQ(res.status, 200) << res.body;
    for (const auto& r : res.json["items"]) {
      if (r.contains("name") && r["name"].is_string()) out.push_back(r["name"]);
    }
    return out;
  };
  // The resident list follows the groups' sort order. B's resident 乙 is in the group with sort
  // order 1, so it comes before A's resident 甲.
  EXPECT_EQ(residents(), (std::vector<std::string>{"乙", "甲"}));

  // Only history entries written after this mark are compared.
  int64_t mark = last_change_id(api());
  const std::string path = "/api/households/" + id(hh_a) + "/group";
  ASSERT_EQ(api().put(path, {{"group_id", first}}, token_).status, 200);
  // Assigning the group the household already has still writes an entry, with equal old and new
  // values.
  ASSERT_EQ(api().put(path, {{"group_id", first}}, token_).status, 200);
  ASSERT_EQ(api().put(path, {{"group_id", nullptr}}, token_).status, 200);
  const std::string h = "household#" + id(hh_a) + "/update/group_id/";
  // Each entry reads entity, action, field, old group, new group and the detail "组别". Clearing the
  // group leaves the new value empty.
  EXPECT_EQ(changes_since(api(), mark),
            (std::vector<std::string>{h + id(second) + "/" + id(first) + "/组别",
                                      h + id(first) + "/" + id(first) + "/组别",
                                      h + id(first) + "//组别"}));
  // A is now ungrouped and is listed after B, whose household is grouped.
  EXPECT_EQ(residents(), (std::vector<std::string>{"乙", "甲"})) << "ungrouped after groups";
  ASSERT_EQ(api().put(path, {{"group_id", first}}, token_).status, 200);
  ASSERT_EQ(
      api().put("/api/households/" + id(hh_b) + "/group", {{"group_id", second}}, token_).status,
      200);
  // After the swap A is in the first group and B in the second, so 甲 now precedes 乙.
  EXPECT_EQ(residents(), (std::vector<std::string>{"甲", "乙"}));

  auto unknown = api().put(path, {{"group_id", 999}}, token_);
  // An unknown group is refused with 400, unlike an unknown household, which gives 404.
  EXPECT_EQ(unknown.status, 400);
  EXPECT_EQ(unknown.json["detail"], "组别不存在");
  auto conn = api().db().scope();
  // The newest household update log is B's move to the second group, so the refused assignment to
  // 999 wrote no log.
  EXPECT_EQ(conn->query_one("SELECT detail FROM op_logs WHERE action='update' AND "
                            "target_type='household' ORDER BY id DESC LIMIT 1")
                ->text("detail"),
            "group=" + id(second));
}

ORVEL_API_TEST_SUITE(GroupsApiTest);

}  // namespace
}  // namespace orvel::testing
