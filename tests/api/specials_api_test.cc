// The special registers: their routes, the disability subsidies, and the synchronisation of the
// per-person registers with a resident body (called directly: the resident routes live
// elsewhere).

#include <gtest/gtest.h>

#include "base/clock.h"
#include "features/register/disability_subsidies.h"
#include "features/register/special_kinds.h"
#include "features/register/special_registers.h"
#include "http/validation.h"
#include "support/api_fixture.h"

namespace orvel::testing {
namespace {

// The helpers write households, residents and reads straight through the database, apart from the
// routes. sync runs the per-person register synchronisation on a body parsed the way the resident
// routes parse it.
class SpecialsApiTest : public ApiTest {
 protected:
  // household_no is "H-" plus the head name, so two households with one head name get the same
  // number. The id is 0 if the insert reports none.
  int64_t add_household(const std::string& head_name) {
    auto conn = api().db().scope();
    return conn
        ->execute("INSERT INTO households (household_no, head_name) VALUES (%s, %s)",
                  {"H-" + head_name, head_name})
        .lastrowid.value_or(0);
  }

  // Every resident gets the same phone number, which the masking test spells out. The household
  // column is NULL when none is given.
  int64_t add_resident(const std::string& name, const std::string& id_card,
                       std::optional<int64_t> household = std::nullopt,
                       const std::string& gender = "男") {
    auto conn = api().db().scope();
    return conn
        ->execute(
            "INSERT INTO residents (household_id, name, id_card, phone, gender) "
            "VALUES (%s, %s, %s, %s, %s)",
            {household ? db::Value(*household) : db::Value(), name, id_card,
             std::string("13812345678"), gender})
        .lastrowid.value_or(0);
  }

  // Returns -1 when the scalar is not an integer, so a failed query fails any count check.
  int64_t count(const std::string& sql, const db::Params& args = {}) {
    auto conn = api().db().scope();
    return db::to_int(conn->scalar(sql, args)).value_or(-1);
  }

  std::optional<db::Row> row(const std::string& sql, const db::Params& args = {}) {
    auto conn = api().db().scope();
    return conn->query_one(sql, args);
  }

  // A resident body as the resident routes parse it.
  static Input resident_body(const Json& body) {
    // The model is built once and shared by all tests. It adds every special-register field to the
    // base resident fields, so flag fields such as is_veteran are validated by the same parse.
    static const Model model = [] {
      Model m = {text("name").required(), text("id_card").def(""), text("phone").def(""),
                 text("gender").def("未知"), integer("household_id").blank_as_default()};
      for (const auto& field : resident_special_fields()) m.push_back(field);
      return m;
    }();
    Request req;
    req.body = body.dump();
    return parse_body(req, model);
  }

  // Each sync runs on its own connection scope. It can throw HttpError, as the edge-case test
  // shows.
  void sync(int64_t resident_id, const Json& body) {
    auto conn = api().db().scope();
    sync_resident_specials(*conn, resident_id, resident_body(body));
  }
};

TEST_P(SpecialsApiTest, VeteranRoutesFromCreateToDelete) {
  auto token = api().admin_token();
  int64_t home = add_household("张大");
  int64_t zhang = add_resident("张三", "110105199001010011", home);
  int64_t li = add_resident("李四", "110105199202020022", home, "女");

  // The body's name is ignored in favour of the resident's. The service status is trimmed and
  // normalised, and "2010-9-1" is stored zero-padded as "2010-09-01".
  auto created = api().post("/api/veterans",
                            Json{{"resident_id", zhang},
                                 {"name", "别人"},
                                 {"service_status", " 现役 "},
                                 {"enlist_date", "2010-9-1"},
                                 {"military_type", "陆军"},
                                 {"remark", "备注"}},
                            token);
  ASSERT_EQ(created.status, 200) << created.body;
  int64_t id = created.json["id"].get<int64_t>();
  // A resident id sent as a string is accepted. The reserve status normalises to the retired one,
  // as the stored row below shows.
  auto second =
      api().post("/api/veterans",
                 Json{{"resident_id", std::to_string(li)}, {"service_status", "预备役"}}, token);
  ASSERT_EQ(second.status, 200) << second.body;

  auto stored = row("SELECT * FROM veterans WHERE id=%s", {id});
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->text("name"), "张三");  // the resident's, not the body's
  EXPECT_EQ(stored->text("id_card"), "110105199001010011");
  EXPECT_EQ(stored->text("gender"), "男");
  EXPECT_EQ(stored->text("service_status"), "现役军人");
  EXPECT_EQ(stored->text("enlist_date"), "2010-09-01");
  EXPECT_EQ(
      row("SELECT service_status FROM veterans WHERE resident_id=%s", {li})->text("service_status"),
      "退役军人");

  // One veteran row per resident: a second create for the same resident is refused.
  auto duplicate = api().post("/api/veterans", Json{{"resident_id", zhang}}, token);
  EXPECT_EQ(duplicate.status, 400);
  EXPECT_EQ(duplicate.json["detail"], "该居民已是军人，请勿重复添加");

  auto list = api().get("/api/veterans", token);
  ASSERT_EQ(list.status, 200) << list.body;
  EXPECT_EQ(list.json["total"], 2);
  EXPECT_EQ(list.json["online"], true);
  EXPECT_EQ(list.json["items"][0]["name"], "李四");  // newest first
  EXPECT_EQ(list.json["items"][1]["id_card"], "110105199001010011");

  struct ListCase {
    std::string query;
    int total;
    int items;
  };
  // Queries are URL-encoded. An escaped % matches nothing, so the search does not treat it as a
  // wildcard. A status value that matches no known status applies no filter. On page 3 of size 1
  // the total stays 2 while the items run out.
  const ListCase lists[] = {
      {"q=%E9%99%86%E5%86%9B", 1, 1},                                 // 陆军, a searched column
      {"q=%25", 0, 0},                                                // % is literal text
      {"service_status=%E7%8E%B0%E5%BD%B9%E5%86%9B%E4%BA%BA", 1, 1},  // 现役军人
      {"service_status=%E5%85%B6%E4%BB%96", 2, 2},                    // 其他: no filter
      {"page=2&page_size=1", 2, 1},
      {"page=3&page_size=1", 2, 0},
  };
  for (const auto& c : lists) {
    auto res = api().get("/api/veterans?" + c.query, token);
    ASSERT_EQ(res.status, 200) << c.query << res.body;
    EXPECT_EQ(res.json["total"], c.total) << c.query;
    EXPECT_EQ(res.json["items"].size(), static_cast<size_t>(c.items)) << c.query;
  }

  // An update overwrites what the body carries; what it leaves out stays.
  auto updated = api().put("/api/veterans/" + std::to_string(id),
                           Json{{"resident_id", zhang},
                                {"name", "张三"},
                                {"military_type", "海军"},
                                {"enlist_date", ""},
                                {"service_status", "退役"}},
                           token);
  // enlist_date sent as "" becomes NULL, and the remark, absent from the body, keeps its value
  // from the create.
  ASSERT_EQ(updated.status, 200) << updated.body;
  stored = row("SELECT * FROM veterans WHERE id=%s", {id});
  EXPECT_EQ(stored->text("military_type"), "海军");
  EXPECT_TRUE(db::is_null((*stored)["enlist_date"]));
  EXPECT_EQ(stored->text("service_status"), "退役军人");
  EXPECT_EQ(stored->text("remark"), "备注");
  // An empty object is a valid update and changes nothing.
  auto unchanged = api().put("/api/veterans/" + std::to_string(id), Json::object(), token);
  EXPECT_EQ(unchanged.status, 200) << unchanged.body;

  auto gone = api().del("/api/veterans/" + std::to_string(id), token);
  EXPECT_EQ(gone.status, 200);
  // The second delete finds no row and answers 404.
  auto again = api().del("/api/veterans/" + std::to_string(id), token);
  EXPECT_EQ(again.status, 404);
  EXPECT_EQ(again.json["detail"], "军人不存在");

  // Returns the first log row of the given action by id. The create log's detail is the resident's
  // name taken from the resident row.
  auto logs = [&](const std::string& action) {
    return row("SELECT target_type, target_id, detail FROM op_logs WHERE action=%s ORDER BY id",
               {action});
  };
  EXPECT_EQ(logs("create")->text("detail"), "张三");
  EXPECT_EQ(logs("update")->text("target_type"), "veterans");
  EXPECT_EQ(logs("delete")->integer("target_id"), id);
}

TEST_P(SpecialsApiTest, RefusalsLeaveNothingBehind) {
  auto admin = api().admin_token();
  int64_t home = add_household("王五");
  int64_t wang = add_resident("王五", "110105198001010011", home);
  struct Case {
    std::string method, path;
    Json body;
    int status;
    std::string detail;  // empty: a 422 list
  };
  const std::string r = std::to_string(wang);
  // Cases in order: a missing, empty or unknown resident; an empty or unknown household; a party
  // member with no branch, a blank branch name or an unknown branch id; 422 for a non-numeric or
  // negative id, an unknown gender, month 13, a remark of 501 characters, a non-numeric amount, a
  // monthly amount of 1e12 and a non-numeric path id; and 404 for updating or deleting rows that
  // do not exist.
  const Case cases[] = {
      {"POST", "/api/veterans", Json::object(), 400, "请先选择户籍居民"},
      {"POST", "/api/veterans", {{"resident_id", ""}}, 400, "请先选择户籍居民"},
      {"POST", "/api/veterans", {{"resident_id", 99999}}, 400, "所选居民不存在"},
      {"POST", "/api/dibao_households", {{"household_id", ""}}, 400, "请先选择户籍户"},
      {"POST", "/api/tekun_households", {{"household_id", 99999}}, 400, "所选户籍户不存在"},
      {"POST", "/api/party_members", {{"resident_id", wang}}, 400, "请选择所属党支部"},
      {"POST",
       "/api/party_members",
       {{"resident_id", wang}, {"party_branch", "  "}},
       400,
       "请选择所属党支部"},
      {"POST",
       "/api/party_members",
       {{"resident_id", wang}, {"party_branch_id", 99999}},
       400,
       "党支部不存在"},
      {"POST", "/api/veterans", {{"resident_id", "abc"}}, 422, ""},
      {"POST", "/api/veterans", {{"resident_id", -1}}, 422, ""},
      {"POST", "/api/veterans", {{"resident_id", wang}, {"gender", "不详"}}, 422, ""},
      {"POST", "/api/veterans", {{"resident_id", wang}, {"enlist_date", "2020-13-01"}}, 422, ""},
      {"POST",
       "/api/veterans",
       {{"resident_id", wang}, {"remark", std::string(501, 'x')}},
       422,
       ""},
      {"POST",
       "/api/disabled_persons",
       {{"resident_id", wang}, {"nursing_amount", "很多"}},
       422,
       ""},
      {"POST",
       "/api/dibao_households",
       {{"household_id", home}, {"monthly_amount", 1e12}},
       422,
       ""},
      {"PUT", "/api/tekun_households/99999", Json::object(), 404, "特困户不存在"},
      {"PUT", "/api/veterans/abc", Json::object(), 422, ""},
      {"DELETE", "/api/disabled_persons/99999", nullptr, 404, "残疾人不存在"},
  };
  for (const auto& c : cases) {
    auto res = api().request(c.method, c.path, c.body, admin);
    EXPECT_EQ(res.status, c.status) << c.method << " " << c.path << " " << c.body.dump();
    if (!c.detail.empty()) {
      EXPECT_EQ(res.json["detail"], c.detail) << c.body.dump();
    }
  }

  // A viewer is refused the write, and an anonymous list request gets 401.
  auto viewer = api().post("/api/veterans", Json{{"resident_id", wang}}, api().viewer_token());
  EXPECT_EQ(viewer.status, 403);
  EXPECT_EQ(viewer.json["detail"], "只读账号无写权限");
  EXPECT_EQ(api().get("/api/veterans").status, 401);

  // After all the refusals, every household register, the branch table and the benefit table are
  // still empty. So the refused party-member requests created no branch and the refused disability
  // request created no subsidy.
  for (const auto& kind : household_register_kinds()) {
    EXPECT_EQ(count("SELECT COUNT(*) FROM " + kind->table), 0) << kind->table;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM party_branches"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM resident_benefits"), 0);
}

TEST_P(SpecialsApiTest, HouseholdRegistersTakeTheHeadAndBlankDefaults) {
  auto token = api().admin_token();
  int64_t named = add_household("赵六");
  int64_t unnamed = add_household("");
  // The head name comes from the household, not the body. A blank member_count becomes 1, a blank
  // monthly_amount becomes 0 and a blank start_date becomes NULL.
  auto created = api().post("/api/dibao_households",
                            Json{{"household_id", named},
                                 {"head_name", "别人"},
                                 {"id_card", "110105197001010011"},
                                 {"member_count", ""},
                                 {"monthly_amount", ""},
                                 {"start_date", ""},
                                 {"category", "A类"}},
                            token);
  ASSERT_EQ(created.status, 200) << created.body;
  auto stored =
      row("SELECT * FROM dibao_households WHERE id=%s", {created.json["id"].get<int64_t>()});
  EXPECT_EQ(stored->text("head_name"), "赵六");
  EXPECT_EQ(stored->integer("member_count"), 1);
  EXPECT_EQ(db::to_double((*stored)["monthly_amount"]), 0.0);
  EXPECT_TRUE(db::is_null((*stored)["start_date"]));

  // This household has an empty head name, so the body's head_name is kept. The amount "350.5" is
  // accepted as text and stored as a number.
  auto second = api().post(
      "/api/tekun_households",
      Json{{"household_id", unnamed}, {"head_name", "钱七"}, {"monthly_amount", "350.5"}}, token);
  ASSERT_EQ(second.status, 200) << second.body;
  auto list = api().get("/api/tekun_households", token);
  EXPECT_EQ(list.json["items"][0]["head_name"], "钱七");  // the body's when the household has none
  EXPECT_DOUBLE_EQ(list.json["items"][0]["monthly_amount"].get<double>(), 350.5);

  // Each household can be on the same register only once.
  auto duplicate = api().post("/api/dibao_households", Json{{"household_id", named}}, token);
  EXPECT_EQ(duplicate.status, 400);
  EXPECT_EQ(duplicate.json["detail"], "该户籍户已是低保户，请勿重复添加");
}

TEST_P(SpecialsApiTest, ListsMaskForViewersWhateverOnlineSays) {
  int64_t zhou = add_resident("周八", "110105199001010011");
  ASSERT_EQ(
      api().post("/api/disabled_persons", Json{{"resident_id", zhou}}, api().admin_token()).status,
      200);
  struct Case {
    std::string token;
    std::string query;
    bool plain;
  };
  // The values show clear text only for a non-viewer without online=false; viewers are always
  // masked. Masking keeps the first 4 and last 4 of the 18-character identity number, with 10
  // stars between, and the first 3 and last 4 of the phone.
  const Case cases[] = {
      {api().admin_token(), "", true},
      {api().staff_token(), "?online=true", true},
      {api().admin_token(), "?online=false", false},
      {api().viewer_token(), "?online=true", false},
      {api().viewer_token(), "", false},
  };
  for (const auto& c : cases) {
    auto res = api().get("/api/disabled_persons" + c.query, c.token);
    ASSERT_EQ(res.status, 200) << res.body;
    EXPECT_EQ(res.json["online"], c.plain) << c.query;
    const auto& item = res.json["items"][0];
    EXPECT_EQ(item["id_card"], c.plain ? "110105199001010011" : "1101**********0011") << c.query;
    EXPECT_EQ(item["phone"], c.plain ? "13812345678" : "138****5678") << c.query;
  }
}

TEST_P(SpecialsApiTest, PartyStatusesAndBranches) {
  auto token = api().admin_token();
  int64_t a = add_resident("党员甲", "110105197001010011");
  int64_t b = add_resident("党员乙", "110105197001010022");
  int64_t c = add_resident("党员丙", "110105197001010033");

  // The branch name is trimmed and creates a branch row. The misspelled status alias normalises
  // like the correct one.
  auto first = api().post("/api/party_members",
                          Json{{"resident_id", a},
                               {"party_branch", " 第一支部 "},
                               {"party_status", "极积分子"},
                               {"apply_date", "2020-03-01"}},
                          token);
  ASSERT_EQ(first.status, 200) << first.body;
  auto branch = row("SELECT id, name FROM party_branches");
  ASSERT_TRUE(branch);
  EXPECT_EQ(branch->text("name"), "第一支部");

  auto second = api().post(
      "/api/party_members",
      Json{{"resident_id", b}, {"party_branch", "第一支部"}, {"party_status", "党员"}}, token);
  ASSERT_EQ(second.status, 200) << second.body;
  // When both a branch id and a name are sent, the id wins: the stored branch name is the branch's
  // own, not the name in the body.
  auto third = api().post(
      "/api/party_members",
      Json{
          {"resident_id", c}, {"party_branch_id", branch->integer("id")}, {"party_branch", "旧名"}},
      token);
  ASSERT_EQ(third.status, 200) << third.body;
  // All three members share the one branch created by the first request.
  EXPECT_EQ(count("SELECT COUNT(*) FROM party_branches"), 1);

  struct Expect {
    int64_t resident;
    std::string status;
  };
  for (const auto& e : {Expect{a, "入党积极分子"}, Expect{b, "正式党员"}, Expect{c, "正式党员"}}) {
    auto stored = row("SELECT * FROM party_members WHERE resident_id=%s", {e.resident});
    EXPECT_EQ(stored->text("party_status"), e.status);
    EXPECT_EQ(stored->integer("party_branch_id"), branch->integer("id"));
    EXPECT_EQ(stored->text("party_branch"), "第一支部");
  }

  // The party page's status change sends neither the stage dates nor the branch id.
  int64_t id = first.json["id"].get<int64_t>();
  // The fields left out of this body, apply_date and the branch id, keep their stored values.
  auto changed = api().put("/api/party_members/" + std::to_string(id),
                           Json{{"resident_id", a},
                                {"name", "党员甲"},
                                {"party_branch", "第一支部"},
                                {"party_status", "预备"}},
                           token);
  ASSERT_EQ(changed.status, 200) << changed.body;
  auto stored = row("SELECT * FROM party_members WHERE id=%s", {id});
  EXPECT_EQ(stored->text("party_status"), "预备党员");
  EXPECT_EQ(stored->text("apply_date"), "2020-03-01");
  EXPECT_EQ(stored->integer("party_branch_id"), branch->integer("id"));

  // The edit dialog sends a branch name without the id: the member moves to that branch.
  auto moved = api().put("/api/party_members/" + std::to_string(id),
                         Json{{"party_branch", "第二支部"}}, token);
  ASSERT_EQ(moved.status, 200) << moved.body;
  stored = row("SELECT * FROM party_members WHERE id=%s", {id});
  EXPECT_EQ(stored->text("party_branch"), "第二支部");
  EXPECT_NE(stored->integer("party_branch_id"), branch->integer("id"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM party_branches"), 2);
}

TEST_P(SpecialsApiTest, DisabilitySubsidiesFollowTheRegister) {
  auto token = api().admin_token();
  int64_t home = add_household("孙九");
  int64_t sun = add_resident("孙九", "110105196001010011", home);
  // A disability create with a grade-two level opens one nursing and one living subsidy record,
  // each dated today and pointing back to the register row by "disabled_persons:<id>".
  auto created = api().post("/api/disabled_persons",
                            Json{{"resident_id", sun},
                                 {"disability_level", "二级肢体"},
                                 {"nursing_amount", 100},
                                 {"living_amount", ""}},
                            token);
  ASSERT_EQ(created.status, 200) << created.body;
  int64_t id = created.json["id"].get<int64_t>();
  const std::string current =
      "SELECT * FROM resident_benefits WHERE benefit_type=%s AND end_date IS NULL";

  auto nursing = row(current, {std::string("disabled_nursing")});
  ASSERT_TRUE(nursing);
  EXPECT_EQ(nursing->integer("resident_id"), sun);
  EXPECT_EQ(nursing->integer("household_id"), home);
  EXPECT_EQ(nursing->text("benefit_label"), "护理补贴");
  EXPECT_EQ(nursing->text("category"), "二级肢体");
  EXPECT_EQ(db::to_double((*nursing)["amount"]), 100.0);
  EXPECT_EQ(nursing->text("unit"), "元/月");
  EXPECT_EQ(nursing->text("source"), "system");
  EXPECT_EQ(nursing->text("source_ref"), "disabled_persons:" + std::to_string(id));
  EXPECT_EQ(nursing->text("start_date"), today_local_text());
  auto living = row(current, {std::string("disabled_living")});
  // A blank living_amount counts as 0.
  ASSERT_TRUE(living);  // a zero amount still makes a record
  EXPECT_EQ(db::to_double((*living)["amount"]), 0.0);

  auto raised = api().put("/api/disabled_persons/" + std::to_string(id),
                          Json{{"disability_level", "一级"}, {"living_amount", 80}}, token);
  ASSERT_EQ(raised.status, 200) << raised.body;
  living = row(current, {std::string("disabled_living")});
  EXPECT_EQ(db::to_double((*living)["amount"]), 80.0);
  EXPECT_EQ(living->text("category"), "一级");
  // The count stays 2, so raising the level and the amount updates the open records in place
  // instead of ending them and opening new ones.
  EXPECT_EQ(count("SELECT COUNT(*) FROM resident_benefits"), 2);

  auto lowered = api().put("/api/disabled_persons/" + std::to_string(id),
                           Json{{"disability_level", "三级"}}, token);
  ASSERT_EQ(lowered.status, 200) << lowered.body;
  // A grade-three level ends both open records with today's date. The records are kept, and none
  // is left open.
  EXPECT_EQ(count("SELECT COUNT(*) FROM resident_benefits WHERE end_date IS NULL"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM resident_benefits WHERE end_date=%s", {today_local_text()}),
            2);
}

TEST_P(SpecialsApiTest, DeleteEndsTheRegistersBenefitRecords) {
  auto token = api().admin_token();
  int64_t home = add_household("吴十");
  auto dibao = api().post("/api/dibao_households",
                          Json{{"household_id", home}, {"id_card", "110105197001010011"}}, token);
  ASSERT_EQ(dibao.status, 200) << dibao.body;
  {
    auto conn = api().db().scope();
    const char* insert =
        "INSERT INTO resident_benefits (id_card, benefit_type, start_date, end_date) "
        "VALUES (%s, %s, '2023-01-01', %s)";
    conn->execute(insert, {std::string("110105197001010011"), std::string("dibao"), db::Value()});
    conn->execute(insert, {std::string("110105197001010011"), std::string("dibao"),
                           std::string("2023-06-30")});
    conn->execute(insert, {std::string("110105197001010011"), std::string("tekun"), db::Value()});
  }
  // dump() turns the numeric id into its text for the path.
  auto gone = api().del("/api/dibao_households/" + dibao.json["id"].dump(), token);
  ASSERT_EQ(gone.status, 200) << gone.body;
  // Exactly one dibao record is ended today: the inserted open one. So the register's create left
  // no open dibao record of its own, and the already-ended record keeps its old date.
  EXPECT_EQ(count("SELECT COUNT(*) FROM resident_benefits WHERE benefit_type='dibao' AND "
                  "end_date=%s",
                  {today_local_text()}),
            1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM resident_benefits WHERE end_date='2023-06-30'"), 1);
  // A benefit of another type for the same person stays open.
  EXPECT_EQ(count("SELECT COUNT(*) FROM resident_benefits WHERE benefit_type='tekun' AND "
                  "end_date IS NULL"),
            1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM dibao_households"), 0);
}

TEST_P(SpecialsApiTest, ResidentFlagsCreateUpdateAndRemoveRows) {
  int64_t home = add_household("郑一");
  int64_t rid = add_resident("郑一", "110105195001010011", home);
  Json body = {{"name", "郑一"},
               {"id_card", "110105195001010011"},
               {"phone", "13900000000"},
               {"gender", "男"},
               {"household_id", home},
               {"is_veteran", true},
               {"veteran_service_status", "现役"},
               {"veteran_remark", "参战老兵"},
               {"is_party_member", true},
               {"party_branch", "第二支部"},
               {"party_apply_date", "1975-05-04"},
               {"party_remark", "老党员"},
               {"is_disabled", true},
               {"disability_level", "1级"},
               {"disability_nursing_amount", "120"},
               {"disability_remark", "行动不便"}};
  // A resident body with all three flags creates a veteran row, a party-member row, a disability
  // row and a nursing subsidy. The subsidy points back to "residents:<rid>" and carries the
  // resident's household.
  sync(rid, body);

  auto veteran = row("SELECT * FROM veterans WHERE resident_id=%s", {rid});
  ASSERT_TRUE(veteran);
  EXPECT_EQ(veteran->text("name"), "郑一");
  EXPECT_EQ(veteran->text("phone"), "13900000000");
  EXPECT_EQ(veteran->text("service_status"), "现役军人");
  auto party = row("SELECT * FROM party_members WHERE resident_id=%s", {rid});
  ASSERT_TRUE(party);
  EXPECT_EQ(party->text("party_branch"), "第二支部");
  EXPECT_EQ(party->text("party_status"), "正式党员");
  auto disabled = row("SELECT * FROM disabled_persons WHERE resident_id=%s", {rid});
  ASSERT_TRUE(disabled);
  EXPECT_EQ(db::to_double((*disabled)["nursing_amount"]), 120.0);
  // The living amount is absent from the body and is stored as 0.
  EXPECT_EQ(db::to_double((*disabled)["living_amount"]), 0.0);
  auto nursing = row(
      "SELECT * FROM resident_benefits WHERE benefit_type='disabled_nursing' AND end_date IS NULL");
  ASSERT_TRUE(nursing);
  EXPECT_EQ(nursing->text("source_ref"), "residents:" + std::to_string(rid));
  EXPECT_EQ(nursing->integer("household_id"), home);

  // An ordinary save of the form: the register remarks and stage dates are not sent and stay.
  Json ordinary = body;
  for (const char* absent : {"veteran_remark", "veteran_service_status", "party_apply_date",
                             "party_remark", "disability_remark", "disability_nursing_amount"}) {
    ordinary.erase(absent);
  }
  ordinary["phone"] = "13911111111";
  ordinary["disability_level"] = "一级";
  // The register fields are missing from this body, and their stored values survive. The phone and
  // the disability level still update the rows they feed.
  sync(rid, ordinary);
  veteran = row("SELECT * FROM veterans WHERE resident_id=%s", {rid});
  EXPECT_EQ(veteran->text("remark"), "参战老兵");
  EXPECT_EQ(veteran->text("service_status"), "现役军人");
  EXPECT_EQ(veteran->text("phone"), "13911111111");
  party = row("SELECT * FROM party_members WHERE resident_id=%s", {rid});
  EXPECT_EQ(party->text("apply_date"), "1975-05-04");
  EXPECT_EQ(party->text("remark"), "老党员");
  disabled = row("SELECT * FROM disabled_persons WHERE resident_id=%s", {rid});
  EXPECT_EQ(disabled->text("remark"), "行动不便");
  EXPECT_EQ(disabled->text("disability_level"), "一级");
  nursing = row(
      "SELECT * FROM resident_benefits WHERE benefit_type='disabled_nursing' AND end_date IS NULL");
  ASSERT_TRUE(nursing);  // the kept amount, with the new level
  // The open nursing record keeps the stored 120 and takes the new level as its category.
  EXPECT_EQ(db::to_double((*nursing)["amount"]), 120.0);
  EXPECT_EQ(nursing->text("category"), "一级");

  // Values sent empty clear; a party member keeps the stored branch when none is sent.
  Json cleared = ordinary;
  cleared.erase("party_branch");
  cleared["veteran_remark"] = "";
  cleared["party_apply_date"] = "";
  // Fields sent as empty strings clear their values: the remark becomes "" and the apply date
  // becomes NULL. The omitted branch keeps the stored one.
  sync(rid, cleared);
  EXPECT_EQ(row("SELECT remark FROM veterans WHERE resident_id=%s", {rid})->text("remark"), "");
  party = row("SELECT * FROM party_members WHERE resident_id=%s", {rid});
  EXPECT_TRUE(db::is_null((*party)["apply_date"]));
  EXPECT_EQ(party->text("party_branch"), "第二支部");
  int64_t second_branch = party->integer("party_branch_id");

  // A branch name alone moves the member, whatever branch id is stored.
  Json moved = cleared;
  moved["party_branch"] = "第三支部";
  // A branch name that differs from the stored one moves the member to another branch, even though
  // a branch id is stored.
  sync(rid, moved);
  party = row("SELECT * FROM party_members WHERE resident_id=%s", {rid});
  EXPECT_EQ(party->text("party_branch"), "第三支部");
  EXPECT_NE(party->integer("party_branch_id"), second_branch);

  // Flags off: the rows go and the subsidies end.
  Json off = moved;
  off["is_veteran"] = false;
  off["is_party_member"] = false;
  off["is_disabled"] = false;
  // Turning the flags off deletes the three register rows. Their subsidy records are ended, not
  // deleted, so two records remain, both closed.
  sync(rid, off);
  for (const char* table : {"veterans", "party_members", "disabled_persons"}) {
    EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM resident_benefits WHERE end_date IS NULL"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM resident_benefits"), 2);
}

TEST_P(SpecialsApiTest, ResidentSyncEdgeCases) {
  int64_t rid = add_resident("冯二", "110105196001010011");
  {
    // Two rows for one resident: the first is kept up to date, clearing the flag removes both.
    auto conn = api().db().scope();
    // Two veteran rows for one resident are inserted directly, since the register route would
    // refuse the second.
    for (const char* remark : {"一", "二"}) {
      conn->execute("INSERT INTO veterans (resident_id, name, remark) VALUES (%s, '冯二', %s)",
                    {rid, std::string(remark)});
    }
  }
  Json body = {{"name", "冯二"},
               {"id_card", "110105196001010011"},
               {"is_veteran", true},
               {"veteran_military_type", "空军"}};
  sync(rid, body);
  auto rows = [&] {
    auto conn = api().db().scope();
    return conn->query("SELECT military_type, remark FROM veterans ORDER BY id");
  };
  auto both = rows();
  ASSERT_EQ(both.size(), 2u);
  // Only the first row by id takes the new military type; the second keeps its empty one.
  EXPECT_EQ(both[0].text("military_type"), "空军");
  EXPECT_EQ(both[0].text("remark"), "一");
  EXPECT_EQ(both[1].text("military_type"), "");
  body["is_veteran"] = false;
  // Clearing the flag deletes both rows, not just the first.
  sync(rid, body);
  EXPECT_TRUE(rows().empty());

  // Without the flag a save ends the subsidies, even for a resident who never had a disability
  // row; a holder known only by the identity number is found by it.
  int64_t other = add_resident("陈三", "110105196002020022");
  {
    auto conn = api().db().scope();
    const char* insert =
        "INSERT INTO resident_benefits (resident_id, id_card, benefit_type, start_date) "
        "VALUES (%s, %s, %s, '2023-01-01')";
    // One open record belongs to the resident by id with an empty identity number. The other has
    // no resident id, only an identity number.
    conn->execute(insert, {other, std::string(""), std::string("disabled_nursing")});
    conn->execute(insert,
                  {db::Value(), std::string("110105196009090099"), std::string("disabled_living")});
  }
  // A save without the disability flag ends only this resident's record, so one open record
  // remains: the one found by identity number alone.
  sync(other, Json{{"name", "陈三"}, {"id_card", "110105196002020022"}});
  EXPECT_EQ(count("SELECT COUNT(*) FROM resident_benefits WHERE end_date IS NULL"), 1);
  {
    auto conn = api().db().scope();
    // A holder with no resident id is matched by identity number. A grade-three level with zero
    // amounts ends that holder's open record.
    sync_disability_subsidies(*conn, {std::nullopt, "某人", "110105196009090099", std::nullopt},
                              "三级", 0, 0, "disabled_persons:1");
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM resident_benefits WHERE end_date IS NULL"), 0);

  // A party member without a branch aborts the save: nothing of it stays.
  Json party = {{"name", "冯二"}, {"is_veteran", true}, {"is_party_member", true}};
  // is_veteran is also set, so without the rollback a veteran row would be left behind; rows()
  // stays empty.
  EXPECT_THROW(sync(rid, party), HttpError);
  EXPECT_TRUE(rows().empty());

  // The flag fields are validated like the register bodies.
  EXPECT_THROW(resident_body(Json{{"name", "冯二"}, {"dibao_member_count", "几个"}}),
               ValidationError);
  EXPECT_THROW(resident_body(Json{{"name", "冯二"}, {"party_join_date", "2020-02-30"}}),
               ValidationError);
}

ORVEL_API_TEST_SUITE(SpecialsApiTest);

TEST(SpecialsTest, GradeOneOrTwo) {
  // "12级" counts while a bare "12" does not, so a number with a suffix is judged differently from
  // a bare number. Full-width, Roman and Chinese numerals are recognised as well.
  const std::pair<const char*, bool> cases[] = {
      {"二级肢体", true}, {"一级", true}, {"12级", true},    {"Ⅱ级", true},   {"壹级", true},
      {"一等", true},     {" 2 ", true},  {"II", true},      {"一", true},    {"级别2", true},
      {"1 级", true},     {"10", false},  {"12", false},     {"三级", false}, {"3级", false},
      {"III", false},     {"", false},    {"\u3000", false}, {"四级", false}, {"21", false},
  };
  for (const auto& [level, expected] : cases) {
    EXPECT_EQ(is_grade_one_or_two(level), expected) << level;
  }
}

TEST(SpecialsTest, StatusAliases) {
  // An empty status falls back to the full-member status, and the misspelled alias maps like the
  // correct one.
  for (const auto& [in, out] :
       std::vector<std::pair<std::string, std::string>>{{"", "正式党员"},
                                                        {" 正式 ", "正式党员"},
                                                        {"预备", "预备党员"},
                                                        {"积极分子", "入党积极分子"},
                                                        {"极积分子", "入党积极分子"},
                                                        {"发展对象", "入党积极分子"},
                                                        {"党员", "正式党员"}}) {
    EXPECT_EQ(normalize_party_status(in), out) << in;
  }
  EXPECT_EQ(normalize_service_status(" 现役 "), "现役军人");
  EXPECT_EQ(normalize_service_status("现役军人"), "现役军人");
  // The reserve status maps to the retired one, matching what the veteran create stored.
  EXPECT_EQ(normalize_service_status("预备役"), "退役军人");
}

TEST(SpecialsTest, AKindRegisteredAgainKeepsOneRowInPlace) {
  auto before = special_kinds();
  ASSERT_GE(before.size(), 5u);
  // Registering a kind whose table already exists replaces it where it stands. The number of kinds
  // and their order stay the same, and tekun_households remains fourth, at index 3.
  add_special_kind(*find_special_kind("tekun_households"));
  auto after = special_kinds();
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i]->table, before[i]->table);
  EXPECT_EQ(after[3]->table, "tekun_households");
  EXPECT_EQ(after[3]->label, "特困户");
}

}  // namespace
}  // namespace orvel::testing
