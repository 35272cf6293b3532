// Households: list filters and order, tags, editing, soft deletion and the number check.

#include <gtest/gtest.h>

#include "history_entries.h"
#include "support/api_fixture.h"

namespace orvel::testing {
namespace {

// Tests the households list and edit endpoints through a fixture that adds groups straight into
// the database and creates households through the admin API, then reads the list's ids in order.
// The tests cover group ordering and filters, special and flag tags with member counts, number
// uniqueness among households outside the recycle bin, land-area rules, soft deletion that takes
// members along, and a history write that fails inside the creating transaction.
class HouseholdsApiTest : public ApiTest {
 protected:
  int64_t add_group(const std::string& name, int sort_order) {
    auto conn = api().db().scope();
    return conn
        ->execute("INSERT INTO village_groups (name, sort_order) VALUES (%s, %s)",
                  {name, int64_t{sort_order}})
        .lastrowid.value();
  }
  int64_t add_household(Json body) {
    auto res = api().post("/api/households", body, api().admin_token());
    EXPECT_EQ(res.status, 200) << res.body;
    // On a failed create, the expectation above fails and 0 is returned.
    return res.json.value("id", int64_t{0});
  }
  std::vector<int64_t> ids(const std::string& query) {
    // The query is appended as it is and must already be URL-encoded.
    auto res = api().get("/api/households?" + query, api().staff_token());
    EXPECT_EQ(res.status, 200) << res.body;
    std::vector<int64_t> out;
    for (const auto& item : res.json["items"]) out.push_back(item["id"].get<int64_t>());
    return out;
  }
  void sql(const std::string& statement, const db::Params& args = {}) {
    auto conn = api().db().scope();
    conn->execute(statement, args);
  }
};

TEST_P(HouseholdsApiTest, GroupsOrderTheList) {
  // Three groups share sort order 5, so their relative order depends on how the list compares
  // their names.
  int64_t g1 = add_group("一组", 5), g2 = add_group("2组", 5), g10 = add_group("10组", 5);
  int64_t first = add_group("特别组", 1);
  int64_t none = add_household({{"household_no", "A"}});
  int64_t h10 = add_household({{"household_no", "B"}, {"group_id", g10}});
  int64_t h2b = add_household({{"household_no", "Z"}, {"group_id", g2}});
  // A group id sent as a string is accepted like a number.
  int64_t h2a = add_household({{"household_no", "Y"}, {"group_id", std::to_string(g2)}});
  int64_t h1 = add_household({{"household_no", "C"}, {"group_id", g1}});
  int64_t hf = add_household({{"household_no", "D"}, {"group_id", first}, {"house_id", ""}});
  // Sort order first; groups sharing one still come as 一组, 2组, 10组, which plain text order would
  // not give. Within a group Y precedes Z although it was created later, and the household without
  // a group comes last.
  EXPECT_EQ(ids(""), (std::vector<int64_t>{hf, h1, h2a, h2b, h10, none}));
  EXPECT_EQ(ids("group_id=none"), (std::vector<int64_t>{none}));
  EXPECT_EQ(ids("group_id=" + std::to_string(g2)), (std::vector<int64_t>{h2a, h2b}));
  EXPECT_EQ(ids("group_id=abc").size(), 6u) << "letters apply no group filter";
  EXPECT_EQ(ids("q=%E4%B8%80%E7%BB%84"), (std::vector<int64_t>{h1}));  // q=一组 by group name
}

TEST_P(HouseholdsApiTest, TagsFlagsAndMemberCount) {
  int64_t a = add_household({{"household_no", "1"}, {"head_name", "张三"}});
  int64_t b = add_household({{"household_no", "2"}, {"head_name", "李四"}});
  sql("INSERT INTO dibao_households (household_id, head_name) VALUES (%s, '张三')", {a});
  sql("INSERT INTO tekun_households (household_id, head_name) VALUES (%s, '张三')", {a});
  sql("UPDATE households SET is_vacant=1, is_separated=1 WHERE id=%s", {b});
  // NULL and an empty status both count as members; deceased residents do not.
  sql("INSERT INTO residents (household_id, name, life_status) VALUES (%s, '张三', '在世'), "
      "(%s, '张妻', NULL), (%s, '张父', '去世'), (%s, '张子', '')",
      {a, a, a, a});
  sql("INSERT INTO residents (household_id, name, deleted_at) VALUES (%s, '已删', '2024-01-01 "
      "00:00:00')",
      {a});

  auto res = api().get("/api/households", api().staff_token());
  ASSERT_EQ(res.status, 200);
  std::map<int64_t, Json> by_id;
  for (const auto& item : res.json["items"]) by_id[item["id"].get<int64_t>()] = item;
  EXPECT_EQ(by_id[a]["special_tags"], "低保户、特困户");
  EXPECT_EQ(by_id[a]["flag_tags"], "");
  // Three: the living, NULL and empty statuses; the deceased and the soft-deleted resident are
  // left out.
  EXPECT_EQ(by_id[a]["member_count"], 3);
  EXPECT_EQ(by_id[b]["special_tags"], "");
  EXPECT_EQ(by_id[b]["flag_tags"], "空挂、人户分离");
  EXPECT_TRUE(by_id[a]["land_area"].is_number());

  EXPECT_EQ(ids("special=dibao"), (std::vector<int64_t>{a}));
  EXPECT_EQ(ids("flag=vacant"), (std::vector<int64_t>{b}));
  // normal means neither vacant nor separated.
  EXPECT_EQ(ids("flag=normal"), (std::vector<int64_t>{a}));
  // An unknown special value applies no filter.
  EXPECT_EQ(ids("special=other").size(), 2u);
}

TEST_P(HouseholdsApiTest, NumbersAreUniqueAmongLiveHouseholds) {
  int64_t a = add_household({{"household_no", "0101"}, {"head_name", "张三"}});
  auto token = api().staff_token();
  // The number is trimmed before the duplicate check, and the refusal names the household that
  // holds it.
  auto dup = api().post("/api/households", {{"household_no", " 0101 "}}, token);
  EXPECT_EQ(dup.status, 400);
  EXPECT_EQ(dup.json["detail"], "户号已存在：#" + std::to_string(a) + " 张三");

  // The check trims the leading space as well.
  auto check = api().get("/api/check/household_no?household_no=%200101", token);
  EXPECT_EQ(check.json["exists"], true);
  EXPECT_EQ(check.json["items"][0]["id"], a);
  check =
      api().get("/api/check/household_no?household_no=0101&exclude_id=" + std::to_string(a), token);
  EXPECT_EQ(check.json["exists"], false);
  // An empty number never counts as existing.
  EXPECT_EQ(api().get("/api/check/household_no?household_no=", token).json["exists"], false);

  // Editing keeps its own number; another household's number is refused.
  int64_t b = add_household({{"household_no", "0102"}});
  // A household may save its own number.
  EXPECT_EQ(
      api().put("/api/households/" + std::to_string(a), {{"household_no", "0101"}}, token).status,
      200);
  EXPECT_EQ(
      api().put("/api/households/" + std::to_string(b), {{"household_no", "0101"}}, token).status,
      400);

  // A household in the recycle bin frees its number.
  EXPECT_EQ(api().del("/api/households/" + std::to_string(a), token).status, 200);
  // Once the household is in the bin, its number no longer counts as existing and can be reused.
  EXPECT_EQ(api().get("/api/check/household_no?household_no=0101", token).json["exists"], false);
  EXPECT_EQ(api().post("/api/households", {{"household_no", "0101"}}, token).status, 200);
}

TEST_P(HouseholdsApiTest, LandAreaAndBodyRules) {
  auto token = api().staff_token();
  EXPECT_EQ(api().post("/api/households", {{"land_area", -1}}, token).json["detail"],
            "户主耕地面积不能为负");
  EXPECT_EQ(api().post("/api/households", {{"house_id", "x"}}, token).status, 422);
  // An empty land area is accepted on creation.
  int64_t id = add_household({{"household_no", "9"}, {"land_area", ""}});
  std::string path = "/api/households/" + std::to_string(id);
  auto res = api().put(path + "/land-area", {{"land_area", 3.5}}, token);
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(res.json["land_area"], 3.5);
  EXPECT_EQ(api().put(path + "/land-area", {{"land_area", -2}}, token).status, 400);
  EXPECT_EQ(api().put("/api/households/999/land-area", {{"land_area", 1}}, token).json["detail"],
            "户籍户不存在");
  EXPECT_EQ(api().put("/api/households/999", {{"household_no", "x"}}, token).json["detail"],
            "户籍户不存在");
  auto conn = api().db().scope();
  auto log = conn->query_one("SELECT detail FROM op_logs WHERE target_type='household_land'");
  // The log keeps the area as written; the refused update before it does not change this first
  // entry.
  EXPECT_EQ(log->text("detail"), "3.5");
}

TEST_P(HouseholdsApiTest, SoftDeleteTakesTheMembersAlong) {
  int64_t id = add_household({{"household_no", "7"}});
  sql("INSERT INTO residents (household_id, name) VALUES (%s, '甲'), (%s, '乙')", {id, id});
  // A deceased resident linked only through last_household_id is not part of the deletion.
  sql("INSERT INTO residents (last_household_id, name, life_status) VALUES (%s, '故', '去世')",
      {id});
  auto token = api().staff_token();
  auto res = api().del("/api/households/" + std::to_string(id), token);
  EXPECT_EQ(res.json, (Json{{"ok", true}, {"soft", true}}));
  // A second delete finds no live household.
  EXPECT_EQ(api().del("/api/households/" + std::to_string(id), token).json["detail"],
            "户籍户不存在或已在回收站");
  EXPECT_TRUE(ids("").empty());
  auto conn = api().db().scope();
  // Both members were soft-deleted along with the household.
  EXPECT_EQ(db::to_int(conn->scalar("SELECT COUNT(*) FROM residents WHERE deleted_at IS NOT NULL")),
            2);
  EXPECT_EQ(conn->query_one("SELECT deleted_at FROM residents WHERE name='故'")->text("deleted_at"),
            "");
}

TEST_P(HouseholdsApiTest, ChangeHistoryIsWrittenInTheSameTransaction) {
  auto& writers = api().facilities().change_writers();
  auto real = writers.write_change;
  // Throws only on the create entry whose detail is 失败户, which the create below produces through
  // its head name.
  writers.write_change = [&](db::Connection& conn, std::optional<int64_t> user,
                             const ChangeRecord& r) {
    if (r.detail == "失败户") throw db::DatabaseError("history store broken");
    real(conn, user, r);
  };
  int64_t mark = last_change_id(api());
  int64_t first = add_household({{"household_no", "1"}, {"head_name", "张三"}});
  int64_t second = add_household({{"household_no", "2"}});
  EXPECT_EQ(changes_since(api(), mark),
            (std::vector<std::string>{"household#" + std::to_string(first) + "/create////张三",
                                      "household#" + std::to_string(second) + "/create////2"}));

  mark = last_change_id(api());
  auto res = api().post("/api/households", {{"head_name", "失败户"}}, api().staff_token());
  EXPECT_EQ(res.status, 500);
  // The failed create left no household, so the list still holds the two from before.
  EXPECT_EQ(ids("").size(), 2u) << "the household of a failed history write is rolled back";
  EXPECT_TRUE(changes_since(api(), mark).empty());
  writers.write_change = real;
}

ORVEL_API_TEST_SUITE(HouseholdsApiTest);

}  // namespace
}  // namespace orvel::testing
