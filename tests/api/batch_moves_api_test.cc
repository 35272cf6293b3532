// Batch moves, batch death registrations and the household flags in both database modes: each
// resident is handled once and on his own, a failing resident leaves nothing of himself while
// the others commit with their history, and the whole batch is refused before any work when it
// is too large or its target is missing.

#include <gtest/gtest.h>

#include "history_entries.h"
#include "support/api_fixture.h"

namespace orvel::testing {
namespace {

// Drives the batch-move, batch-decease and household-flags endpoints over HTTP against a seeded
// database, then checks the JSON reply, the stored resident rows and the history entries written
// after a mark. The fixture seeds two households and four residents in SetUp, reads rows back
// through resident(), and sends staff-token requests under /api/residents/ through post(). Each
// history check takes last_change_id before its request, so changes_since returns only that
// request's entries, in write order. The suite runs once per backend, and the trigger test
// branches on GetParam to raise the refusal in each SQL dialect.
std::string id(int64_t v) {
  return std::to_string(v);
}

// Reads each element of a JSON array as int64_t and keeps the array order, so success_ids can be
// compared with an expected vector; an empty array gives an empty vector.
std::vector<int64_t> ids_of(const Json& list) {
  std::vector<int64_t> out;
  for (const auto& v : list) out.push_back(v.get<int64_t>());
  return out;
}

// Household A with its head and two children, household B, and a resident already deceased.
class BatchMovesApiTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    // Returns before any insert when the base fixture skipped this backend, so nothing runs
    // against an unavailable database.
    if (IsSkipped()) return;
    token_ = api().staff_token();
    hh_a_ = api().exec("INSERT INTO households (household_no, head_name) VALUES ('A01', '张大')");
    hh_b_ = api().exec("INSERT INTO households (household_no, head_name) VALUES ('B01', '李二')");
    auto resident = [&](const char* name, const char* relation) {
      return api().exec("INSERT INTO residents (household_id, name, relation) VALUES (%s, %s, %s)",
                        {hh_a_, std::string(name), std::string(relation)});
    };
    head_ = resident("张大", "户主");
    son_ = resident("张小", "子");
    daughter_ = resident("张妹", "女");
    // The deceased resident has no household_id, which is the case the move route refuses and the
    // decease route reports as already registered.
    dead_ = api().exec("INSERT INTO residents (name, life_status) VALUES ('已故', '去世')");
  }
  // Each read opens its own scoped connection, so it sees what the API has committed;
  // dereferencing the query_one result assumes the id exists.
  db::Row resident(int64_t rid) {
    auto conn = api().db().scope();
    return *conn->query_one(
        "SELECT household_id, last_household_id, relation, life_status, death_date FROM "
        "residents WHERE id=%s",
        {rid});
  }
  // Every fixture request carries the staff token; tests that need the viewer role call api()
  // directly.
  HttpResult post(const std::string& what, const Json& body) {
    return api().post("/api/residents/" + what, body, token_);
  }

  std::string token_;
  int64_t hh_a_ = 0, hh_b_ = 0, head_ = 0, son_ = 0, daughter_ = 0, dead_ = 0;
};

TEST_P(BatchMovesApiTest, MoveHandlesEachResidentOnceAndListsWhatFailed) {
  int64_t mark = last_change_id(api());
  // The list holds son_ twice, the deceased resident, an unknown id and the daughter: the
  // duplicate is handled once, so the counts are 2 succeeded and 2 failed, and errors keep request
  // order.
  auto res = post("batch-move", {{"resident_ids", {son_, son_, dead_, 99999, daughter_}},
                                 {"household_id", hh_b_},
                                 {"relation", "孙子"}});
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_EQ(ids_of(res.json["success_ids"]), (std::vector<int64_t>{son_, daughter_}));
  EXPECT_EQ(res.json["success"], 2);
  EXPECT_EQ(res.json["failed"], 2);
  EXPECT_EQ(res.json["errors"],
            Json::parse(R"([{"id":)" + id(dead_) +
                        R"(,"error":"已故人员不可迁入迁出"},{"id":99999,"error":"不存在"}])"));
  EXPECT_EQ(resident(son_).integer("household_id"), hh_b_);
  EXPECT_EQ(resident(daughter_).text("relation"), "孙子");
  const std::string detail = "批量迁入户籍户#" + id(hh_b_);
  // Each moved resident yields three entries in this order: his household_id change from A to B,
  // his removal from A with his name as old value, and his addition to B with his name as new
  // value.
  auto entries = [&](int64_t rid, const std::string& name) {
    return std::vector<std::string>{
        "resident#" + id(rid) + "/move_in/household_id/" + id(hh_a_) + "/" + id(hh_b_) + "/" +
            detail,
        "household#" + id(hh_a_) + "/move_in/member/" + name + "//" + detail,
        "household#" + id(hh_b_) + "/move_in/member//" + name + "/" + detail};
  };
  auto expected = entries(son_, "张小");
  auto second = entries(daughter_, "张妹");
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(changes_since(api(), mark), expected);

  // Moving out keeps the relation when none is given.
  res = post("batch-move", {{"resident_ids", {son_}}, {"household_id", nullptr}});
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_TRUE(db::is_null(resident(son_)["household_id"]));
  EXPECT_EQ(resident(son_).text("relation"), "孙子");
}

TEST_P(BatchMovesApiTest, WholeBatchRefusals) {
  Json too_many = Json::array();
  // 201 distinct ids are one over the 200 limit.
  for (int i = 1; i <= 201; ++i) too_many.push_back(i);
  Json repeated = Json::array();
  // 300 copies of one id are used below to show the limit counts distinct residents.
  for (int i = 0; i < 300; ++i) repeated.push_back(son_);
  struct Case {
    std::string what, route;
    Json body;
    int status;
    std::string detail;
  };
  // Size and target checks answer 400 with a detail; an empty list or a missing death date fails
  // validation with 422, whose detail is not compared because it is left empty.
  const Case cases[] = {
      {"201 residents", "batch-move", {{"resident_ids", too_many}}, 400, "单次最多 200 人"},
      {"201 deaths",
       "batch-decease",
       {{"resident_ids", too_many}, {"death_date", "2024-05-01"}},
       400,
       "单次最多 200 人"},
      {"a missing target",
       "batch-move",
       {{"resident_ids", {son_}}, {"household_id", 99999}},
       400,
       "目标户籍户不存在"},
      {"no residents", "batch-move", {{"resident_ids", Json::array()}}, 422, ""},
      {"no death date", "batch-decease", {{"resident_ids", {son_}}}, 422, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto res = post(c.route, c.body);
    EXPECT_EQ(res.status, c.status) << res.body;
    if (!c.detail.empty()) {
      EXPECT_EQ(res.json["detail"], c.detail);
    }
  }
  // The missing-target case included son_, so his unchanged household shows the whole batch was
  // refused before any resident was touched.
  EXPECT_EQ(resident(son_).integer("household_id"), hh_a_);
  // Three hundred copies of one id are one resident, not too many.
  EXPECT_EQ(
      post("batch-move", {{"resident_ids", repeated}, {"household_id", hh_b_}}).json["success"], 1);
  // A viewer token is refused with 403 on the move route.
  EXPECT_EQ(api()
                .post("/api/residents/batch-move", {{"resident_ids", {son_}}}, api().viewer_token())
                .status,
            403);
}

TEST_P(BatchMovesApiTest, DeceaseWarnsOfHeadsAndRefusesTheDeceased) {
  int64_t mark = last_change_id(api());
  // The cause is sent padded with spaces; the expected history detail shows it trimmed.
  auto res = post("batch-decease", {{"resident_ids", {head_, dead_, son_}},
                                    {"death_date", "2024-05-01"},
                                    {"death_cause", " 病故 "}});
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_EQ(ids_of(res.json["success_ids"]), (std::vector<int64_t>{head_, son_}));
  EXPECT_EQ(res.json["errors"][0]["error"], "已登记去世");
  // Only the household head is warned about, with his name and former household; the son succeeds
  // without a warning.
  EXPECT_EQ(res.json["warn_heads"],
            Json::parse(R"([{"id":)" + id(head_) + R"(,"name":"张大","household_id":)" + id(hh_a_) +
                        "}]"));
  // A deceased head leaves his household, and last_household_id keeps A so the former household
  // stays recorded.
  auto head = resident(head_);
  EXPECT_EQ(head.text("life_status"), "去世");
  EXPECT_EQ(head.integer("last_household_id"), hh_a_);
  EXPECT_TRUE(db::is_null(head["household_id"]));
  const std::string detail =
      "批量去世登记 2024-05-01；原因：病故；已从户籍户#" + id(hh_a_) + "移出";
  // Each deceased resident yields two entries in request order: his life_status change and his
  // removal from household A.
  EXPECT_EQ(changes_since(api(), mark),
            (std::vector<std::string>{
                "resident#" + id(head_) + "/decease/life_status/在世/去世/" + detail,
                "household#" + id(hh_a_) + "/decease/member/张大/移出已故库/" + detail,
                "resident#" + id(son_) + "/decease/life_status/在世/去世/" + detail,
                "household#" + id(hh_a_) + "/decease/member/张小/移出已故库/" + detail}));
}

// A resident whose write fails in the database is listed as failed and keeps no trace, no
// history entry either; the residents before and after him are moved with theirs.
TEST_P(BatchMovesApiTest, AFailingResidentLeavesNothingOfHimself) {
  // SQLite aborts with RAISE, the other backend signals SQLSTATE 45000; both triggers fire only
  // for son_'s row, so head and daughter are updated normally.
  if (GetParam() == Backend::kSqlite) {
    api().exec("CREATE TRIGGER refuse_son BEFORE UPDATE ON residents WHEN NEW.id = " + id(son_) +
               " BEGIN SELECT RAISE(ABORT, 'refused by test'); END");
  } else {
    api().exec(
        "CREATE TRIGGER refuse_son BEFORE UPDATE ON residents FOR EACH ROW BEGIN IF NEW.id = " +
        id(son_) +
        " THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by test'; "
        "END IF; END");
  }
  int64_t mark = last_change_id(api());
  auto res =
      post("batch-move", {{"resident_ids", {head_, son_, daughter_}}, {"household_id", hh_b_}});
  // The trigger is dropped before any assertion, so a failing ASSERT cannot return early and leave
  // it in place.
  api().exec("DROP TRIGGER refuse_son");
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_EQ(ids_of(res.json["success_ids"]), (std::vector<int64_t>{head_, daughter_}));
  ASSERT_EQ(res.json["errors"].size(), 1u);
  EXPECT_EQ(res.json["errors"][0]["id"], son_);
  EXPECT_EQ(resident(son_).integer("household_id"), hh_a_);
  EXPECT_EQ(resident(daughter_).integer("household_id"), hh_b_);
  // No entry may name the son or carry his resident key, showing his history was rolled back
  // together with his row.
  for (const auto& entry : changes_since(api(), mark)) {
    EXPECT_EQ(entry.find("张小"), std::string::npos) << entry;
    EXPECT_EQ(entry.find("resident#" + id(son_) + "/"), std::string::npos) << entry;
  }
  // Six entries are three per moved resident, for the head and the daughter.
  EXPECT_EQ(changes_since(api(), mark).size(), 6u);
}

TEST_P(BatchMovesApiTest, FlagsAreStoredWithTheirHistory) {
  const std::string path = "/api/households/" + id(hh_a_) + "/flags";
  int64_t mark = last_change_id(api());
  // The history entry carries the old and new vacant and sep flags as old and new values, with the
  // actual address as its detail.
  auto res = api().put(path, {{"is_vacant", true}, {"actual_address", "县城幸福路"}}, token_);
  ASSERT_EQ(res.status, 200) << res.body;
  // The vacant filter must list exactly household A, with the stored address.
  auto listed = api().get("/api/households?flag=vacant", token_);
  ASSERT_EQ(listed.json["total"], 1);
  EXPECT_EQ(listed.json["items"][0]["actual_address"], "县城幸福路");
  EXPECT_EQ(changes_since(api(), mark),
            (std::vector<std::string>{"household#" + id(hh_a_) +
                                      "/update/flags/vacant=0 sep=0/vacant=1 sep=0/县城幸福路"}));
  // An unknown household id gives the not-found detail even with an empty body.
  EXPECT_EQ(api().put("/api/households/99999/flags", Json::object(), token_).json["detail"],
            "户籍户不存在");
  EXPECT_EQ(api().put(path, Json::object(), api().viewer_token()).status, 403);
}

ORVEL_API_TEST_SUITE(BatchMovesApiTest);

}  // namespace
}  // namespace orvel::testing
