// The cadre register in both database modes: members copied from residents or entered as
// outside stationed cadres, the refusals, one resident in office once per team, the lists by
// team and office with their role options, masking, and what an update may and may not change.

#include <gtest/gtest.h>

#include "support/api_fixture.h"

namespace orvel::testing {
namespace {

std::string id(int64_t v) {
  return std::to_string(v);
}

const std::string kPath = "/api/committee_members";

class CommitteeMembersApiTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    if (IsSkipped()) return;
    staff_ = api().staff_token();
  }
  // The row is inserted directly as a head. Callers pass an empty gender to get a resident with no
  // gender.
  int64_t resident(const std::string& name, const std::string& id_card = "",
                   const std::string& phone = "", const std::string& gender = "男") {
    return api().exec(
        "INSERT INTO residents (name, id_card, phone, gender, relation) VALUES (%s, %s, %s, %s, "
        "'户主')",
        {name, id_card, phone, gender});
  }
  int64_t grid(const std::string& name) {
    return api().exec("INSERT INTO grids (name) VALUES (%s)", {name});
  }
  // On a refusal this records a failure and returns 0, so the test goes on with an id that matches
  // no member.
  int64_t add(Json body) {
    auto res = api().post(kPath, body, staff_);
    EXPECT_EQ(res.status, 200) << res.body;
    return res.json.value("id", int64_t{0});
  }
  void update(int64_t member, Json body) {
    auto res = api().put(kPath + "/" + id(member), body, staff_);
    EXPECT_EQ(res.status, 200) << res.body;
  }
  // An empty token means the request goes as staff.
  Json list(const std::string& query = "", const std::string& token = "") {
    auto res = api().get(kPath + query, token.empty() ? staff_ : token);
    EXPECT_EQ(res.status, 200) << res.body;
    return res.json;
  }
  std::vector<std::string> names(const std::string& query) {
    std::vector<std::string> out;
    Json answer = list(query);
    for (const auto& item : answer["items"]) out.push_back(item["name"]);
    return out;
  }
  // The member as the full list shows him to a user who sees plain numbers.
  Json member(int64_t member_id) {
    Json answer = list("?team_type=all&current_only=false&page_size=500");
    for (const auto& item : answer["items"]) {
      if (item["id"] == member_id) return item;
    }
    ADD_FAILURE() << "member " << member_id << " not listed";
    return nullptr;
  }
  int64_t count(const std::string& sql) {
    auto conn = api().db().scope();
    // Gives -1 when the query does not give an integer.
    return db::to_int(conn->scalar(sql)).value_or(-1);
  }
  // The newest operation-log entry: "action target_type target_id detail".
  std::string last_log() {
    auto conn = api().db().scope();
    auto row = conn->query_one(
        "SELECT action, target_type, target_id, detail FROM op_logs ORDER BY id DESC LIMIT 1");
    // An empty log gives an empty string.
    if (!row) return "";
    return row->text("action") + " " + row->text("target_type") + " " + row->text("target_id") +
           " " + row->text("detail");
  }
  std::string staff_;
};

TEST_P(CommitteeMembersApiTest, MembersAreCopiedFromResidentsOrEnteredAsOutsideCadres) {
  int64_t li = resident("李四", "430102199001011234", "13812345678", "");
  int64_t g = grid("一网格");
  // The body's name, numbers and gender differ from the resident's, and the resident's copies win.
  // A committee member's grid_id is dropped, the empty term_end is stored as null, and duty and
  // address are trimmed.
  int64_t from_register = add({{"resident_id", li},
                               {"name", "别的名字"},
                               {"id_card", "1"},
                               {"phone", "2"},
                               {"gender", "女"},
                               {"grid_id", g},
                               {"duty_desc", "  分管治保  "},
                               {"term_start", "2021-01-05"},
                               {"term_end", ""},
                               {"address", " 一组 "}});
  auto item = member(from_register);
  EXPECT_EQ(item["name"], "李四") << "copied from the resident, whatever the body says";
  EXPECT_EQ(item["id_card"], "430102199001011234");
  EXPECT_EQ(item["phone"], "13812345678");
  EXPECT_EQ(item["gender"], "未知") << "the resident's gender is empty";
  EXPECT_EQ(item["team_type"], "committee");
  EXPECT_EQ(item["role_title"], "村委委员");
  EXPECT_EQ(item["duty_desc"], "分管治保");
  EXPECT_EQ(item["address"], "一组");
  EXPECT_EQ(item["term_start"], "2021-01-05");
  EXPECT_TRUE(item["term_end"].is_null());
  EXPECT_TRUE(item["grid_id"].is_null()) << "only a grid worker has a grid";
  EXPECT_EQ(item["is_current"], 1);
  EXPECT_EQ(item["is_current_label"], "在任");
  // A fresh insert has the same creation and update times.
  EXPECT_EQ(item["created_at"], item["updated_at"]);
  EXPECT_EQ(last_log(), "create committee_members " + id(from_register) + " 李四");

  std::string chinese_name;
  // Sixty CJK characters are cut to fifty, so the limit counts characters, not bytes.
  for (int i = 0; i < 60; ++i) chinese_name += "张";
  std::string long_duty(300, 'd');
  // The phone is 34 digits after trimming and is stored cut to 30. The duty is cut from 300 to 255
  // characters, and an empty resident_id means no resident.
  int64_t outsider = add({{"team_type", "stationed"},
                          {"name", " " + chinese_name + " "},
                          {"phone", " 1390000000012345678901234567890123 "},
                          {"id_card", "X1"},
                          {"duty_desc", long_duty},
                          {"resident_id", ""}});
  item = member(outsider);
  std::string fifty;
  for (int i = 0; i < 50; ++i) fifty += "张";
  EXPECT_EQ(item["name"], fifty) << "cut to the column's 50 characters";
  EXPECT_EQ(item["phone"], "139000000001234567890123456789");
  EXPECT_EQ(item["id_card"], "X1");
  EXPECT_EQ(item["gender"], "未知");
  EXPECT_EQ(item["role_title"], "驻村干部") << "the team's own default role";
  EXPECT_EQ(item["duty_desc"], std::string(255, 'd'));
  EXPECT_TRUE(item["resident_id"].is_null());
  EXPECT_EQ(last_log(), "create committee_members " + id(outsider) + " " + fifty);

  // A stationed cadre may also be a resident: then he is copied like any member.
  int64_t wang = resident("王五", "", "", "男");
  // A stationed cadre linked to a resident takes the resident's name and gender, not the body's
  // "x".
  item = member(add({{"team_type", "stationed"}, {"resident_id", wang}, {"name", "x"}}));
  EXPECT_EQ(item["name"], "王五");
  EXPECT_EQ(item["gender"], "男");
  EXPECT_EQ(item["resident_id"], wang);

  // A resident whose name is longer than the member's column is still added, his name cut.
  int64_t long_named = resident(chinese_name);
  // The finance team needs a resident. His 60-character name is cut rather than refused.
  EXPECT_EQ(member(add({{"resident_id", long_named}, {"team_type", "finance"}}))["name"], fifty);
}

TEST_P(CommitteeMembersApiTest, RefusalsNameTheReasonAndLeaveNothing) {
  int64_t li = resident("李四");
  int64_t gone = resident("赵六");
  // The soft-deleted resident is treated as missing in the cases below.
  api().exec("UPDATE residents SET deleted_at='2024-01-01 00:00:00' WHERE id=%s", {gone});
  int64_t legacy = resident("钱七");
  // Written by an older version without a team: counts as the committee.
  api().exec(
      "INSERT INTO committee_members (resident_id, name, team_type, is_current) VALUES (%s, "
      "'钱七', '', 1)",
      {legacy});
  int64_t committee = add({{"resident_id", li}});
  int64_t g = grid("一网格");
  int64_t worker = add({{"resident_id", li}, {"team_type", "grid"}, {"grid_id", g}});
  add({{"team_type", "stationed"}, {"name", "孙书记"}});
  // Every refusal below must leave this count unchanged.
  const int64_t members = count("SELECT COUNT(*) FROM committee_members");

  struct Case {
    std::string what, method, path;
    Json body;
    int status;
    std::string detail;  // empty for a 422
  };
  // Only a stationed cadre may be added without a resident. Team names are matched
  // case-insensitively, so COMMITTEE is the committee. An outside cadre's name is trimmed before
  // the duplicate check. An overlong role is refused with 422, not cut like a name. An empty
  // resident_id is a 400, while "abc" is a 422.
  const Case cases[] = {
      {"no resident", "POST", kPath, Json::object(), 400, "请先选择户籍居民"},
      {"blank resident", "POST", kPath, {{"resident_id", ""}}, 400, "请先选择户籍居民"},
      {"finance member without resident",
       "POST",
       kPath,
       {{"team_type", "finance"}, {"name", "外人"}},
       400,
       "请先选择户籍居民"},
      {"no such resident", "POST", kPath, {{"resident_id", 999}}, 400, "所选居民不存在"},
      {"resident in the recycle bin",
       "POST",
       kPath,
       {{"resident_id", gone}},
       400,
       "所选居民不存在"},
      {"outside cadre without name",
       "POST",
       kPath,
       {{"team_type", "stationed"}, {"name", "  "}},
       400,
       "请填写姓名"},
      {"outside cadre already in office",
       "POST",
       kPath,
       {{"team_type", "stationed"}, {"name", " 孙书记 "}},
       400,
       "该驻村干部已在任，请勿重复添加"},
      {"resident twice in the committee",
       "POST",
       kPath,
       {{"resident_id", li}, {"team_type", "COMMITTEE"}},
       400,
       "该居民已是在任成员，请勿重复添加"},
      {"resident twice in the grid team",
       "POST",
       kPath,
       {{"resident_id", li}, {"team_type", "grid"}},
       400,
       "该居民已是在任成员，请勿重复添加"},
      {"a member stored without team",
       "POST",
       kPath,
       {{"resident_id", legacy}},
       400,
       "该居民已是在任成员，请勿重复添加"},
      {"grid worker of no grid",
       "POST",
       kPath,
       {{"resident_id", resident("周八")}, {"team_type", "grid"}, {"grid_id", 999}},
       400,
       "所选网格不存在"},
      {"grid worker moved to no grid",
       "PUT",
       kPath + "/" + id(worker),
       {{"grid_id", 999}},
       400,
       "所选网格不存在"},
      {"update of no member", "PUT", kPath + "/999", Json::object(), 404, "记录不存在"},
      {"delete of no member", "DELETE", kPath + "/999", nullptr, 404, "记录不存在"},
      {"not a date", "POST", kPath, {{"resident_id", li}, {"term_start", "2024-02-30"}}, 422, ""},
      {"not a number", "POST", kPath, {{"resident_id", "abc"}}, 422, ""},
      {"sort order beyond the column",
       "PUT",
       kPath + "/" + id(committee),
       {{"sort_order", 4294967296LL}},
       422,
       ""},
      {"role longer than the column",
       "POST",
       kPath,
       {{"resident_id", li}, {"role_title", std::string(51, 'r')}},
       422,
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto res = api().request(c.method, c.path, c.body, staff_);
    EXPECT_EQ(res.status, c.status) << res.body;
    if (!c.detail.empty()) {
      EXPECT_EQ(res.json["detail"], c.detail);
    }
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM committee_members"), members);
  // The refused move to grid 999 left the worker in his grid.
  EXPECT_EQ(member(worker)["grid_id"], g);
  EXPECT_EQ(api().post(kPath, {{"resident_id", li}}, api().viewer_token()).status, 403);
}

// In office once per team: the same resident may sit in several teams, and leaving office
// frees his place.
TEST_P(CommitteeMembersApiTest, OneResidentInOfficeOncePerTeam) {
  int64_t li = resident("李四");
  int64_t in_committee = add({{"resident_id", li}});
  // The same resident may be in office in two teams at once; a second current finance seat is
  // refused.
  int64_t in_finance = add({{"resident_id", li}, {"team_type", "finance"}});
  EXPECT_NE(in_committee, in_finance);
  EXPECT_EQ(api().post(kPath, {{"resident_id", li}, {"team_type", "finance"}}, staff_).status, 400);

  // Leaving office frees the finance seat. The string "1" is accepted as true for is_current.
  update(in_finance, {{"is_current", false}});
  int64_t again = add({{"resident_id", li}, {"team_type", "finance"}, {"is_current", "1"}});
  EXPECT_EQ(member(in_finance)["is_current_label"], "卸任");
  EXPECT_EQ(member(again)["is_current_label"], "在任");

  // A former stationed cadre does not block a current one of the same name, and the new add does
  // not touch the old record.
  int64_t former = add({{"team_type", "stationed"}, {"name", "孙书记"}, {"is_current", false}});
  add({{"team_type", "stationed"}, {"name", "孙书记"}});
  EXPECT_EQ(member(former)["is_current"], 0);

  // "Grid " with a capital and a blank is the grid team.
  int64_t g = grid("二网格");
  int64_t worker = add({{"resident_id", li}, {"team_type", "Grid "}, {"grid_id", g}});
  auto item = member(worker);
  EXPECT_EQ(item["team_type"], "grid");
  EXPECT_EQ(item["role_title"], "网格员");
  EXPECT_EQ(item["grid_id"], g);
  EXPECT_EQ(item["grid_name"], "二网格");
}

TEST_P(CommitteeMembersApiTest, ListsByTeamAndOfficeWithTheTeamsRoles) {
  int64_t g = grid("一网格");
  add({{"resident_id", resident("甲")}, {"sort_order", 2}, {"duty_desc", "分管妇女工作"}});
  add({{"resident_id", resident("乙")}, {"sort_order", 1}, {"role_title", "村委会主任"}});
  add({{"resident_id", resident("丙")}, {"sort_order", 2}});
  add({{"resident_id", resident("丁")}, {"is_current", false}});
  add({{"team_type", "stationed"}, {"name", "戊"}});
  add({{"resident_id", resident("己")}, {"team_type", "finance"}});
  add({{"resident_id", resident("庚")}, {"team_type", "grid"}, {"grid_id", g}});

  using V = std::vector<std::string>;
  // 乙's sort order of 1 comes first; 丙 and 甲 share 2, and the newer 丙 leads. 丁 is out of office
  // and appears only when current_only is false, before 乙.
  EXPECT_EQ(names(""), (V{"乙", "丙", "甲"})) << "sort order, then newest first";
  EXPECT_EQ(names("?current_only=false"), (V{"丁", "乙", "丙", "甲"}));
  // The team filter is trimmed and case-insensitive, and an unknown team falls back to the
  // committee.
  EXPECT_EQ(names("?team_type=village"), (V{"乙", "丙", "甲"})) << "unknown: the committee";
  EXPECT_EQ(names("?team_type=%20Finance%20"), V{"己"});
  EXPECT_EQ(names("?q=%E5%A6%87%E5%A5%B3"), V{"甲"}) << "by duty";
  EXPECT_EQ(names("?q=%E4%B8%BB%E4%BB%BB"), V{"乙"}) << "by role";
  // Each of these spellings means every team: 6 members in office, without 丁.
  for (const std::string every : {"all", "ALL", "*", "", "%20"}) {
    SCOPED_TRACE("team_type=" + every);
    EXPECT_EQ(list("?team_type=" + every)["total"], 6);
  }
  auto grid_list = list("?team_type=grid");
  ASSERT_EQ(grid_list["items"].size(), 1u);
  EXPECT_EQ(grid_list["items"][0]["grid_name"], "一网格");
  // Three current committee members with a page size of 2 leave 1 on page 2.
  EXPECT_EQ(list("?page_size=2&page=2")["items"].size(), 1u);
  // 500 is the largest page size accepted.
  EXPECT_EQ(api().get(kPath + "?page_size=501", staff_).status, 422);

  struct Case {
    std::string team;
    std::vector<std::string> roles;
  };
  const std::vector<std::string> committee_roles = {"村党组织书记", "村委会主任", "村党组织副书记",
                                                    "村委会副主任", "村委委员",   "监委会主任",
                                                    "监委会委员",   "村务监督员", "其他"};
  // The role options follow the team filter. "all" and an unknown team give the committee's roles.
  const Case cases[] = {
      {"committee", committee_roles},
      {"all", committee_roles},
      {"village", committee_roles},
      {"stationed", {"第一书记", "驻村队长", "驻村队员", "驻村干部", "辅警", "其他"}},
      {"finance", {"理财小组组长", "理财小组成员", "其他"}},
      {"grid", {"网格长", "网格员", "兼职网格员", "其他"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.team);
    EXPECT_EQ(list("?team_type=" + c.team)["roles"], Json(c.roles));
  }
}

TEST_P(CommitteeMembersApiTest, AViewerAlwaysSeesMaskedNumbers) {
  add({{"resident_id", resident("李四", "430102199001011234", "13812345678")}});
  struct Case {
    std::string who, token, query;
    bool plain;
  };
  const Case cases[] = {
      {"staff online", staff_, "", true},
      {"staff offline", staff_, "?online=false", false},
      {"viewer online", api().viewer_token(), "?online=true", false},
      {"viewer", api().viewer_token(), "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.who);
    auto answer = list(c.query, c.token);
    // The answer reports whether it carries plain numbers. Staff see them unless they ask with
    // online=false, and a viewer never does.
    EXPECT_EQ(answer["online"], c.plain);
    auto item = answer["items"][0];
    EXPECT_EQ(item["id_card"], c.plain ? "430102199001011234" : "4301**********1234");
    EXPECT_EQ(item["phone"], c.plain ? "13812345678" : "138****5678");
  }
  // A masked number is found only whole: a part would give its hidden digits away.
  std::string viewer = api().viewer_token();
  // The date digits lie in the masked middle of the number. A viewer finds the member only by the
  // whole number, while staff also find him by the part.
  EXPECT_EQ(list("?q=19900101", viewer)["total"], 0);
  EXPECT_EQ(list("?q=430102199001011234", viewer)["total"], 1);
  EXPECT_EQ(list("?q=19900101")["total"], 1);
}

TEST_P(CommitteeMembersApiTest, UpdatesKeepTheTeamAndTheResidentsCopies) {
  int64_t g1 = grid("一网格"), g2 = grid("二网格");
  int64_t li = resident("李四", "430102199001011234", "13812345678", "男");

  int64_t worker = add({{"resident_id", li}, {"team_type", "grid"}, {"grid_id", g1}});
  // An update without grid_id clears the grid, while a role given replaces the stored one.
  update(worker, {{"role_title", "网格长"}});
  auto item = member(worker);
  EXPECT_TRUE(item["grid_id"].is_null()) << "no grid_id: his grid is cleared";
  EXPECT_EQ(item["role_title"], "网格长");
  update(worker, {{"grid_id", g2}});
  item = member(worker);
  EXPECT_EQ(item["grid_name"], "二网格");
  // A role left out keeps the stored one, unlike the grid.
  EXPECT_EQ(item["role_title"], "网格长") << "no role given: the stored one stays";

  // Every row is set to an old time, so the check below shows which row the update touched.
  api().exec("UPDATE committee_members SET updated_at='2000-01-01 00:00:00'");
  int64_t committee = add({{"resident_id", li}, {"role_title", "村委会主任"}});
  // For a resident-linked member, the name, phone, team and resident in the body are ignored. The
  // grid is dropped because he is in the committee, the duty is trimmed, and a negative sort order
  // is accepted.
  update(committee, {{"grid_id", g1},
                     {"name", "改名"},
                     {"phone", "1"},
                     {"team_type", "finance"},
                     {"resident_id", 999},
                     {"duty_desc", " 分管财务 "},
                     {"term_end", "2026-12-31"},
                     {"is_current", false},
                     {"sort_order", -3}});
  item = member(committee);
  EXPECT_TRUE(item["grid_id"].is_null()) << "a committee member has no grid";
  EXPECT_EQ(item["name"], "李四");
  EXPECT_EQ(item["phone"], "13812345678");
  EXPECT_EQ(item["team_type"], "committee");
  EXPECT_EQ(item["resident_id"], li);
  EXPECT_EQ(item["role_title"], "村委会主任");
  EXPECT_EQ(item["duty_desc"], "分管财务");
  EXPECT_EQ(item["term_end"], "2026-12-31");
  EXPECT_EQ(item["is_current_label"], "卸任");
  EXPECT_EQ(item["sort_order"], -3);
  EXPECT_NE(item["updated_at"], "2000-01-01 00:00:00");
  EXPECT_EQ(member(worker)["updated_at"], "2000-01-01 00:00:00") << "only the updated row";
  EXPECT_EQ(last_log(), "update committee_members " + id(committee) + " 李四");

  int64_t outsider = add({{"team_type", "stationed"},
                          {"name", "孙书记"},
                          {"phone", "13900000000"},
                          {"id_card", "X1"},
                          {"gender", "女"},
                          {"role_title", "第一书记"}});
  // An outside cadre's name and phone are taken from the body, trimmed; his identity number is
  // not.
  update(outsider, {{"name", " 孙队长 "}, {"phone", " 13911111111 "}, {"id_card", "X2"}});
  item = member(outsider);
  EXPECT_EQ(item["name"], "孙队长");
  EXPECT_EQ(item["phone"], "13911111111");
  EXPECT_EQ(item["id_card"], "X1") << "the identity number is not changed";
  EXPECT_EQ(item["gender"], "女") << "no gender given: the stored one stays";
  EXPECT_EQ(item["role_title"], "第一书记");
  EXPECT_EQ(last_log(), "update committee_members " + id(outsider) + " 孙队长");
  update(outsider, {{"name", ""}, {"gender", "男"}});
  item = member(outsider);
  EXPECT_EQ(item["name"], "孙队长") << "a blank name keeps the stored one";
  EXPECT_EQ(item["gender"], "男");
  // The phone was left out of this update and is stored as empty.
  EXPECT_EQ(item["phone"], "") << "the phone is what the body says";

  ASSERT_EQ(api().del(kPath + "/" + id(outsider), staff_).status, 200);
  // The deletion is logged with the member's name, and the same deletion again finds no record.
  EXPECT_EQ(last_log(), "delete committee_members " + id(outsider) + " 孙队长");
  EXPECT_EQ(api().del(kPath + "/" + id(outsider), staff_).status, 404);
  // Even with former members included, the stationed list is empty, so the row itself is gone.
  EXPECT_EQ(list("?team_type=stationed&current_only=false")["total"], 0);
}

ORVEL_API_TEST_SUITE(CommitteeMembersApiTest);

}  // namespace
}  // namespace orvel::testing
