// The recycle bin in both database modes: what deleting puts into it and restoring brings back,
// purging with everything that hangs on a record (register rows, attachments and their files)
// while the change history stays, a purge or restore that fails or is refused leaving nothing,
// the listing's cap and paging, and who may do what.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "support/api_fixture.h"

namespace orvel::testing {
namespace {

namespace fs = std::filesystem;

std::string id_text(int64_t id) {
  return std::to_string(id);
}

// A house and household 0101 with its head A and members B and C, each with an identity
// number.
class RecycleBinApiTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    if (IsSkipped()) return;
    staff_ = api().staff_token();
    int64_t house = api().exec("INSERT INTO houses (building) VALUES ('1栋')");
    household_ = api().exec(
        "INSERT INTO households (house_id, household_no, head_name) VALUES (%s, '0101', 'A')",
        {house});
    a_ = resident("A", "户主", "110101196003070013");
    b_ = resident("B", "妻", "110101196205060024");
    c_ = resident("C", "子", "110101199001010035");
  }

  int64_t resident(const std::string& name, const std::string& relation, const std::string& id_card,
                   int64_t household = 0) {
    return api().exec(
        "INSERT INTO residents (household_id, name, relation, id_card) VALUES (%s, %s, %s, %s)",
        {household ? household : household_, name, relation, id_card});
  }
  int64_t count(const std::string& sql, const db::Params& args = {}) {
    auto conn = api().db().scope();
    return db::to_int(conn->scalar(sql, args)).value_or(-1);
  }
  bool binned(const char* table, int64_t id) {
    return count(std::string("SELECT COUNT(*) FROM ") + table +
                     " WHERE id=%s AND deleted_at IS NOT NULL",
                 {id}) == 1;
  }
  void delete_household(int64_t id) {
    ASSERT_EQ(api().del("/api/households/" + id_text(id), staff_).status, 200);
  }
  void delete_resident(int64_t id) {
    ASSERT_EQ(api().del("/api/residents/" + id_text(id), staff_).status, 200);
  }
  HttpResult bin(const std::string& what, const std::string& entity, const Json& ids,
                 const std::string& token) {
    return api().post("/api/recycle/" + what, {{"entity_type", entity}, {"ids", ids}}, token);
  }
  // An uploaded attachment of the record; its stored file's path.
  fs::path attach(const std::string& entity, int64_t id) {
    auto res = api().upload("/api/attachments",
                            {{"entity_type", entity, "", ""},
                             {"entity_id", id_text(id), "", ""},
                             {"file", "bytes of " + entity, "scan.pdf", "application/pdf"}},
                            staff_);
    EXPECT_EQ(res.status, 200) << res.body;
    auto conn = api().db().scope();
    auto row = conn->query_one("SELECT stored_name FROM attachments WHERE id=%s",
                               {res.json["id"].get<int64_t>()});
    return api().facilities().config().upload_dir / row->text("stored_name");
  }
  int64_t attachments_of(const std::string& entity, int64_t id) {
    return count("SELECT COUNT(*) FROM attachments WHERE entity_type=%s AND entity_id=%s",
                 {entity, id});
  }

  std::string staff_;
  int64_t household_ = 0, a_ = 0, b_ = 0, c_ = 0;
};

TEST_P(RecycleBinApiTest, RestoringAHouseholdBringsBackItsResidents) {
  delete_resident(b_);  // deleted on its own before the household
  delete_household(household_);
  for (int64_t r : {a_, b_, c_}) EXPECT_TRUE(binned("residents", r));

  // One resident comes back into his household, which stays in the bin.
  auto res = bin("restore", "resident", {a_}, staff_);
  EXPECT_EQ(res.json, (Json{{"ok", true}, {"restored", 1}, {"ids", {a_}}})) << res.body;
  EXPECT_FALSE(binned("residents", a_));
  EXPECT_EQ(count("SELECT household_id FROM residents WHERE id=%s", {a_}), household_);
  EXPECT_TRUE(binned("households", household_));
  auto listed = api().get("/api/recycle?entity_type=household", staff_);
  ASSERT_EQ(listed.json["total"], 1);
  EXPECT_EQ(listed.json["items"][0]["id"], household_);

  // The household brings back every resident still in the bin; a repeated id counts once and
  // an id outside the bin is skipped.
  res = bin("restore", " household ", {household_, household_, 999999}, staff_);
  EXPECT_EQ(res.json, (Json{{"ok", true}, {"restored", 1}, {"ids", {household_}}})) << res.body;
  for (int64_t r : {b_, c_}) EXPECT_FALSE(binned("residents", r)) << r;
  EXPECT_FALSE(binned("households", household_));
  EXPECT_EQ(api().get("/api/recycle", staff_).json["total"], 0);
  EXPECT_EQ(bin("restore", "household", {household_}, staff_).json["restored"], 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM op_logs WHERE action='restore'"), 2);
}

// Register rows, residents in the bin, attachments and their files go with a purged household;
// its members outside the bin stay without a household, and the change history stays whole.
TEST_P(RecycleBinApiTest, PurgeTakesAwayWhatHangsOnTheRecord) {
  int64_t other_household =
      api().exec("INSERT INTO households (household_no, head_name) VALUES ('0202', 'Z')");
  int64_t z = resident("Z", "户主", "110101197001010017", other_household);
  for (int64_t r : {a_, z}) {
    api().exec("INSERT INTO veterans (resident_id, name) VALUES (%s, 'v')", {r});
    api().exec("INSERT INTO party_members (resident_id, name) VALUES (%s, 'p')", {r});
  }
  api().exec("INSERT INTO disabled_persons (resident_id, name) VALUES (%s, 'C')", {c_});
  for (int64_t h : {household_, other_household}) {
    api().exec("INSERT INTO dibao_households (household_id, head_name) VALUES (%s, 'd')", {h});
    api().exec("INSERT INTO tekun_households (household_id, head_name) VALUES (%s, 't')", {h});
  }
  fs::path file_a = attach("resident", a_), file_h = attach("household", household_);
  fs::path file_b = attach("resident", b_), file_z = attach("household", other_household);
  api().exec(
      "INSERT INTO change_logs (entity_type, entity_id, action) VALUES ('resident', %s, "
      "'update'), ('household', %s, 'update')",
      {a_, household_});
  delete_household(household_);
  ASSERT_EQ(bin("restore", "resident", {b_}, staff_).json["restored"], 1);

  for (const auto& token : {staff_, api().viewer_token()}) {
    auto refused = bin("purge", "household", {household_}, token);
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.json["detail"], "需要管理员权限");
  }
  auto res =
      bin("purge", "household", {household_, household_, other_household}, api().admin_token());
  EXPECT_EQ(res.json, (Json{{"ok", true}, {"purged", 1}, {"ids", {household_}}})) << res.body;

  EXPECT_EQ(count("SELECT COUNT(*) FROM households WHERE id=%s", {household_}), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM residents WHERE id IN (%s, %s)", {a_, c_}), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM residents WHERE id=%s AND household_id IS NULL AND "
                  "deleted_at IS NULL",
                  {b_}),
            1);
  for (const char* table : {"veterans", "party_members"}) {
    EXPECT_EQ(count(std::string("SELECT resident_id FROM ") + table), z) << table;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM disabled_persons"), 0);
  for (const char* table : {"dibao_households", "tekun_households"}) {
    EXPECT_EQ(count(std::string("SELECT household_id FROM ") + table), other_household) << table;
  }
  EXPECT_EQ(attachments_of("resident", a_) + attachments_of("household", household_), 0);
  EXPECT_FALSE(fs::exists(file_a));
  EXPECT_FALSE(fs::exists(file_h));
  EXPECT_EQ(attachments_of("resident", b_) + attachments_of("household", other_household), 2);
  EXPECT_TRUE(fs::exists(file_b));
  EXPECT_TRUE(fs::exists(file_z));
  EXPECT_EQ(count("SELECT COUNT(*) FROM change_logs WHERE entity_id IN (%s, %s)", {a_, household_}),
            2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM op_logs WHERE action='purge' AND target_type='household' "
                  "AND target_id=%s",
                  {household_}),
            1);

  // A resident on its own: its registers and files go, a live resident is skipped.
  api().exec("INSERT INTO veterans (resident_id, name) VALUES (%s, 'v')", {b_});
  fs::path file_b2 = attach("resident", b_);
  delete_resident(b_);
  res = bin("purge", "resident", {b_, z}, api().admin_token());
  EXPECT_EQ(res.json, (Json{{"ok", true}, {"purged", 1}, {"ids", {b_}}})) << res.body;
  EXPECT_EQ(count("SELECT COUNT(*) FROM veterans WHERE resident_id=%s", {b_}), 0);
  EXPECT_EQ(attachments_of("resident", b_), 0);
  EXPECT_FALSE(fs::exists(file_b));
  EXPECT_FALSE(fs::exists(file_b2));
}

// The household's row is the last thing a purge deletes: refusing it fails the purge after the
// residents and attachment rows were deleted, and all of them, files too, must still be there.
TEST_P(RecycleBinApiTest, AFailedPurgeKeepsRowsAndFiles) {
  api().exec("INSERT INTO veterans (resident_id, name) VALUES (%s, 'v')", {a_});
  fs::path file_a = attach("resident", a_), file_h = attach("household", household_);
  delete_household(household_);
  if (GetParam() == Backend::kSqlite) {
    api().exec(
        "CREATE TRIGGER refuse_purge BEFORE DELETE ON households "
        "BEGIN SELECT RAISE(ABORT, 'refused by test'); END");
  } else {
    api().exec(
        "CREATE TRIGGER refuse_purge BEFORE DELETE ON households FOR EACH ROW "
        "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by test'");
  }
  auto res = bin("purge", "household", {household_}, api().admin_token());
  api().exec("DROP TRIGGER refuse_purge");
  EXPECT_EQ(res.status, 500) << res.body;
  for (int64_t r : {a_, b_, c_}) EXPECT_TRUE(binned("residents", r)) << r;
  EXPECT_TRUE(binned("households", household_));
  EXPECT_EQ(count("SELECT COUNT(*) FROM veterans"), 1);
  EXPECT_EQ(attachments_of("resident", a_) + attachments_of("household", household_), 2);
  EXPECT_TRUE(fs::exists(file_a));
  EXPECT_TRUE(fs::exists(file_h));
  EXPECT_EQ(count("SELECT COUNT(*) FROM op_logs WHERE action='purge'"), 0);
}

// A restore that would give a live record's number to a second one is refused whole: what the
// request restored before the refusal goes back into the bin.
TEST_P(RecycleBinApiTest, RestoreRefusesANumberNowInUse) {
  int64_t earlier =
      api().exec("INSERT INTO households (household_no, head_name) VALUES ('0303', 'Y')");
  delete_household(earlier);
  delete_household(household_);
  auto taken = api().post("/api/households", {{"household_no", "0101"}}, staff_);
  ASSERT_EQ(taken.status, 200) << taken.body;

  auto res = bin("restore", "household", {earlier, household_}, staff_);
  EXPECT_EQ(res.status, 409);
  EXPECT_EQ(res.json["detail"], "户号「0101」已被其他户籍户使用，无法恢复");
  EXPECT_TRUE(binned("households", earlier));
  EXPECT_TRUE(binned("households", household_));
  for (int64_t r : {a_, b_, c_}) EXPECT_TRUE(binned("residents", r)) << r;
  EXPECT_EQ(count("SELECT COUNT(*) FROM op_logs WHERE action='restore'"), 0);

  // The same for an identity number now held by a live resident.
  ASSERT_EQ(api().del("/api/households/" + id_text(taken.json["id"].get<int64_t>()), staff_).status,
            200);
  resident("A2", "户主", "110101196003070013", earlier);
  res = bin("restore", "household", {household_}, staff_);
  EXPECT_EQ(res.status, 409);
  EXPECT_EQ(res.json["detail"], "居民「A」的身份证号已被其他居民使用，无法恢复");
  EXPECT_TRUE(binned("households", household_));
  EXPECT_TRUE(binned("residents", b_));
}

TEST_P(RecycleBinApiTest, RefusesBadRequestsAndReadOnlyUsers) {
  struct Case {
    Json body;
    int status;
    std::string detail;  // empty for a validation list
  };
  const std::vector<Case> cases = {
      {{{"entity_type", "house"}, {"ids", {1}}}, 400, "entity_type 仅支持 resident/household"},
      {{{"entity_type", ""}, {"ids", {1}}}, 400, "entity_type 仅支持 resident/household"},
      {{{"entity_type", "resident"}, {"ids", Json::array()}}, 422, ""},
      {{{"entity_type", "resident"}}, 422, ""},
      {{{"entity_type", "resident"}, {"ids", {"x"}}}, 422, ""},
      {{{"ids", {1}}}, 422, ""},
  };
  for (const char* what : {"restore", "purge"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(what) + " " + c.body.dump());
      auto res = api().post(std::string("/api/recycle/") + what, c.body, api().admin_token());
      EXPECT_EQ(res.status, c.status) << res.body;
      if (!c.detail.empty()) EXPECT_EQ(res.json["detail"], c.detail);
      if (c.detail.empty()) EXPECT_TRUE(res.json["detail"].is_array()) << res.body;
    }
  }
  std::string viewer = api().viewer_token();
  auto listed = api().get("/api/recycle", viewer);
  EXPECT_EQ(listed.status, 403);
  EXPECT_EQ(listed.json["detail"], "只读账号无写权限");
  delete_resident(a_);
  auto restored = bin("restore", "resident", {a_}, viewer);
  EXPECT_EQ(restored.status, 403);
  EXPECT_EQ(restored.json["detail"], "只读账号无写权限");
  EXPECT_TRUE(binned("residents", a_));
}

// 600 residents and two households in the bin: the newest 500 residents and both households
// are listed, newest deletion first, residents ahead of households deleted at the same time.
TEST_P(RecycleBinApiTest, ListingKeepsTheNewest500OfEachKind) {
  auto stamp = [](int second) {
    char text[32];
    std::snprintf(text, sizeof text, "2024-03-01 %02d:%02d:%02d", second / 3600, second / 60 % 60,
                  second % 60);
    return std::string(text);
  };
  std::string values;
  for (int i = 1; i <= 600; ++i) {
    if (i > 1) values += ", ";
    values += "('r" + std::to_string(i) + "', '" + stamp(i) + "')";
  }
  api().exec("INSERT INTO residents (name, deleted_at) VALUES " + values);
  api().exec("UPDATE households SET deleted_at=%s", {stamp(600)});
  int64_t old =
      api().exec("INSERT INTO households (household_no, deleted_at) VALUES ('x', %s)", {stamp(50)});

  auto res = api().get("/api/recycle?page_size=200", staff_);
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_EQ(res.json["total"], 502);
  const Json& items = res.json["items"];
  ASSERT_EQ(items.size(), 200u);
  EXPECT_EQ(items[0]["name"], "r600");
  EXPECT_EQ(items[0]["entity_type"], "resident");
  EXPECT_EQ(items[0]["deleted_at"], stamp(600));
  EXPECT_EQ(items[1]["id"], household_);
  EXPECT_EQ(items[1]["entity_type"], "household");
  EXPECT_EQ(items[2]["name"], "r599");

  res = api().get("/api/recycle?page_size=200&page=3", staff_);
  ASSERT_EQ(res.json["items"].size(), 102u);
  EXPECT_EQ(res.json["items"][100]["name"], "r101");  // the oldest five hundredth
  EXPECT_EQ(res.json["items"][101]["id"], old);
  EXPECT_EQ(api().get("/api/recycle?page=4&page_size=200", staff_).json["items"].size(), 0u);
  // A page number whose offset would overflow lies beyond the last page too.
  res = api().get("/api/recycle?page=9223372036854775807&page_size=200", staff_);
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(res.json["items"].size(), 0u);

  struct Case {
    std::string query;
    int status;
    int total;
  };
  for (const auto& c : std::vector<Case>{{"entity_type=resident", 200, 500},
                                         {"entity_type=household", 200, 2},
                                         {"entity_type=house", 200, 0},
                                         {"page_size=201", 422, -1},
                                         {"page=0", 422, -1}}) {
    res = api().get("/api/recycle?" + c.query, staff_);
    EXPECT_EQ(res.status, c.status) << c.query;
    if (c.total >= 0) EXPECT_EQ(res.json["total"], c.total) << c.query;
  }
  res = api().get("/api/recycle?entity_type=resident", staff_);
  EXPECT_EQ(res.json["items"].size(), 50u);
  EXPECT_EQ(res.json["items"][0].size(), 8u);  // id … deleted_at, entity_type
}

ORVEL_API_TEST_SUITE(RecycleBinApiTest);

}  // namespace
}  // namespace orvel::testing
