// Health, login, the own user record, authentication and the HTTP conventions every route shares.

#include <gtest/gtest.h>

#include "base/random.h"
#include "http/tokens.h"
#include "support/api_fixture.h"

namespace orvel::testing {
namespace {

// CoreApiTest adds nothing to ApiTest; it gives the TEST_P cases below their own suite name, which
// the suite macro at the end of the file registers.
class CoreApiTest : public ApiTest {};

TEST_P(CoreApiTest, HealthAnswersWithoutLogin) {
  // No token is passed, so a 200 here shows the health route answers an anonymous caller; the
  // whole body must match, so any extra key would fail.
  auto res = api().get("/api/health");
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(res.json, (Json{{"ok", true}, {"app", "乡簿系统"}}));
}

TEST_P(CoreApiTest, LoginAnswersTokenUserAndOrg) {
  // The username is padded with spaces and the answer names "admin", so the name is trimmed before
  // lookup; the padded password in the next test shows passwords are not trimmed.
  auto res = api().post("/api/login", Json{{"username", "  admin "}, {"password", kAdminPassword}});
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_FALSE(res.json["token"].get<std::string>().empty());
  const auto& user = res.json["user"];
  EXPECT_EQ(user["username"], "admin");
  EXPECT_EQ(user["role"], "admin");
  EXPECT_EQ(user["is_reimburse_clerk"], true);  // the one-time migration flags administrators
  EXPECT_EQ(user["has_portal_pin"], false);
  // The stored hash must never travel in the login answer, whatever else the user object carries.
  EXPECT_FALSE(user.contains("password_hash"));
  EXPECT_EQ(res.json["must_change_password"], true);
  const auto& org = res.json["org"];
  EXPECT_EQ(org["office_label"], "村委会");
  EXPECT_TRUE(org["office_lat"].is_null());
  // Copying the keys in iteration order and comparing the whole vector checks both that no other
  // top-level key appears and their order. The expected order is not alphabetical, so this passes
  // only if Json keeps the order the server wrote.
  std::vector<std::string> keys;
  for (const auto& [k, v] : res.json.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"token", "user", "must_change_password", "org"}));
}

TEST_P(CoreApiTest, LoginRefusalsShareOneMessage) {
  // The user "off" is created with a third argument of 0. The fourth body below expects its login
  // to be refused exactly like a wrong password.
  api().add_user("off", "staff", 0);
  // The cases are a wrong password, the right password with a leading space, an unknown name, and
  // the "off" account. All four must give the same 400 body, so a caller cannot tell which part
  // failed.
  const Json bodies[] = {
      {{"username", "admin"}, {"password", "wrong-password"}},
      {{"username", "admin"}, {"password", std::string(" ") + kAdminPassword}},
      {{"username", "nobody"}, {"password", kAdminPassword}},
      {{"username", "off"}, {"password", kAdminPassword}},
  };
  for (const auto& body : bodies) {
    auto res = api().post("/api/login", body);
    EXPECT_EQ(res.status, 400) << body.dump();
    EXPECT_EQ(res.json, (Json{{"detail", "账号或密码错误"}})) << body.dump();
  }
}

TEST_P(CoreApiTest, RepeatedFailuresLockTheNameForAWhile) {
  Json wrong = {{"username", "admin"}, {"password", "guess"}};
  // Five wrong passwords for one name; the sixth attempt uses the right password yet gets 429, so
  // the lock is checked before the password.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(api().post("/api/login", wrong).status, 400);
  auto locked = api().post("/api/login", {{"username", "admin"}, {"password", kAdminPassword}});
  EXPECT_EQ(locked.status, 429);
  EXPECT_EQ(locked.json["detail"], "登录失败次数过多，请 15 分钟后再试");
  // The lock is per name: a user added after the lock still gets a token.
  api().add_user("clerk", "staff");
  EXPECT_FALSE(api().login("clerk").empty()) << "other names still log in";
  auto conn = api().db().scope();
  // Exactly one login_locked row is expected after the five failures and the refused sixth. Its
  // user_id equals target_id, and its detail contains the locked name.
  auto log =
      conn->query("SELECT user_id, target_id, detail FROM op_logs WHERE action='login_locked'");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].integer("user_id"), log[0].integer("target_id"));
  EXPECT_NE(log[0].text("detail").find("admin"), std::string::npos);
}

TEST_P(CoreApiTest, LoginIsLogged) {
  // admin_token logs in as a side effect. The query below has no filter, so it relies on that
  // login row being the one query_one returns.
  auto token = api().admin_token();
  auto conn = api().db().scope();
  auto row = conn->query_one("SELECT user_id, action, target_type, target_id FROM op_logs");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->text("action"), "login");
  EXPECT_EQ(row->text("target_type"), "user");
  EXPECT_EQ(row->integer("user_id"), row->integer("target_id"));
}

TEST_P(CoreApiTest, BadBodiesAre422WithFieldErrors) {
  // body is sent byte for byte; loc and msg are compared with the first entry of the detail array
  // only.
  struct Case {
    std::string body;
    Json loc;
    std::string msg;
  };
  // An empty body is reported as a missing body, with loc ["body"] and "field required", not as a
  // decode error like the truncated body further down.
  const Case cases[] = {
      {R"({"username":"admin"})", Json::array({"body", "password"}), "field required"},
      {R"({"username":["a"],"password":"x"})", Json::array({"body", "username"}),
       "str type expected"},
      {R"({"username":"a","password":null})", Json::array({"body", "password"}),
       "none is not an allowed value"},
      {R"(["admin"])", Json::array({"body"}), "value is not a valid dict"},
      {"", Json::array({"body"}), "field required"},
  };
  for (const auto& c : cases) {
    // raw sends the text untouched under a JSON content type, so malformed or non-object bodies
    // reach the server's validation as written.
    auto res = api().raw("POST", "/api/login", c.body, "application/json");
    ASSERT_EQ(res.status, 422) << c.body << " " << res.body;
    ASSERT_TRUE(res.json["detail"].is_array());
    EXPECT_EQ(res.json["detail"][0]["loc"], c.loc) << c.body;
    EXPECT_EQ(res.json["detail"][0]["msg"], c.msg) << c.body;
    EXPECT_TRUE(res.json["detail"][0]["type"].is_string());
  }
  // Truncated JSON is still a 422, but typed value_error.jsondecode instead of a field error.
  auto broken = api().raw("POST", "/api/login", "{\"username\": ", "application/json");
  EXPECT_EQ(broken.status, 422);
  EXPECT_EQ(broken.json["detail"][0]["type"], "value_error.jsondecode");
}

TEST_P(CoreApiTest, MeGivesBooleansAndReadsTheUserFreshly) {
  auto res = api().get("/api/me", api().admin_token());
  ASSERT_EQ(res.status, 200);
  EXPECT_EQ(res.json["user"]["is_reimburse_clerk"], true);
  EXPECT_EQ(res.json["user"]["has_portal_pin"], false);

  // The token is issued before the row changes, so the later answer can only differ if /api/me
  // reads the user at request time rather than from the token.
  auto token = api().staff_token();
  {
    auto conn = api().db().scope();
    // The update bypasses the API. The braces end the connection's scope before the request is
    // made.
    conn->execute("UPDATE users SET display_name='新名字', role='viewer' WHERE username='staff'");
  }
  res = api().get("/api/me", token);
  EXPECT_EQ(res.json["user"]["display_name"], "新名字");
  EXPECT_EQ(res.json["user"]["role"], "viewer");
}

TEST_P(CoreApiTest, AuthenticationRefusals) {
  const auto& f = api().facilities();
  int64_t staff_id = api().add_user("temp", "staff");
  std::string good = api().login("temp");
  // A negative lifetime gives a token that expired ten seconds ago. It is signed with the real
  // secret, so only the expiry can be at fault.
  std::string expired = sign_token(Json{{"sub", std::to_string(staff_id)}},
                                   std::chrono::seconds(-10), f.get_secret());
  // The lifetime is valid but the secret is another one, so only the signature fails.
  std::string other_secret = sign_token(Json{{"sub", std::to_string(staff_id)}},
                                        std::chrono::hours(1), "another-secret-1234");
  // Signed correctly but without a sub claim, and the sub below is not numeric. Both are expected
  // to be treated as invalid, not as a missing login.
  std::string no_sub =
      sign_token(Json{{"username", "temp"}}, std::chrono::hours(1), f.get_secret());
  std::string text_sub = sign_token(Json{{"sub", "abc"}}, std::chrono::hours(1), f.get_secret());
  // A hand-built token whose header declares alg none, whose exp is set by hand, and whose
  // signature part is empty. It must be refused like any bad token.
  std::string alg_none =
      base64url_encode(R"({"alg":"none","typ":"JWT"})") + "." +
      base64url_encode(Json{{"sub", std::to_string(staff_id)}, {"exp", 4102444800}}.dump()) + ".";

  struct Case {
    std::multimap<std::string, std::string> headers;
    std::string detail;
  };
  // A missing header, another scheme, or "Bearer" with no token give 未登录. Any present but unusable
  // token gives 登录已失效. An empty detail marks the one case that must succeed, with the scheme
  // written in lower case.
  const Case cases[] = {
      {{}, "未登录"},
      {{{"Authorization", "Basic YWRtaW46eA=="}}, "未登录"},
      {{{"Authorization", "Bearer"}}, "未登录"},
      {{{"Authorization", "Bearer not.a.token"}}, "登录已失效"},
      {{{"Authorization", "Bearer " + expired}}, "登录已失效"},
      {{{"Authorization", "Bearer " + other_secret}}, "登录已失效"},
      {{{"Authorization", "Bearer " + no_sub}}, "登录已失效"},
      {{{"Authorization", "Bearer " + text_sub}}, "登录已失效"},
      {{{"Authorization", "Bearer " + alg_none}}, "登录已失效"},
      {{{"Authorization", "bearer " + good}}, ""},
  };
  for (const auto& c : cases) {
    // No body and no content type; only the case's headers are sent.
    auto res = api().request("GET", "/api/me", nullptr, "", c.headers);
    if (c.detail.empty()) {
      EXPECT_EQ(res.status, 200) << res.body;
    } else {
      EXPECT_EQ(res.status, 401) << c.detail;
      EXPECT_EQ(res.json, (Json{{"detail", c.detail}}));
    }
  }

  {
    auto conn = api().db().scope();
    // Disabling the account after the token was issued makes that same valid token fail with
    // 账号不可用, so status is checked on each request.
    conn->execute("UPDATE users SET status=0 WHERE id=%s", {staff_id});
  }
  auto res = api().get("/api/me", good);
  EXPECT_EQ(res.status, 401);
  EXPECT_EQ(res.json["detail"], "账号不可用");
}

TEST_P(CoreApiTest, RotatedSecretInvalidatesOldTokens) {
  auto token = api().admin_token();
  // Replacing the signing secret makes a token signed with the old one read as expired (登录已失效),
  // not as missing.
  api().facilities().set_secret("a-brand-new-secret-of-the-office");
  auto res = api().get("/api/me", token);
  EXPECT_EQ(res.status, 401);
  EXPECT_EQ(res.json["detail"], "登录已失效");
}

TEST_P(CoreApiTest, RoleChecksReadTheRoleOfNow) {
  auto token = api().staff_token();
  // A staff token may create a house but is refused the admin-only org update.
  EXPECT_EQ(api().post("/api/houses", {{"building", "1栋"}}, token).status, 200);
  auto admin_only = api().put("/api/org", {{"village_name", "东村"}}, token);
  EXPECT_EQ(admin_only.status, 403);
  EXPECT_EQ(admin_only.json["detail"], "需要管理员权限");
  {
    auto conn = api().db().scope();
    // After the role becomes viewer in the database, the same token is refused writes with the
    // read-only message, so roles are read per request.
    conn->execute("UPDATE users SET role='viewer' WHERE username='staff'");
  }
  auto now_viewer = api().post("/api/houses", {{"building", "2栋"}}, token);
  EXPECT_EQ(now_viewer.status, 403);
  EXPECT_EQ(now_viewer.json["detail"], "只读账号无写权限");
}

TEST_P(CoreApiTest, OperationLogDetailIsCutAt500Characters) {
  std::string detail;
  // 600 copies of a character that takes three bytes in UTF-8. The expected 1500 bytes are exactly
  // 500 whole characters, so the cut falls between characters.
  for (int i = 0; i < 600; ++i) detail += "户";
  api().facilities().write_log(std::nullopt, "update", "settings", std::nullopt, detail);
  auto conn = api().db().scope();
  auto row = conn->query_one("SELECT user_id, detail FROM op_logs WHERE action='update'");
  ASSERT_TRUE(row);
  // values()[0] is the first selected column, user_id, which must be SQL NULL because no user was
  // given.
  EXPECT_TRUE(db::is_null(row->values()[0]));
  EXPECT_EQ(row->text("detail"), detail.substr(0, 500 * 3));
}

TEST_P(CoreApiTest, UnknownPathsMethodsAndCrossOrigin) {
  auto missing = api().get("/api/no-such-route");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.json, (Json{{"detail", "Not Found"}}));
  // DELETE on a route that exists only for GET gives 405, not 404, with the framework-style detail
  // text.
  auto wrong = api().del("/api/health");
  EXPECT_EQ(wrong.status, 405);
  EXPECT_EQ(wrong.json, (Json{{"detail", "Method Not Allowed"}}));

  // The preflight must echo the requesting origin, allow credentials, include PUT, and return the
  // requested headers exactly as sent.
  auto preflight =
      api().request("OPTIONS", "/api/me", nullptr, "",
                    {{"Origin", "http://192.168.1.5:5173"},
                     {"Access-Control-Request-Method", "PUT"},
                     {"Access-Control-Request-Headers", "authorization,content-type"}});
  EXPECT_EQ(preflight.status, 200);
  EXPECT_EQ(preflight.header("Access-Control-Allow-Origin"), "http://192.168.1.5:5173");
  EXPECT_EQ(preflight.header("Access-Control-Allow-Credentials"), "true");
  EXPECT_NE(preflight.header("Access-Control-Allow-Methods").find("PUT"), std::string::npos);
  EXPECT_EQ(preflight.header("Access-Control-Allow-Headers"), "authorization,content-type");

  // An arbitrary origin on a plain GET is echoed back too.
  auto simple = api().request("GET", "/api/health", nullptr, "", {{"Origin", "http://phone"}});
  EXPECT_EQ(simple.header("Access-Control-Allow-Origin"), "http://phone");
}

TEST_P(CoreApiTest, HugeBodyIsRefusedBeforeItIsRead) {
  // The answer comes from the headers alone; the client need not send the 17 MB at all.
  std::string answer = send_raw_http(api().port(),
                                     "POST /api/login HTTP/1.1\r\nHost: x\r\n"
                                     "Content-Type: application/json\r\n"
                                     "Content-Length: 17825792\r\n\r\n{\"username\":");
  EXPECT_NE(answer.find("HTTP/1.1 413"), std::string::npos) << answer;
  EXPECT_NE(answer.find("请求内容过大"), std::string::npos) << answer;
}

TEST_P(CoreApiTest, MalformedRequestsGetJsonAnswers) {
  // "GARBAGE" is no valid request line, yet the 400 answer must still carry a JSON detail key.
  std::string answer = send_raw_http(api().port(), "GARBAGE\r\n\r\n");
  EXPECT_NE(answer.find("HTTP/1.1 400"), std::string::npos) << answer;
  EXPECT_NE(answer.find("\"detail\""), std::string::npos) << answer;
}

// The suite macro must follow the TEST_P cases; parameterized tests that are never instantiated do
// not run.
ORVEL_API_TEST_SUITE(CoreApiTest);

}  // namespace
}  // namespace orvel::testing
