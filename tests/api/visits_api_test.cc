// Inspection visits in both database modes: the household a resident's visit falls to, who
// visited, the list's filters and order, and the refusals.

#include <gtest/gtest.h>

#include "support/api_fixture.h"

namespace orvel::testing {
namespace {

// Each test starts with a staff token, one household with a member, and one resident without a
// household, all inserted directly.
class VisitsApiTest : public ApiTest {
 protected:
  // The base setup may skip a database mode; the inserts must not run then.
  void SetUp() override {
    ApiTest::SetUp();
    if (IsSkipped()) return;
    token_ = api().staff_token();
    auto conn = api().db().scope();
    household_ = conn->execute(
                         "INSERT INTO households (household_no, head_name) VALUES ('A01', "
                         "'张大')")
                     .lastrowid.value();
    resident_ = conn->execute("INSERT INTO residents (household_id, name) VALUES (%s, '张小')",
                              {household_})
                    .lastrowid.value();
    loner_ = conn->execute("INSERT INTO residents (name) VALUES ('无户')").lastrowid.value();
  }
  // Creates through the API with the staff token, so the staff account is the one recorded as
  // having entered the visit.
  HttpResult create(Json body) { return api().post("/api/visits", body, token_); }
  // Lists with the viewer token and expects success for every query, so a filter that errors fails
  // the test at this point.
  Json list(const std::string& query) {
    auto res = api().get("/api/visits?" + query, api().viewer_token());
    EXPECT_EQ(res.status, 200) << res.body;
    return res.json;
  }

  std::string token_;
  int64_t household_ = 0, resident_ = 0, loner_ = 0;
};

TEST_P(VisitsApiTest, AResidentsVisitFallsToHisHousehold) {
  // Only the resident is given; the visit is filed under his household.
  auto res = create({{"resident_id", resident_}, {"visit_date", "2024-03-05"}, {"reason", "慰问"}});
  ASSERT_EQ(res.status, 200) << res.body;
  int64_t first = res.json["id"];
  // The second visit has the same date as the first, so only the id decides their order.
  res = create({{"resident_id", loner_},
                {"visit_date", "2024-03-05"},
                {"staff_name", "王干部"},
                {"next_follow_date", "2024-04-01"}});
  ASSERT_EQ(res.status, 200) << res.body;
  int64_t second = res.json["id"];
  // A visit to the household itself, dated earlier, so it sorts last.
  ASSERT_EQ(create({{"household_id", household_},
                    {"visit_date", "2024-01-10"},
                    {"visit_type", "走访"},
                    {"result", "已解决"}})
                .status,
            200);

  auto all = list("");
  EXPECT_EQ(all["total"], 3);
  auto top = all["items"][0];
  // The two visits of 2024-03-05 are ordered by id, highest first.
  EXPECT_EQ(top["id"], second) << "newest date first, then the higher id";
  EXPECT_EQ(top["household_id"], nullptr) << "a resident without a household leaves it empty";
  EXPECT_EQ(top["resident_name"], "无户");
  EXPECT_EQ(top["staff_name"], "王干部");
  // No visit type was sent, so the default type is stored.
  EXPECT_EQ(top["visit_type"], "巡查");
  EXPECT_EQ(top["next_follow_date"], "2024-04-01");
  auto next = all["items"][1];
  EXPECT_EQ(next["id"], first);
  EXPECT_EQ(next["household_id"], household_);
  EXPECT_EQ(next["head_name"], "张大");
  EXPECT_EQ(next["household_no"], "A01");
  // With no visitor named, the name of the user who entered the visit is used.
  EXPECT_EQ(next["staff_name"], "staff（测试）") << "who entered it, when no one is named";
  EXPECT_EQ(next["operator_name"], "staff（测试）");
  EXPECT_EQ(all["items"][2]["visit_date"], "2024-01-10");

  struct Case {
    std::string query;
    int total;
  };
  // The household filter counts both the household's own visit and its member's; resident_id=0
  // means no filter. Each q value is percent-encoded UTF-8 that matches one searched column, and
  // paging changes the items but not the total.
  const Case cases[] = {
      {"household_id=" + std::to_string(household_), 2},
      {"resident_id=" + std::to_string(resident_), 1},
      {"resident_id=0", 3},
      {"q=%E6%85%B0%E9%97%AE", 1},  // 慰问, a reason
      {"q=%E5%BC%A0%E5%A4%A7", 2},  // 张大, the household's head
      {"q=%E6%97%A0%E6%88%B7", 1},  // 无户, the resident
      {"q=%E7%8E%8B%E5%B9%B2", 1},  // 王干, the staff
      {"q=%E5%B7%B2%E8%A7%A3", 1},  // 已解, a result
      {"page=2&page_size=2", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(list(c.query)["total"], c.total);
  }
  EXPECT_EQ(list("page=2&page_size=2")["items"].size(), 1u);
  auto conn = api().db().scope();
  // The creation log entry keeps the visit's reason as its detail.
  EXPECT_EQ(conn->query_one("SELECT detail FROM op_logs WHERE action='create' AND "
                            "target_type='visit' AND target_id=%s",
                            {first})
                ->text("detail"),
            "慰问");
}

TEST_P(VisitsApiTest, UpdateWritesTheFieldsAsGivenAndDeleteRemoves) {
  // An update sends only the fields to store: the household, resident and visitor it leaves out
  // are cleared, not kept.
  int64_t id = create({{"resident_id", resident_}, {"visit_date", "2024-03-05"}}).json["id"];
  std::string path = "/api/visits/" + std::to_string(id);
  auto res = api().put(path, {{"visit_date", "2024-03-06"}, {"reason", "回访"}}, token_);
  EXPECT_EQ(res.json, (Json{{"ok", true}}));
  auto item = list("")["items"][0];
  // Cleared target fields: an update, unlike a create, does not require a household or resident.
  EXPECT_EQ(item["household_id"], nullptr);
  EXPECT_EQ(item["resident_id"], nullptr);
  EXPECT_EQ(item["staff_name"], "");
  EXPECT_EQ(item["reason"], "回访");
  EXPECT_EQ(api().del(path, token_).json, (Json{{"ok", true}}));
  EXPECT_EQ(list("")["total"], 0);
  // Both delete and update of a removed visit give the not-found detail.
  EXPECT_EQ(api().del(path, token_).json["detail"], "走访记录不存在");
  EXPECT_EQ(api().put(path, {{"visit_date", "2024-03-06"}}, token_).json["detail"],
            "走访记录不存在");
}

TEST_P(VisitsApiTest, BadVisitsAreRefused) {
  struct Case {
    std::string what;
    Json body;
    int status;
    std::string detail;
  };
  // 400 cases are the handler's own refusals (no target, or a target that does not exist); 422
  // cases fail the schema, namely a missing date, a month of 13, or a 501-character reason.
  const Case cases[] = {
      {"neither household nor resident", {{"visit_date", "2024-03-05"}}, 400, "请选择户籍户或居民"},
      {"only zeros",
       {{"household_id", 0}, {"resident_id", 0}, {"visit_date", "2024-03-05"}},
       400,
       "请选择户籍户或居民"},
      {"an unknown household",
       {{"household_id", 99999}, {"visit_date", "2024-03-05"}},
       400,
       "户籍户不存在"},
      {"an unknown resident",
       {{"resident_id", 99999}, {"visit_date", "2024-03-05"}},
       400,
       "居民不存在"},
      {"no date", {{"household_id", household_}}, 422, ""},
      {"a date that is none",
       {{"household_id", household_}, {"visit_date", "2024-13-01"}},
       422,
       ""},
      {"a reason too long",
       {{"household_id", household_},
        {"visit_date", "2024-03-05"},
        {"reason", std::string(501, 'x')}},
       422,
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto res = create(c.body);
    EXPECT_EQ(res.status, c.status) << res.body;
    if (!c.detail.empty()) {
      EXPECT_EQ(res.json["detail"], c.detail);
    }
  }
  // No refused request left a row behind.
  EXPECT_EQ(list("")["total"], 0);
  // A viewer may list visits but not create them.
  EXPECT_EQ(api()
                .post("/api/visits", {{"household_id", household_}, {"visit_date", "2024-03-05"}},
                      api().viewer_token())
                .status,
            403);
}

ORVEL_API_TEST_SUITE(VisitsApiTest);

}  // namespace
}  // namespace orvel::testing
