// The party-building file on both databases: statuses read through their aliases, branches
// kept unique and renamed with their members, the roster by stage and branch, the overview's
// counts and the yearly awards.

#include <gtest/gtest.h>

#include <set>

#include "base/clock.h"
#include "features/register/special_registers.h"
#include "support/api_fixture.h"

namespace orvel::testing {
namespace {

// Blank or all-space text and 群众 read as 正式党员; surrounding spaces are trimmed (" 预备 " gives 预备党员);
// 极积分子 and 发展对象 are taken as spellings of 入党积极分子.
TEST(PartyStatuses, EveryAliasReadsAsItsStatus) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "正式党员"},         {"  ", "正式党员"},          {"正式", "正式党员"},
      {"正式党员", "正式党员"}, {" 预备 ", "预备党员"},      {"预备党员", "预备党员"},
      {"积极分子", "入党积极分子"}, {"入党积极分子", "入党积极分子"},
      {"极积分子", "入党积极分子"}, {"发展对象", "入党积极分子"}, {"群众", "正式党员"},
  };
  for (const auto& [stored, status] : cases) {
    // The brackets in the failure message make leading or trailing spaces in the stored text
    // visible.
    EXPECT_EQ(normalize_party_status(stored), status) << "[" << stored << "]";
  }
}

class PartyApiTest : public ApiTest {
 protected:
  // Creates the branch through the admin route rather than SQL, so it passes the route's checks;
  // the result is 0 when the answer carries no id.
  int64_t branch(const std::string& name) {
    auto res = api().post("/api/party-branches", Json{{"name", name}}, api().admin_token());
    EXPECT_EQ(res.status, 200) << res.body;
    return res.json.value("id", int64_t{0});
  }
  // A member row as older data holds it: any status text, a branch by id or by text only.
  int64_t member(const std::string& name, const db::Value& status, const db::Value& branch_id,
                 const std::string& branch_text, const std::string& id_card = "") {
    // Writes straight to the table, skipping the routes, so a status the routes would normalise
    // and a branch held only as text can be stored. Callers use the value exec returns as the new
    // row's id.
    return api().exec(
        "INSERT INTO party_members (name, id_card, phone, party_status, party_branch_id, "
        "party_branch) VALUES (%s, %s, '13800001234', %s, %s, %s)",
        {name, id_card, status, branch_id, branch_text});
  }
  // page_size=500 keeps every row on one page, and a set makes the check ignore order. An empty
  // token means the admin's.
  std::set<std::string> roster_names(const std::string& query, const std::string& token = "") {
    auto res = api().get("/api/party/members?page_size=500&" + query,
                         token.empty() ? api().admin_token() : token);
    EXPECT_EQ(res.status, 200) << res.body;
    std::set<std::string> names;
    for (const auto& item : res.json["items"]) names.insert(item["name"].get<std::string>());
    return names;
  }
};

TEST_P(PartyApiTest, BranchesAreUniqueAndCarryTheirMembers) {
  std::string admin = api().admin_token();
  int64_t first = branch("第一支部");
  int64_t second = branch("第二支部");
  member("甲", "正式党员", first, "第一支部");
  member("乙", "预备", first, "第一支部");
  member("丙", "", first, "第一支部");
  member("丁", "积极分子", db::Value(), "第一支部");  // linked by text only

  // Each refusal carries the exact status and detail. The second shows that a name is trimmed
  // before the uniqueness check. The last shows that a branch with members cannot be deleted.
  struct Refusal {
    std::string method, path;
    Json body;
    int status;
    std::string detail;
  };
  const Refusal refusals[] = {
      {"POST", "/api/party-branches", Json{{"name", "  "}}, 400, "请填写党支部名称"},
      {"POST", "/api/party-branches", Json{{"name", " 第一支部 "}}, 400, "党支部名称已存在"},
      {"PUT", "/api/party-branches/" + std::to_string(second), Json{{"name", "第一支部"}}, 400,
       "党支部名称已存在"},
      {"PUT", "/api/party-branches/99999", Json{{"name", "某支部"}}, 404, "党支部不存在"},
      {"DELETE", "/api/party-branches/" + std::to_string(first), nullptr, 400,
       "支部下仍有党员/积极分子，请先调整后再删除"},
  };
  for (const auto& r : refusals) {
    auto res = api().request(r.method, r.path, r.body, admin);
    EXPECT_EQ(res.status, r.status) << r.method << " " << r.path;
    EXPECT_EQ(res.json["detail"], r.detail) << r.method << " " << r.path;
  }
  // A viewer may not create a branch, whatever the name.
  EXPECT_EQ(api().post("/api/party-branches", Json{{"name", "x"}}, api().viewer_token()).status,
            403);

  auto listed = api().get("/api/party-branches", admin);
  // Still two branches: none of the refused requests created one.
  ASSERT_EQ(listed.json["total"], 2);
  const Json& one = listed.json["items"][0];
  EXPECT_EQ(one["name"], "第一支部");
  EXPECT_EQ(one["member_count"], 3);
  EXPECT_EQ(one["full_count"], 1);  // the empty status counts in member_count only
  // 乙 is stored as the alias 预备 and still counts as probation here.
  EXPECT_EQ(one["probation_count"], 1);
  EXPECT_EQ(one["activist_count"], 0);  // 丁 belongs by text, not by id
  EXPECT_EQ(api().get("/api/party-branches?q=第二", admin).json["total"], 1);
  // A page at a time, with the total of all.
  auto paged = api().get("/api/party-branches?page=2&page_size=1", admin);
  EXPECT_EQ(paged.json["total"], 2);
  ASSERT_EQ(paged.json["items"].size(), 1u);
  EXPECT_EQ(paged.json["items"][0]["name"], "第二支部");
  // A page past the end answers with no items, not an error.
  EXPECT_EQ(api().get("/api/party-branches?page=3&page_size=1", admin).json["items"].size(), 0u);

  // Before the rename the branch filter matches 丁 too, whose row holds the branch name as text
  // with no id.
  EXPECT_EQ(roster_names("branch_id=" + std::to_string(first)),
            (std::set<std::string>{"甲", "乙", "丙", "丁"}));
  // The update may also set the secretary along with the name.
  auto renamed = api().put("/api/party-branches/" + std::to_string(first),
                           Json{{"name", "城东支部"}, {"secretary_name", "王书记"}}, admin);
  ASSERT_EQ(renamed.status, 200) << renamed.body;
  // Linked members take the new name; the one linked by text keeps the old and drops out.
  EXPECT_EQ(roster_names("branch_id=" + std::to_string(first)),
            (std::set<std::string>{"甲", "乙", "丙"}));
  auto roster = api().get("/api/party/members?q=甲", admin);
  // The roster shows the branch name stored on the member row, which the rename rewrote.
  EXPECT_EQ(roster.json["items"][0]["party_branch"], "城东支部");

  // The second branch has no members, so unlike the first it can be deleted.
  auto removed = api().request("DELETE", "/api/party-branches/" + std::to_string(second),
                               nullptr, admin);
  EXPECT_EQ(removed.status, 200);
  EXPECT_EQ(api().get("/api/party-branches", admin).json["total"], 1);
}

TEST_P(PartyApiTest, TheRosterByStageAndTheOverview) {
  int64_t first = branch("第一支部");
  member("正式甲", "正式党员", first, "第一支部", "110101198001011111");
  member("正式乙", "正式", first, "第一支部");
  member("空白", "", first, "第一支部");
  member("预备甲", "预备", first, "第一支部");
  member("积极甲", "积极分子", first, "第一支部");
  member("积极乙", "入党积极分子", first, "第一支部");
  member("积极丙", "极积分子", first, "第一支部");
  member("积极丁", "发展对象", first, "第一支部");

  // The status filter takes aliases, so all four activist spellings match 积极分子.
  EXPECT_EQ(roster_names("status=积极分子"),
            (std::set<std::string>{"积极甲", "积极乙", "积极丙", "积极丁"}));
  // A blank status falls under 正式党员 in the roster, unlike the branch listing's full_count.
  EXPECT_EQ(roster_names("status=正式党员"), (std::set<std::string>{"正式甲", "正式乙", "空白"}));
  EXPECT_EQ(roster_names("status=预备党员"), (std::set<std::string>{"预备甲"}));
  // 全部 applies no status filter: all eight rows.
  EXPECT_EQ(roster_names("status=全部").size(), 8u);

  // With 8 rows and 4 per page, page 2 holds rows 5 to 8; the answer echoes page and page_size.
  auto page = api().get("/api/party/members?page=2&page_size=4", api().admin_token());
  EXPECT_EQ(page.json["total"], 8);
  EXPECT_EQ(page.json["items"].size(), 4u);
  EXPECT_EQ(page.json["page"], 2);
  EXPECT_EQ(page.json["page_size"], 4);

  // Statuses read normalised; numbers masked for a viewer whatever online says.
  auto viewer = api().get("/api/party/members?q=正式甲&online=true", api().viewer_token());
  ASSERT_EQ(viewer.json["items"].size(), 1u);
  // For an 18-digit id card, the first 4 and last 4 digits stay and 10 stars replace the middle;
  // for an 11-digit phone, 3 + 4 stars + 4.
  EXPECT_EQ(viewer.json["items"][0]["id_card"], "1101**********1111");
  EXPECT_EQ(viewer.json["items"][0]["phone"], "138****1234");
  auto staff = api().get("/api/party/members?q=积极丙", api().staff_token());
  EXPECT_EQ(staff.json["items"][0]["party_status"], "入党积极分子");
  // Staff asking online=false still get the masked id card.
  EXPECT_EQ(api().get("/api/party/members?q=正式甲&online=false", api().staff_token())
                .json["items"][0]["id_card"],
            "1101**********1111");
  // A masked number is found only whole, never by a piece of it.
  EXPECT_EQ(roster_names("q=1980", api().viewer_token()).size(), 0u);

  auto summary = api().get("/api/party/summary", api().viewer_token());
  ASSERT_EQ(summary.status, 200);
  EXPECT_EQ(summary.json["branches"], 1);
  EXPECT_EQ(summary.json["members_total"], 8);
  // The summary counts 空白 among full members: 正式甲, 正式乙 and 空白 make 3.
  EXPECT_EQ(summary.json["full_members"], 3);
  EXPECT_EQ(summary.json["probationers"], 1);
  EXPECT_EQ(summary.json["activists"], 4);
  // The statuses come in stage order, one per normalised status.
  EXPECT_EQ(summary.json["statuses"], Json::array({"正式党员", "预备党员", "入党积极分子"}));
}

// A member's move to the next stage and its date are one change of the register row.
TEST_P(PartyApiTest, AStageMoveIsOneChange) {
  std::string admin = api().admin_token();
  int64_t first = branch("第一支部");
  int64_t resident = api().exec("INSERT INTO residents (name, gender) VALUES ('预备甲', '男')");
  int64_t id = member("预备甲", "预备党员", first, "第一支部");
  api().exec("UPDATE party_members SET resident_id=%s WHERE id=%s", {resident, id});
  auto refused = api().put("/api/party_members/" + std::to_string(id),
                           Json{{"party_status", "正式党员"},
                                {"confirmation_date", "2026-07-01"},
                                {"party_branch_id", 99999}},
                           admin);
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.json["detail"], "党支部不存在");
  auto unchanged = api().get("/api/party/members?q=预备甲", admin).json["items"][0];
  EXPECT_EQ(unchanged["party_status"], "预备党员");
  EXPECT_TRUE(unchanged["confirmation_date"].is_null());

  // The same move without the bad branch is accepted in one request.
  auto moved = api().put(
      "/api/party_members/" + std::to_string(id),
      Json{{"party_status", "正式党员"}, {"confirmation_date", "2026-07-01"}}, admin);
  ASSERT_EQ(moved.status, 200) << moved.body;
  auto now = api().get("/api/party/members?q=预备甲", admin).json["items"][0];
  EXPECT_EQ(now["party_status"], "正式党员");
  EXPECT_EQ(now["confirmation_date"], "2026-07-01");
}

TEST_P(PartyApiTest, AwardsByYear) {
  std::string admin = api().admin_token();
  int64_t first = branch("第一支部");
  int64_t resident = api().exec("INSERT INTO residents (name, gender) VALUES ('奖甲', '男')");
  int64_t m = api().exec(
      "INSERT INTO party_members (resident_id, name, id_card, party_status, party_branch_id, "
      "party_branch) VALUES (%s, '奖甲', '110101198001012222', '正式党员', %s, '第一支部')",
      {resident, first});

  struct Refusal {
    Json body;
    int status;
    std::string detail;
  };
  // The unknown member and the blank name give a detail. The non-numeric year and the impossible
  // date fail validation with 422, and an empty detail here skips the detail check.
  const Refusal refusals[] = {
      {Json{{"party_member_id", 99999}}, 400, "党员档案不存在"},
      {Json{{"name", "  "}}, 400, "请填写姓名或选择党员"},
      {Json{{"name", "x"}, {"award_year", "二〇二五"}}, 422, ""},
      {Json{{"name", "x"}, {"award_date", "2025-02-30"}}, 422, ""},
  };
  for (const auto& r : refusals) {
    auto res = api().post("/api/party-awards", r.body, admin);
    EXPECT_EQ(res.status, r.status) << r.body.dump();
    if (!r.detail.empty()) EXPECT_EQ(res.json["detail"], r.detail);
  }

  // Year 0, a blank title and an empty resident_id are filled: the current year, 优秀党员, and the
  // member's resident. Name, id card and branch are copied from the member row.
  auto from_member = api().post("/api/party-awards",
                                Json{{"party_member_id", m}, {"award_year", 0},
                                     {"award_title", " "}, {"resident_id", ""}},
                                admin);
  ASSERT_EQ(from_member.status, 200) << from_member.body;
  auto listed = api().get("/api/party-awards", admin);
  ASSERT_EQ(listed.json["total"], 1);
  const Json& award = listed.json["items"][0];
  EXPECT_EQ(award["name"], "奖甲");
  EXPECT_EQ(award["id_card"], "110101198001012222");
  EXPECT_EQ(award["party_branch"], "第一支部");
  EXPECT_EQ(award["resident_id"], resident);
  EXPECT_EQ(award["award_year"], today_local().year);
  EXPECT_EQ(award["award_title"], "优秀党员");

  // A year and date given explicitly are kept, so this award falls outside the current year.
  ASSERT_EQ(api().post("/api/party-awards",
                       Json{{"name", "往年"}, {"award_year", 2019}, {"award_date", "2019-07-01"},
                            {"award_level", "镇级"}},
                       admin)
                .status,
            200);
  EXPECT_EQ(api().get("/api/party-awards?year=2019", admin).json["items"][0]["name"], "往年");
  // Only 奖甲's award has an id card, so the masked value shows it is listed ahead of the 2019 one.
  EXPECT_EQ(api().get("/api/party-awards", api().viewer_token()).json["items"][0]["id_card"],
            "1101**********2222");
  auto summary = api().get("/api/party/summary", admin).json;
  // Only the award dated this year counts here, while the total also takes the 2019 one.
  EXPECT_EQ(summary["awards_this_year"], 1);
  EXPECT_EQ(summary["awards_total"], 2);

  std::string path = "/api/party-awards/" + std::to_string(from_member.json["id"].get<int64_t>());
  // Unlike create, an update with an empty name is refused, since no member fills it.
  EXPECT_EQ(api().put(path, Json{{"name", ""}}, admin).json["detail"], "请填写姓名");
  EXPECT_EQ(api().put("/api/party-awards/99999", Json{{"name", "x"}}, admin).status, 404);
  // An update replaces what it is given, without filling from the member record.
  ASSERT_EQ(api().put(path, Json{{"name", "奖甲"}, {"party_member_id", m}}, admin).status, 200);
  auto updated = api().get("/api/party-awards?q=奖甲", admin).json["items"][0];
  // The member's id card is not copied on update, so the field is left empty.
  EXPECT_EQ(updated["id_card"], "");
  // The year was not part of the update and keeps its earlier value.
  EXPECT_EQ(updated["award_year"], today_local().year);
  EXPECT_EQ(api().request("DELETE", path, nullptr, admin).status, 200);
  // Deleting again finds no row and answers with 记录不存在.
  EXPECT_EQ(api().request("DELETE", path, nullptr, admin).json["detail"], "记录不存在");
}

ORVEL_API_TEST_SUITE(PartyApiTest);

}  // namespace
}  // namespace orvel::testing
