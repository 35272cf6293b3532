// The office's daily pages on both databases: the notice board with its drafts, the to-do list
// from its three sources in their order, the workbench answer, and the simple head change with
// its history entries.

#include <gtest/gtest.h>

#include "base/clock.h"
#include "support/api_fixture.h"
#include "support/dates.h"

namespace orvel::testing {
namespace {

// Helpers that insert households and residents directly, give dates relative to today, and read
// single values back.
class WorkbenchApiTest : public ApiTest {
 protected:
  int64_t household(const std::string& number, const std::string& head) {
    return api().exec(
        "INSERT INTO households (household_no, head_name, remark) VALUES (%s, %s, '')",
        {number, head});
  }
  // Members default to living; the to-do and head-change rules depend on life status.
  int64_t member(int64_t household, const std::string& name, const std::string& relation,
                 const std::string& life = "在世") {
    return api().exec(
        "INSERT INTO residents (household_id, name, relation, life_status) VALUES (%s, %s, %s, %s)",
        {household, name, relation, life});
  }
  static std::string day(int offset) { return date_from_today(0, offset); }
  // Returns the first column of the first row as an integer, or -1 when there is none; it also
  // serves to fetch an id.
  int64_t count(const std::string& sql, const db::Params& args = {}) {
    auto conn = api().db().scope();
    return db::to_int(conn->scalar(sql, args)).value_or(-1);
  }
};

TEST_P(WorkbenchApiTest, NoticesWithTheirDrafts) {
  std::string admin = api().admin_token();
  // A title of spaces counts as empty, and a viewer may not post.
  EXPECT_EQ(api().post("/api/notices", Json{{"title", "  "}}, admin).json["detail"], "标题不能为空");
  EXPECT_EQ(api().post("/api/notices", Json{{"title", "x"}}, api().viewer_token()).status, 403);
  ASSERT_EQ(api().post("/api/notices", Json{{"title", "老通知"}, {"content", "甲"}}, admin).status,
            200);
  // The title is stored trimmed, and it is pinned.
  int64_t pinned =
      api().post("/api/notices", Json{{"title", " 置顶 "}, {"is_pinned", true}}, admin).json["id"];
  // Status 0 is a draft; any other value, such as 7, is published.
  api().post("/api/notices", Json{{"title", "草稿"}, {"status", 0}}, admin);
  api().post("/api/notices", Json{{"title", "新通知"}, {"status", 7}}, admin);

  auto titles = [&](const std::string& query, const std::string& token) {
    auto res = api().get("/api/notices" + query, token);
    std::vector<std::string> out;
    for (const auto& item : res.json["items"]) out.push_back(item["title"]);
    return out;
  };
  // Pinned notices come first, then newest first; drafts appear only for staff who ask for them,
  // and a viewer's request for drafts is ignored.
  EXPECT_EQ(titles("", api().viewer_token()),
            (std::vector<std::string>{"置顶", "新通知", "老通知"}));
  EXPECT_EQ(titles("?include_draft=true", api().staff_token()),
            (std::vector<std::string>{"置顶", "新通知", "草稿", "老通知"}));
  EXPECT_EQ(titles("?include_draft=true", api().viewer_token()).size(), 3u);
  // q also searches the content.
  EXPECT_EQ(titles("?q=甲", admin), (std::vector<std::string>{"老通知"}));
  auto listed = api().get("/api/notices", admin);
  EXPECT_EQ(listed.json["items"][0]["author_username"], "admin");

  std::string path = "/api/notices/" + std::to_string(pinned);
  EXPECT_EQ(api().put(path, Json{{"title", ""}}, admin).json["detail"], "标题不能为空");
  EXPECT_EQ(api().put("/api/notices/99999", Json{{"title", "x"}}, admin).json["detail"],
            "通知不存在");
  // The update without is_pinned clears the pin, so the notice drops out of first place.
  ASSERT_EQ(api().put(path, Json{{"title", "改过"}}, admin).status, 200);  // unpinned now
  EXPECT_EQ(titles("", admin).back(), "老通知");
  EXPECT_EQ(api().request("DELETE", path, nullptr, admin).status, 200);
  EXPECT_EQ(api().request("DELETE", path, nullptr, admin).json["detail"], "通知不存在");
}

// The three sources in their order, sorted stably by priority and then by type.
TEST_P(WorkbenchApiTest, TheToDoList) {
  // An open dispute with a title, a pending one with no title, and a finished one that must not
  // appear.
  int64_t d1 = api().exec("INSERT INTO disputes (title, status) VALUES ('甲纠纷', '处理中')");
  int64_t d2 = api().exec("INSERT INTO disputes (title, status) VALUES ('', '待处理')");
  api().exec("INSERT INTO disputes (title, status) VALUES ('已结', '已办结')");
  int64_t h = household("H1", "张三");
  // The registered head is dead and no one else is head, so the household needs a new one.
  member(h, "张三", "户主", "去世");  // the head died but stayed in the household
  member(h, "李四", "妻");
  member(h, "张小", "子");
  int64_t fine = household("H2", "王五");
  member(fine, "王五", "户主");
  // A household with no living member produces no to-do.
  int64_t empty_house = household("H3", "");  // no living member: nothing to do
  member(empty_house, "赵六", "户主", "去世");
  // A follow-up due yesterday is overdue; the one due today, inserted next, is not.
  int64_t late = api().exec(
      "INSERT INTO visit_records (household_id, visit_date, next_follow_date, visit_type) VALUES "
      "(%s, %s, %s, '入户')",
      {fine, day(-10), day(-1)});
  api().exec(
      "INSERT INTO visit_records (household_id, visit_date, next_follow_date) VALUES (%s, %s, %s)",
      {fine, day(-10), day(0)});

  auto res = api().get("/api/todos", api().viewer_token());
  ASSERT_EQ(res.status, 200) << res.body;
  struct Expect {
    std::string type;
    int priority;
    int64_t ref;
    std::string title;
  };
  // Both priority-1 items come first, the missing head before the late visit by source order. The
  // pending dispute ranks above the one in progress, and a blank dispute title falls back to its
  // id.
  const Expect expected[] = {
      {"need_head", 1, h, "待指定户主：户#" + std::to_string(h) + " H1（登记户主 张三）"},
      {"visit_overdue", 1, late, "走访跟进逾期：王五"},
      {"dispute", 2, d2, "调解诉求未办结：#" + std::to_string(d2)},
      {"dispute", 3, d1, "调解诉求未办结：甲纠纷"},
  };
  ASSERT_EQ(res.json["items"].size(), std::size(expected)) << res.body;
  for (size_t i = 0; i < std::size(expected); ++i) {
    const Json& item = res.json["items"][i];
    EXPECT_EQ(item["type"], expected[i].type) << i;
    EXPECT_EQ(item["priority"], expected[i].priority) << i;
    EXPECT_EQ(item["ref_id"], expected[i].ref) << i;
    EXPECT_EQ(item["title"], expected[i].title) << i;
  }
  // The summary counts items by type.
  EXPECT_EQ(res.json["total"], 4);
  EXPECT_EQ(res.json["summary"]["dispute"], 2);
  EXPECT_EQ(res.json["items"][1]["goto"], "visits");
  EXPECT_EQ(res.json["items"][1]["extra"]["visit_type"], "入户");

  // After a head change the household has a head again.
  int64_t wife = count("SELECT id FROM residents WHERE name='李四'");
  auto changed = api().post("/api/households/" + std::to_string(h) + "/change-head",
                            Json{{"new_head_resident_id", wife}}, api().admin_token());
  ASSERT_EQ(changed.status, 200) << changed.body;
  // Once resolved, the type is missing from the summary rather than shown with zero.
  EXPECT_EQ(api().get("/api/todos", api().admin_token()).json["summary"].count("need_head"), 0u);
}

TEST_P(WorkbenchApiTest, TheStartPage) {
  std::string admin = api().admin_token();
  std::string staff = api().staff_token();
  // A vacant household in a house of building 1号楼, with one living member.
  int64_t house = api().exec("INSERT INTO houses (building, room_no) VALUES ('1号楼', '101')");
  int64_t h = api().exec(
      "INSERT INTO households (household_no, head_name, remark, house_id, is_vacant) VALUES "
      "('H1', '张三', '', %s, 1)",
      {house});
  member(h, "张三", "户主");
  // The grid's text field names 2号楼, but its building row names 1号楼; the grid's household count
  // and building list follow the rows.
  int64_t grid = api().exec("INSERT INTO grids (name, buildings) VALUES ('一网格', '2号楼')");
  api().exec("INSERT INTO grid_buildings (grid_id, building) VALUES (%s, '1号楼')", {grid});
  // The secretary has no team yet is in the committee roster; the former member is excluded, the
  // role title is trimmed, and the grid worker with an empty name does not appear.
  api().exec(
      "INSERT INTO committee_members (name, role_title, team_type, is_current, sort_order) VALUES "
      "('书记', '村党组织书记', '', 1, 1), ('主任', ' 村委会主任 ', 'committee', 1, 2), "
      "('卸任', '委员', 'committee', 0, 0), ('队员', '驻村队员', 'stationed', 1, 0), ('', "
      "'网格员', 'grid', 1, 0)");
  // The group with empty fields is dropped and the leader's name is trimmed.
  api().exec(
      "INSERT INTO village_groups (name, leader_name, phone, sort_order) VALUES ('一组', ' 刘组长 ', "
      "'139', 1), ('', '', '', 2)");
  api().post("/api/notices", Json{{"title", "通知"}}, admin);

  auto res = api().get("/api/workbench", admin);
  ASSERT_EQ(res.status, 200) << res.body;
  const Json& w = res.json;
  EXPECT_EQ(w["as_of"], format_date(today_local()));
  EXPECT_EQ(w["stats"]["living_residents"], 1);
  EXPECT_EQ(w["stats"]["vacant_households"], 1);
  // The administrator sees the grid without being assigned to it; the staff user sees it only once
  // assigned.
  ASSERT_EQ(w["my_grids"].size(), 1u);
  EXPECT_EQ(w["my_grids"][0]["households"], 1);
  EXPECT_EQ(w["my_grids"][0]["buildings"], Json::array({"1号楼"}));  // the rows, not the text
  EXPECT_EQ(w["notices"][0]["title"], "通知");
  const Json& roster = w["roster"];
  ASSERT_EQ(roster["committee"].size(), 2u);
  EXPECT_EQ(roster["committee"][0]["name"], "书记");
  EXPECT_EQ(roster["committee"][1]["role_title"], "村委会主任");
  EXPECT_EQ(roster["stationed"].size(), 1u);
  EXPECT_EQ(roster["finance"].size(), 0u);
  EXPECT_EQ(roster["grid"].size(), 0u);
  EXPECT_EQ(roster["group_leaders"],
            Json::array({{{"group", "一组"}, {"leader", "刘组长"}, {"phone", "139"}}}));

  // A staff user in no grid has none; once in it, his grid.
  EXPECT_EQ(api().get("/api/workbench", staff).json["my_grids"].size(), 0u);
  int64_t staff_id = api().get("/api/me", staff).json["user"]["id"];
  api().exec("INSERT INTO grid_staff (grid_id, user_id) VALUES (%s, %s)", {grid, staff_id});
  EXPECT_EQ(api().get("/api/workbench", staff).json["my_grids"].size(), 1u);
}

TEST_P(WorkbenchApiTest, SimpleHeadChange) {
  std::string admin = api().admin_token();
  int64_t h = household("H1", "张三");
  int64_t old_head = member(h, "张三", "户主");
  int64_t son = member(h, "张小", "子");
  int64_t dead = member(h, "张老", "父", "去世");
  int64_t other = member(household("H2", "王五"), "王五", "户主");
  std::string path = "/api/households/" + std::to_string(h) + "/change-head";

  // An unknown household is refused before the new head is checked.
  EXPECT_EQ(api().post("/api/households/99999/change-head", Json{{"new_head_resident_id", son}},
                       admin)
                .json["detail"],
            "户籍户不存在");
  // A member of another household, a dead member, and an unknown id are all refused with the same
  // detail.
  for (int64_t wrong : {other, dead, int64_t{99999}}) {
    auto res = api().post(path, Json{{"new_head_resident_id", wrong}}, admin);
    EXPECT_EQ(res.json["detail"], "新户主必须是本户在世成员") << wrong;
  }

  // A blank relation for the old head counts as absent, and the old head becomes 家属.
  auto res = api().post(path, Json{{"new_head_resident_id", son}, {"old_head_relation", " "}},
                        admin);
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_EQ(res.json["head_name"], "张小");
  EXPECT_EQ(count("SELECT COUNT(*) FROM residents WHERE id=%s AND relation='家属'", {old_head}), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM residents WHERE id=%s AND relation='户主'", {son}), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM households WHERE id=%s AND head_name='张小'", {h}), 1);
  // Each of the two residents whose relation changed gets its own history entry.
  EXPECT_EQ(count("SELECT COUNT(*) FROM change_logs WHERE entity_type='resident' AND "
                  "action='relation_change' AND entity_id IN (%s, %s)",
                  {old_head, son}),
            2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM change_logs WHERE entity_type='household' AND "
                  "action='head_change' AND detail='户主变更 张三 → 张小'"),
            1);

  // To the current head: only the household's head name and its entry.
  api().exec("UPDATE households SET head_name='旧名' WHERE id=%s", {h});
  // Choosing the current head changes no relations, so the relation entries stay at two; only the
  // stored head name is rewritten, and that entry keeps the old name and the given detail.
  ASSERT_EQ(api().post(path, Json{{"new_head_resident_id", son}, {"detail", "更正"}}, admin).status,
            200);
  EXPECT_EQ(count("SELECT COUNT(*) FROM change_logs WHERE action='relation_change'"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM change_logs WHERE action='head_change' AND "
                  "old_value='旧名' AND new_value='张小' AND detail='更正'"),
            1);
  // Each head change, including the no-op one, writes one operation-log entry.
  EXPECT_EQ(count("SELECT COUNT(*) FROM op_logs WHERE action='head_change'"), 2);
}

ORVEL_API_TEST_SUITE(WorkbenchApiTest);

}  // namespace
}  // namespace orvel::testing
