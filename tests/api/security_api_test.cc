// Organisation settings and the own password.

#include <gtest/gtest.h>

#include "support/api_fixture.h"

namespace orvel::testing {
namespace {

class SecurityApiTest : public ApiTest {};

// Reading the organisation needs no token. The update trims the name and rounds the latitude to
// seven decimals, so 28.123456789 becomes 28.1234568. That value is stored as text, and the log
// writes both coordinates with seven decimals, so 112.5 becomes 112.5000000.
TEST_P(SecurityApiTest, OrgIsPublicAndAdminsUpdateIt) {
  auto res = api().get("/api/org");
  ASSERT_EQ(res.status, 200);
  EXPECT_TRUE(res.json.contains("village_intro"));

  Json body = {{"village_name", " 新村 "},
               {"village_code", "430100"},
               {"village_intro", "介绍"},
               {"office_lat", 28.123456789},
               {"office_lng", 112.5}};
  res = api().put("/api/org", body, api().admin_token());
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_EQ(res.json["ok"], true);
  EXPECT_EQ(res.json["village_name"], "新村");
  EXPECT_EQ(res.json["display_title"], "新村");
  EXPECT_EQ(res.json["subtitle"], "乡簿系统");
  EXPECT_DOUBLE_EQ(res.json["office_lat"].get<double>(), 28.1234568);

  // The stored settings and the log are checked straight in the database, apart from the response.
  auto conn = api().db().scope();
  EXPECT_EQ(conn->query_one("SELECT v FROM app_settings WHERE k='office_lat'")->text("v"),
            "28.1234568");
  // query_one returns the first matching row, so this test expects that row to be the update it
  // made.
  auto log = conn->query_one("SELECT detail FROM op_logs WHERE action='update'");
  ASSERT_TRUE(log);
  EXPECT_EQ(log->text("detail"), "village_name=新村;office=28.1234568,112.5000000");
}

TEST_P(SecurityApiTest, OrgRefusals) {
  auto admin = api().admin_token();
  struct Case {
    Json body;
    int status;
    // Cases with an empty detail check only the status.
    std::string detail;  // empty: a 422 list
  };
  // Cases in order: a name of spaces passes validation and is refused once trimmed; a latitude
  // without a longitude; latitude 91, past the range of ±90; a 243-character name; an empty name;
  // and a bad village code, each of the last three refused with 422.
  const Case cases[] = {
      {{{"village_name", "   "}}, 400, "请填写村名"},
      {{{"village_name", "村"}, {"office_lat", 28.1}}, 400, "村委会经纬度需同时填写或同时清空"},
      {{{"village_name", "村"}, {"office_lat", 91}, {"office_lng", 100}}, 400, "村委会坐标无效"},
      {{{"village_name", std::string(81 * 3, 'a')}}, 422, ""},
      {{{"village_name", ""}}, 422, ""},
      {{{"village_code", "x"}}, 422, ""},
  };
  for (const auto& c : cases) {
    auto res = api().put("/api/org", c.body, admin);
    EXPECT_EQ(res.status, c.status) << c.body.dump();
    if (!c.detail.empty()) {
      EXPECT_EQ(res.json["detail"], c.detail);
    }
  }
  // Staff hold write access but are still refused, since the organisation update is for
  // administrators only.
  auto staff = api().put("/api/org", Json{{"village_name", "村"}}, api().staff_token());
  EXPECT_EQ(staff.status, 403);
  EXPECT_EQ(staff.json["detail"], "需要管理员权限");
}

// The values go in directly, past the update's validation. Latitude 95 is out of range, and both
// coordinates read as null, even the in-range longitude 100.
TEST_P(SecurityApiTest, StoredCoordinatesOutOfRangeReadAsNull) {
  {
    auto conn = api().db().scope();
    conn->execute(
        "INSERT INTO app_settings (k, v) VALUES ('office_lat', '95'), ('office_lng', '100')");
  }
  auto res = api().get("/api/org");
  EXPECT_TRUE(res.json["office_lat"].is_null());
  EXPECT_TRUE(res.json["office_lng"].is_null());
}

TEST_P(SecurityApiTest, OwnPasswordChange) {
  auto token = api().admin_token();
  struct Case {
    std::string old_password, new_password;
    int status;
    std::string detail;
  };
  // Cases in order: a wrong old password, a new password equal to the old one, and a new password
  // that validation refuses with 422.
  const Case refusals[] = {
      {"wrong-one", "Another#2025", 400, "原密码不正确"},
      {kAdminPassword, kAdminPassword, 400, "新密码不能与原密码相同"},
      {kAdminPassword, "12345", 422, ""},
  };
  for (const auto& c : refusals) {
    auto res =
        api().post("/api/me/password",
                   Json{{"old_password", c.old_password}, {"new_password", c.new_password}}, token);
    EXPECT_EQ(res.status, c.status) << res.body;
    if (!c.detail.empty()) {
      EXPECT_EQ(res.json["detail"], c.detail);
    }
  }
  auto ok =
      api().post("/api/me/password",
                 Json{{"old_password", kAdminPassword}, {"new_password", "Another#2025"}}, token);
  // After the change, the token issued before it is rejected with 401.
  ASSERT_EQ(ok.status, 200) << ok.body;
  // The token of the old password no longer opens anything.
  EXPECT_EQ(api().get("/api/me", token).status, 401);
  EXPECT_EQ(api().get("/api/me", token).json["detail"], "登录已失效");

  auto login = api().post("/api/login", Json{{"username", "admin"}, {"password", "Another#2025"}});
  ASSERT_EQ(login.status, 200);
  // A login with the changed password no longer asks for another change.
  EXPECT_EQ(login.json["must_change_password"], false);
  std::string fresh = login.json["token"];
  EXPECT_EQ(api().get("/api/me", fresh).status, 200);
  auto back =
      api().post("/api/me/password",
                 Json{{"old_password", "Another#2025"}, {"new_password", kAdminPassword}}, fresh);
  // Going back to kAdminPassword is refused with 400 even though it differs from the current
  // password, so a check beyond the same-password rule applies.
  EXPECT_EQ(back.status, 400);
  EXPECT_EQ(back.json["detail"], "请勿使用默认弱密码");
}

ORVEL_API_TEST_SUITE(SecurityApiTest);

}  // namespace
}  // namespace orvel::testing
