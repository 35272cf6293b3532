// The change history in both database modes: the entries every action writes, field changes
// with their labels, moves and their refusals, death and revival, the listing with its filters,
// masked numbers for those who may not see them, and requests whose history cannot be written
// leaving nothing behind.

#include <gtest/gtest.h>

#include <functional>

#include "history_entries.h"
#include "support/api_fixture.h"

namespace orvel::testing {
namespace {

std::string id(int64_t v) {
  return std::to_string(v);
}

// Two households; in the first a head and his son.
class ChangeHistoryApiTest : public ApiTest {
 protected:
  // When the base setup has skipped the test, nothing is inserted. Otherwise it inserts two
  // households and two residents of the first one directly in SQL. Every test below starts from
  // exactly these four rows plus whatever it adds itself.
  void SetUp() override {
    ApiTest::SetUp();
    if (IsSkipped()) return;
    token_ = api().staff_token();
    hh_a_ = api().exec("INSERT INTO households (household_no, head_name) VALUES ('A01', '张大')");
    hh_b_ = api().exec("INSERT INTO households (household_no, head_name) VALUES ('B01', '李二')");
    head_ = api().exec(
        "INSERT INTO residents (household_id, name, relation) VALUES (%s, '张大', '户主')",
        {hh_a_});
    son_ = api().exec(
        "INSERT INTO residents (household_id, name, relation) VALUES (%s, '张小', '子')", {hh_a_});
  }
  // Reads the columns that moves, deaths and revivals change straight from the table, bypassing
  // the API, so a test can compare a resident's state before and after a request. The optional row
  // is dereferenced, so the id must exist.
  db::Row resident(int64_t rid) {
    auto conn = api().db().scope();
    return *conn->query_one(
        "SELECT household_id, last_household_id, relation, life_status, death_date, death_cause "
        "FROM residents WHERE id=%s",
        {rid});
  }
  // Every move goes as the staff user; the body alone decides the target household, the relation
  // and the detail.
  HttpResult move(Json body) { return api().post("/api/residents/move", body, token_); }
  HttpResult decease(int64_t rid, Json body) {
    return api().post("/api/residents/" + id(rid) + "/decease", body, token_);
  }
  HttpResult revive(int64_t rid) {
    return api().post("/api/residents/" + id(rid) + "/revive", Json::object(), token_);
  }
  // Tests take the mark with last_change_id right before a request, so only that request's entries
  // are compared, as text in the form changes_since gives them.
  std::vector<std::string> history_since(int64_t mark) { return changes_since(api(), mark); }

  std::string token_;
  // These stay zero when SetUp returns early for a skipped test.
  int64_t hh_a_ = 0, hh_b_ = 0, head_ = 0, son_ = 0;
};

// One case per action of the vocabulary, each run on what the cases before it left.
TEST_P(ChangeHistoryApiTest, EachActionWritesItsEntries) {
  // The lambdas below capture these id texts to build the expected entries. The entries read as
  // entity#id/action/field/old/new/detail, with empty parts left between slashes.
  const std::string a = id(hh_a_), b = id(hh_b_), head = id(head_), son = id(son_);
  // The entries are built from the response so that ids created by the request itself, such as a
  // new household's, can appear in them.
  struct Case {
    std::string action;
    std::function<HttpResult()> send;
    // The entries expected, given the answer (for the ids it made).
    std::function<std::vector<std::string>(const HttpResult&)> entries;
  };
  // The decease case sends "2024-5-1" and a cause padded with blanks; the expected text has the
  // date zero-padded and the cause trimmed, and all three of its entries share it.
  const std::string death = "去世登记 2024-05-01；原因：病故；已从户籍户#" + a + "移出";
  const std::string revival = "撤销去世登记；已恢复至户籍户#" + a;
  // The order matters. relation_change moves the son from b to b because move_in already put him
  // there, move_out then takes him from b, and decease hits the head, who is still in a.
  const Case cases[] = {
      {"create household",
       [&] {
         return api().post("/api/households", {{"household_no", "C01"}}, token_);
       },
       [](const HttpResult& r) {
         return std::vector<std::string>{"household#" + id(r.json["id"]) + "/create////C01"};
       }},
      {"create resident",
       [&] {
         return api().post("/api/residents",
                           {{"name", "张新"}, {"household_id", hh_a_}, {"relation", "孙子"}},
                           token_);
       },
       [&](const HttpResult& r) {
         // A new resident placed in a household writes two entries: its own create, and a member
         // entry on the household whose new value is the name.
         return std::vector<std::string>{"resident#" + id(r.json["id"]) + "/create////张新",
                                         "household#" + a + "/move_in/member//张新/新增成员"};
       }},
      {"update",
       [&] {
         return api().put("/api/households/" + b,
                          {{"household_no", "B02"}, {"head_name", "李二"}, {"remark", "搬迁户"}},
                          token_);
       },
       [&](const HttpResult&) {
         // head_name is sent unchanged and writes nothing; only household_no and remark changed,
         // so only they are logged, each with its label.
         return std::vector<std::string>{"household#" + b + "/update/household_no/B01/B02/户号变更",
                                         "household#" + b + "/update/remark//搬迁户/备注变更"};
       }},
      {"update of the land area",
       [&] {
         return api().put("/api/households/" + b + "/land-area", {{"land_area", 2.5}}, token_);
       },
       [&](const HttpResult&) {
         // The household had no land area, so the old value is logged as "0.0".
         return std::vector<std::string>{"household#" + b +
                                         "/update/land_area/0.0/2.5/户主耕地面积"};
       }},
      {"move_in",
       [&] {
         // One move writes three entries with the same detail: the resident's household_id from a
         // to b, household a losing the name as its old value, and household b gaining it as its
         // new value.
         return move({{"resident_id", son_}, {"household_id", hh_b_}});
       },
       [&](const HttpResult&) {
         std::string detail = "迁入户籍户#" + b;
         return std::vector<std::string>{
             "resident#" + son + "/move_in/household_id/" + a + "/" + b + "/" + detail,
             "household#" + a + "/move_in/member/张小//" + detail,
             "household#" + b + "/move_in/member//张小/" + detail};
       }},
      {"relation_change",
       [&] {
         // A move into the household he is already in still writes move_in entries, with old and
         // new both b. A relation_change entry is added because the relation differs.
         return move({{"resident_id", son_}, {"household_id", hh_b_}, {"relation", "侄子"}});
       },
       [&](const HttpResult&) {
         std::string detail = "迁入户籍户#" + b;
         return std::vector<std::string>{
             "resident#" + son + "/move_in/household_id/" + b + "/" + b + "/" + detail,
             "resident#" + son + "/relation_change/relation/子/侄子/与户主关系变更",
             "household#" + b + "/move_in/member/张小//" + detail,
             "household#" + b + "/move_in/member//张小/" + detail};
       }},
      {"move_out",
       [&] {
         // A null household means a move out. The given detail replaces the default one, and no
         // entry is written for a target household.
         return move({{"resident_id", son_}, {"household_id", nullptr}, {"detail", "外出务工"}});
       },
       [&](const HttpResult&) {
         return std::vector<std::string>{
             "resident#" + son + "/move_out/household_id/" + b + "//外出务工",
             "household#" + b + "/move_out/member/张小//外出务工"};
       }},
      {"decease",
       [&] {
         // A death clears household_id, changes life_status and adds a household-side member
         // entry. The household keeps no member name as its new value.
         return decease(head_, {{"death_date", "2024-5-1"}, {"death_cause", " 病故 "}});
       },
       [&](const HttpResult&) {
         return std::vector<std::string>{
             "resident#" + head + "/decease/household_id/" + a + "//" + death,
             "resident#" + head + "/decease/life_status/在世/去世/" + death,
             "household#" + a + "/decease/member/张大/移出已故库/" + death};
       }},
      {"revive", [&] { return revive(head_); },
       [&](const HttpResult&) {
         // The revival writes no household_id entry of its own. Only life_status and the
         // household's member entry name the return.
         return std::vector<std::string>{
             "resident#" + head + "/revive/life_status/去世/在世/" + revival,
             "household#" + a + "/revive/member//张大/" + revival};
       }},
  };
  // ASSERT on the status ends the loop at the first failed request, because every later case
  // depends on the state it should have left.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    int64_t mark = last_change_id(api());
    auto res = c.send();
    ASSERT_EQ(res.status, 200) << res.body;
    EXPECT_EQ(history_since(mark), c.entries(res));
  }
  auto conn = api().db().scope();
  // The count covers every row in change_logs, not just the entries checked above. An entry with
  // no user, or with any user other than staff, fails it.
  auto staff = conn->query_one("SELECT id FROM users WHERE username='staff'")->integer("id");
  EXPECT_EQ(
      db::to_int(conn->scalar(
          "SELECT COUNT(*) FROM change_logs WHERE user_id IS NULL OR user_id <> %s", {staff})),
      0)
      << "every entry names the acting user";
}

// Only the three fields that differ from the stored row are logged, in the order phone, work_info,
// remark. work_info has no label, so its entry uses the raw field name.
TEST_P(ChangeHistoryApiTest, ASaveOfThreeFieldsWritesThreeLabelledEntries) {
  int64_t mark = last_change_id(api());
  auto res = api().put("/api/residents/" + id(son_),
                       {{"name", "张小"},
                        {"household_id", hh_a_},
                        {"relation", "子"},
                        {"phone", "13912345678"},
                        {"work_info", "广东务工"},
                        {"remark", "常年在外"}},
                       token_);
  ASSERT_EQ(res.status, 200) << res.body;
  const std::string son = "resident#" + id(son_);
  EXPECT_EQ(history_since(mark),
            (std::vector<std::string>{son + "/update/phone//13912345678/手机号变更",
                                      son + "/update/work_info//广东务工/work_info变更",
                                      son + "/update/remark//常年在外/备注变更"}));
  // Saving the same values again changes nothing and writes nothing.
  mark = last_change_id(api());
  // The household id is sent as a string and work_info with blanks around it. Once coerced and
  // trimmed they equal the stored values, so nothing counts as a change.
  ASSERT_EQ(api()
                .put("/api/residents/" + id(son_),
                     {{"name", "张小"},
                      {"household_id", std::to_string(hh_a_)},
                      {"relation", "子"},
                      {"phone", "13912345678"},
                      {"work_info", " 广东务工 "},
                      {"remark", "常年在外"}},
                     token_)
                .status,
            200);
  EXPECT_TRUE(history_since(mark).empty());
}

TEST_P(ChangeHistoryApiTest, DeathAndRevivalRestoreTheHouseholdAndRelation) {
  auto res = decease(son_, {{"death_date", "2024-05-01"}, {"death_remark", "  医院  "}});
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_EQ(res.json, (Json{{"ok", true},
                            {"warn_head", false},
                            {"last_household_id", hh_a_},
                            {"message", "已登记去世，并移出户籍户，进入已故人员库"}}));
  // The household is cleared but remembered in last_household_id, and the relation is kept so a
  // revival can restore both.
  auto dead = resident(son_);
  EXPECT_TRUE(db::is_null(dead["household_id"]));
  EXPECT_EQ(dead.integer("last_household_id"), hh_a_);
  EXPECT_EQ(dead.text("relation"), "子");
  EXPECT_EQ(dead.text("death_date"), "2024-05-01");
  // The dossier lists the dead son apart from the living members, and only the head is left among
  // the members.
  auto dossier = api().get("/api/households/" + id(hh_a_) + "/dossier", token_).json;
  ASSERT_EQ(dossier["deceased_members"].size(), 1u);
  EXPECT_EQ(dossier["deceased_members"][0]["id"], son_);
  EXPECT_EQ(dossier["members"].size(), 1u);
  // Only the detail is compared here; the status of a second death registration is not checked.
  EXPECT_EQ(decease(son_, {{"death_date", "2024-05-02"}}).json["detail"], "该居民已登记去世");

  // The revival takes the household back from last_household_id, then clears that column and the
  // death date.
  res = revive(son_);
  EXPECT_EQ(res.json, (Json{{"ok", true},
                            {"household_id", hh_a_},
                            {"message", "撤销去世登记；已恢复至户籍户#" + id(hh_a_)}}));
  auto alive = resident(son_);
  EXPECT_EQ(alive.integer("household_id"), hh_a_);
  EXPECT_TRUE(db::is_null(alive["last_household_id"]));
  EXPECT_EQ(alive.text("relation"), "子");
  EXPECT_EQ(alive.text("life_status"), "在世");
  EXPECT_TRUE(db::is_null(alive["death_date"]));
  EXPECT_EQ(revive(son_).json["detail"], "该居民并非去世状态");

  // A head's death warns that the household still names him; the household is left as it is.
  res = decease(head_, {{"death_date", "2024-06-01"}});
  EXPECT_EQ(res.json["warn_head"], true);
  EXPECT_EQ(res.json["message"],
            "已登记去世，并移出户籍户，进入已故人员库；该人为原户主，请及时更新户籍户户主姓名");
  {
    auto conn = api().db().scope();
    EXPECT_EQ(
        conn->query_one("SELECT head_name FROM households WHERE id=%s", {hh_a_})->text("head_name"),
        "张大");
    // The household is deleted in raw SQL, so the revival below finds no household to return to.
    conn->execute("DELETE FROM households WHERE id=%s", {hh_a_});
  }
  // The household he left is gone: he comes back without one.
  int64_t mark = last_change_id(api());
  res = revive(head_);
  EXPECT_EQ(res.json["household_id"], nullptr);
  EXPECT_EQ(res.json["message"], "撤销去世登记；原户籍户不存在或未记录，需重新迁入");
  // With no household there is no household-side entry; only life_status is logged, with the
  // fallback message as its detail.
  EXPECT_EQ(history_since(mark),
            (std::vector<std::string>{"resident#" + id(head_) +
                                      "/revive/life_status/去世/在世/撤销去世登记；原户籍户不存在或"
                                      "未记录，需重新迁入"}));
  // Dying again without a household remembers none.
  ASSERT_EQ(decease(head_, {{"death_date", "2024-07-01"}}).status, 200);
  // He had no household when he died, so there is nothing to remember in last_household_id.
  EXPECT_TRUE(db::is_null(resident(head_)["last_household_id"]));

  EXPECT_EQ(decease(99999, {{"death_date", "2024-05-01"}}).json["detail"], "居民不存在");
  EXPECT_EQ(revive(99999).json["detail"], "居民不存在");
  // A missing death date and an impossible calendar date both fail validation with 422.
  EXPECT_EQ(decease(son_, Json::object()).status, 422);
  EXPECT_EQ(decease(son_, {{"death_date", "2024-02-30"}}).status, 422);
}

TEST_P(ChangeHistoryApiTest, MovesRefuseMissingRecordsAndKeepWhatIsNotGiven) {
  // A household with deleted_at set is in the recycle bin, and moves treat it as missing.
  int64_t binned =
      api().exec("INSERT INTO households (household_no, deleted_at) VALUES ('D01', '2024-01-01')");
  int64_t mark = last_change_id(api());
  struct Case {
    std::string what;
    Json body;
    int status;
    std::string detail;
  };
  // Each of these requests must be refused. The checks after the loop prove that none of them
  // moved the son or wrote history.
  const Case cases[] = {
      {"an unknown household",
       {{"resident_id", son_}, {"household_id", 99999}},
       400,
       "目标户籍户不存在"},
      {"a household in the recycle bin",
       {{"resident_id", son_}, {"household_id", binned}},
       400,
       "目标户籍户不存在"},
      {"an unknown resident", {{"resident_id", 99999}, {"household_id", hh_b_}}, 404, "居民不存在"},
      {"no resident", {{"household_id", hh_b_}}, 422, ""},
      {"a negative household", {{"resident_id", son_}, {"household_id", -1}}, 422, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto res = move(c.body);
    EXPECT_EQ(res.status, c.status) << res.body;
    if (!c.detail.empty()) {
      EXPECT_EQ(res.json["detail"], c.detail);
    }
  }
  EXPECT_EQ(resident(son_).integer("household_id"), hh_a_);
  EXPECT_TRUE(history_since(mark).empty());
  // A viewer may not move residents at all.
  EXPECT_EQ(api().post("/api/residents/move", {{"resident_id", son_}}, api().viewer_token()).status,
            403);

  // Moving out of nothing writes the resident's entry alone; an empty relation keeps it.
  int64_t loner = api().exec("INSERT INTO residents (name, relation) VALUES ('无户', '其他')");
  mark = last_change_id(api());
  // Household 0 is a move out, like null. The resident has no household, so only his own entry is
  // written, with the default detail, and the empty relation leaves the stored one.
  ASSERT_EQ(move({{"resident_id", loner}, {"household_id", 0}, {"relation", ""}}).status, 200);
  EXPECT_EQ(history_since(mark),
            (std::vector<std::string>{"resident#" + id(loner) + "/move_out/household_id///迁出"}));
  EXPECT_EQ(resident(loner).text("relation"), "其他");

  // A detail longer than an entry holds is stored cut to 500 characters.
  std::string detail(499, 'x');
  detail += "迁入说明";
  ASSERT_EQ(move({{"resident_id", loner}, {"household_id", hh_b_}, {"detail", detail}}).status,
            200);
  auto conn = api().db().scope();
  EXPECT_EQ(
      conn->query_one("SELECT detail FROM change_logs ORDER BY id DESC LIMIT 1")->text("detail"),
      detail.substr(0, 499) + "迁");
}

// The history is written in the request's transaction: when one of its entries cannot be
// written, the resident and the entries before it are rolled back too.
TEST_P(ChangeHistoryApiTest, AFailedHistoryWriteLeavesNothing) {
  // The head is made dead first, so the revival case has someone to revive.
  ASSERT_EQ(decease(head_, {{"death_date", "2024-05-01"}}).status, 200);
  auto& writers = api().facilities().change_writers();
  // The real writer is kept so the wrapper can pass calls on to it and the test can put it back at
  // the end.
  auto real = writers.write_change;
  int writes = 0;
  writers.write_change = [&](db::Connection& conn, std::optional<int64_t> user,
                             const ChangeRecord& r) {
    // The second write fails after the first entry has already been written in the same
    // transaction. Any rollback check below therefore also covers an entry that was written.
    if (++writes == 2) throw db::DatabaseError("history store broken");
    real(conn, user, r);
  };
  struct Case {
    std::string what;
    std::function<HttpResult()> send;
    int64_t rid;
  };
  const Case cases[] = {
      {"move",
       [&] {
         return move({{"resident_id", son_}, {"household_id", hh_b_}});
       },
       son_},
      {"death",
       [&] {
         return decease(son_, {{"death_date", "2024-05-01"}});
       },
       son_},
      {"revival", [&] { return revive(head_); }, head_},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The counter is reset for each case, so the throw hits that request's own second write.
    writes = 0;
    auto before = resident(c.rid);
    int64_t mark = last_change_id(api());
    EXPECT_EQ(c.send().status, 500);
    // Exactly two attempts: the request stops at the first failed write and reports 500.
    EXPECT_EQ(writes, 2);
    // The whole row must match its state before the request, not just household_id.
    EXPECT_TRUE(resident(c.rid).values() == before.values());
    EXPECT_TRUE(history_since(mark).empty());
  }
  writers.write_change = real;
}

TEST_P(ChangeHistoryApiTest, ListingFiltersAndNamesTheFields) {
  // Seven entries in all: the move with its relation change writes four, and the death writes
  // three.
  ASSERT_EQ(move({{"resident_id", son_}, {"household_id", hh_b_}, {"relation", "侄子"}}).status,
            200);
  ASSERT_EQ(decease(head_, {{"death_date", "2024-05-01"}}).status, 200);
  auto list = [&](const std::string& query) {
    auto res = api().get("/api/change_logs?" + query, api().viewer_token());
    EXPECT_EQ(res.status, 200) << res.body;
    return res.json;
  };
  auto all = list("");
  EXPECT_EQ(all["total"], 7);
  ASSERT_EQ(all["items"].size(), 7u);
  // Items come newest first, so item 6 is the oldest: the resident's move_in entry.
  EXPECT_GT(all["items"][0]["id"], all["items"][6]["id"]) << "newest first";
  auto first = all["items"][6];
  EXPECT_EQ(first["action"], "move_in");
  EXPECT_EQ(first["field_name"], "household_id");
  EXPECT_EQ(first["field_label"], "户籍户");
  EXPECT_EQ(first["username"], "staff");
  EXPECT_EQ(first["display_name"], "staff（测试）");
  EXPECT_EQ(first["created_at"].get<std::string>().size(), 19u);
  // The newest item is the household's member entry from the death; member has no label.
  EXPECT_EQ(all["items"][0]["field_label"], "member") << "a field without a label keeps its name";

  struct Case {
    std::string query;
    int total;
  };
  // resident 4 counts two from the move and two from the death, and household 3 counts the rest.
  // Blanks around the entity type are trimmed. entity_id=0 filters nothing. The search covers the
  // acting user's name. "%" matches literally, not as a wildcard. The total ignores paging.
  const Case cases[] = {
      {"entity_type=resident", 4},
      {"entity_type=%20household%20", 3},
      {"entity_type=resident&entity_id=" + id(son_), 2},
      {"entity_id=0", 7},
      {"action=decease", 3},
      {"action=decease&entity_type=household", 1},
      {"action=relation_change&entity_id=" + id(son_), 1},
      {"q=%E4%BE%84", 1},  // 侄: the relation's new value
      {"q=staff", 7},      // the acting user's name
      {"q=%25", 0},
      {"page=2&page_size=5", 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(list(c.query)["total"], c.total);
  }
  // With 7 entries and a page size of 5, the second page holds the remaining 2.
  EXPECT_EQ(list("page=2&page_size=5")["items"].size(), 2u);
  // A page size of 201 is refused; a non-numeric entity_id fails validation, and a request without
  // a token gets 401.
  EXPECT_EQ(api().get("/api/change_logs?page_size=201", token_).status, 422);
  EXPECT_EQ(api().get("/api/change_logs?entity_id=x", token_).status, 422);
  EXPECT_EQ(api().get("/api/change_logs").status, 401);
}

// The change history shows identity numbers and phones the way the register does: masked for
// viewers, and for others who ask with online=false; searching it cannot recover them either.
TEST_P(ChangeHistoryApiTest, NumbersAreMaskedForWhoMayNotSeeThem) {
  // The save as admin writes id_card and phone entries whose new values are the full numbers.
  ASSERT_EQ(api()
                .put("/api/residents/" + id(son_),
                     {{"name", "张小"},
                      {"household_id", hh_a_},
                      {"relation", "子"},
                      {"id_card", "430102199001011234"},
                      {"phone", "13912345678"}},
                     api().admin_token())
                .status,
            200);
  const std::string number = "430102199001011234", masked_number = "4301**********1234";
  struct Case {
    std::string who, token, query;
    bool plain;
  };
  // Plain numbers go only to admin and staff who do not ask with online=false. A viewer gets
  // masked numbers even when asking online.
  const Case cases[] = {
      {"admin", api().admin_token(), "", true},
      {"staff", token_, "", true},
      {"staff offline", token_, "online=false", false},
      {"viewer", api().viewer_token(), "", false},
      {"viewer asking online", api().viewer_token(), "online=true", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.who);
    auto items =
        api().get("/api/change_logs?entity_type=resident&" + c.query, c.token).json["items"];
    // There was only one save, so each field has a single entry and the map keeps its new value.
    std::map<std::string, std::string> by_field;
    for (const auto& item : items) by_field[item["field_name"]] = item["new_value"];
    EXPECT_EQ(by_field["id_card"], c.plain ? number : masked_number);
    EXPECT_EQ(by_field["phone"], c.plain ? "13912345678" : "139****5678");
    auto dossier = api().get("/api/households/" + id(hh_a_) + "/dossier?" + c.query, c.token).json;
    auto extras =
        api().get("/api/households/" + id(hh_a_) + "/dossier-extras?" + c.query, c.token).json;
    // Both dossier endpoints carry history entries, and they must mask id_card the same way the
    // listing does.
    for (const auto* changes : {&dossier["changes"], &extras["changes"]}) {
      for (const auto& item : *changes) {
        if (item["field_name"] == "id_card") {
          EXPECT_EQ(item["new_value"], c.plain ? number : masked_number);
        }
      }
    }
    // A part of the number finds the entry only for who sees it; the whole number finds it
    // for everyone.
    auto found = [&](const std::string& q) {
      return api().get("/api/change_logs?q=" + q + "&" + c.query, c.token).json["total"];
    };
    // The date digits lie in the masked middle of the number, so only a plain viewer finds the
    // entry by them.
    EXPECT_EQ(found("19900101"), c.plain ? 1 : 0);
    EXPECT_EQ(found(number), 1);
  }
}

ORVEL_API_TEST_SUITE(ChangeHistoryApiTest);

}  // namespace
}  // namespace orvel::testing
