// The office's accounts and the operation log on both databases: creation and update rules,
// the one-account-per-cadre binding, clerks and their PINs, an administrator's protection of
// their own account, passwords taken exactly as typed, and tokens that stop working when the
// account is disabled or its password reset.

#include <gtest/gtest.h>

#include "support/api_fixture.h"

namespace orvel::testing {
namespace {

// Helpers for the account tests: each one inserts straight into the database or reads back through
// the API as the fixture's administrator.
class UsersApiTest : public ApiTest {
 protected:
  // Inserts a cadre row directly and returns the new id; the defaults give a committee-team
  // director, which the label checks below depend on.
  int64_t cadre(const std::string& name, const std::string& role = "村委会主任",
                const std::string& team = "committee") {
    return api().exec(
        "INSERT INTO committee_members (name, role_title, team_type) VALUES (%s, %s, %s)",
        {name, role, team});
  }
  // Finds an account by id in the unpaged list and returns a null Json when it is not there, so a
  // failed lookup shows up as comparisons against null rather than a crash.
  Json user(int64_t id) {
    auto listed = api().get("/api/users", api().admin_token());
    for (const auto& item : listed.json["items"]) {
      if (item["id"] == id) return item;
    }
    return nullptr;
  }
  // Counts operation-log rows for a user target with this action; a missing scalar counts as 0, so
  // "nothing logged" and "no row" read the same.
  int64_t logs(const std::string& action, int64_t target) {
    auto conn = api().db().scope();
    return db::to_int(conn->scalar(
                          "SELECT COUNT(*) FROM op_logs WHERE action=%s AND target_type='user' "
                          "AND target_id=%s",
                          {action, target}))
        .value_or(0);
  }
};

TEST_P(UsersApiTest, CreationRules) {
  std::string admin = api().admin_token();
  int64_t chief = cadre("王主任");
  struct Case {
    Json body;
    int status;
    std::string detail;
  };
  // 422 cases fail the request's schema (a five-character password, an unknown role), so their
  // detail is not checked; the 400 cases carry the handler's message. Passwords and PINs with edge
  // spaces are refused rather than trimmed, a clerk needs a non-blank PIN, and a cadre id is
  // refused differently when it is not a number and when it names no row.
  const Case refusals[] = {
      {Json{{"username", "a1"}, {"password", "12345"}}, 422, ""},
      {Json{{"username", "a1"}, {"password", "secret1"}, {"role", "boss"}}, 422, ""},
      {Json{{"username", "a1"}, {"password", " secret1"}}, 400, "密码首尾不能有空格"},
      {Json{{"username", "a1"}, {"password", "secret1 "}}, 400, "密码首尾不能有空格"},
      {Json{{"username", "a1"}, {"password", "secret1"}, {"portal_pin", "123"}}, 400,
       "二次密码至少4位"},
      {Json{{"username", "a1"}, {"password", "secret1"}, {"portal_pin", " 1234"}}, 400,
       "二次密码首尾不能有空格"},
      {Json{{"username", "a1"}, {"password", "secret1"}, {"is_reimburse_clerk", true},
            {"portal_pin", "  "}},
       400, "报账员必须设置二次密码（至少4位）"},
      {Json{{"username", "a1"}, {"password", "secret1"}, {"committee_member_id", "x1"}}, 400,
       "村干部无效"},
      {Json{{"username", "a1"}, {"password", "secret1"}, {"committee_member_id", 99999}}, 400,
       "所选村干部不存在"},
      {Json{{"username", "admin"}, {"password", "secret1"}}, 400, "用户名已存在"},
  };
  for (const auto& c : refusals) {
    auto res = api().post("/api/users", c.body, admin);
    EXPECT_EQ(res.status, c.status) << c.body.dump();
    if (!c.detail.empty()) EXPECT_EQ(res.json["detail"], c.detail) << c.body.dump();
  }
  // A staff token may not create accounts, whatever the body.
  EXPECT_EQ(api().post("/api/users", Json{{"username", "x"}, {"password", "secret1"}},
                       api().staff_token())
                .status,
            403);

  // The username is given with spaces around it and the cadre id as a numeric string; both are
  // accepted, the first trimmed and the second read as a number.
  auto made = api().post("/api/users",
                         Json{{"username", " clerk "},
                              {"password", "Secret#1"},
                              {"is_reimburse_clerk", true},
                              {"portal_pin", "9876"},
                              {"committee_member_id", std::to_string(chief)}},
                         admin);
  ASSERT_EQ(made.status, 200) << made.body;
  Json listed = user(made.json["id"]);
  EXPECT_EQ(listed["username"], "clerk");
  // No display name was sent, so it is filled from the bound cadre.
  EXPECT_EQ(listed["display_name"], "王主任");  // the cadre's name
  // No role was sent, so the account is created as staff.
  EXPECT_EQ(listed["role"], "staff");
  EXPECT_EQ(listed["is_reimburse_clerk"], 1);
  EXPECT_EQ(listed["has_portal_pin"], 1);
  // The label joins the team's short name and the role title with "·", then adds the cadre's name.
  EXPECT_EQ(listed["cadre_label"], "村委·村委会主任 王主任");
  EXPECT_EQ(logs("create", made.json["id"]), 1);
  // Taken exactly as typed.
  EXPECT_EQ(api().post("/api/login", Json{{"username", "clerk"}, {"password", "Secret#1"}}).status,
            200);
  // Login does not trim the password either: the leading space makes it a different password,
  // refused with 400.
  EXPECT_EQ(api().post("/api/login", Json{{"username", "clerk"}, {"password", " Secret#1"}})
                .status,
            400);

  // A cadre already bound to an account cannot be bound at creation, and the message names the
  // account holding it.
  auto twice = api().post(
      "/api/users",
      Json{{"username", "other"}, {"password", "secret1"}, {"committee_member_id", chief}}, admin);
  EXPECT_EQ(twice.json["detail"], "该村干部已绑定账号「clerk」");
}

// Accounts are listed a page at a time in id order, with the total of all of them.
TEST_P(UsersApiTest, TheListPages) {
  std::string admin = api().admin_token();
  // The three new accounts come after the fixture's own, so the list holds at least four and p3
  // has the highest id.
  for (const char* name : {"p1", "p2", "p3"}) {
    auto made = api().post("/api/users", Json{{"username", name}, {"password", "secret1"}}, admin);
    ASSERT_EQ(made.status, 200) << made.body;
  }
  auto all = api().get("/api/users", admin);
  ASSERT_EQ(all.status, 200);
  int64_t total = all.json["total"];
  ASSERT_EQ(static_cast<int64_t>(all.json["items"].size()), total);
  ASSERT_GE(total, 4);
  auto first = api().get("/api/users?page=1&page_size=2", admin);
  // Last page number is the total divided by two, rounded up: with 5 accounts it is (5 + 1) / 2 =
  // 3, and that page ends with p3, the newest.
  std::string last_page = std::to_string((total + 1) / 2);
  auto last = api().get("/api/users?page=" + last_page + "&page_size=2", admin);
  EXPECT_EQ(first.json["total"], total);
  ASSERT_EQ(first.json["items"].size(), 2u);
  // The first page of two holds the same two accounts as the head of the unpaged list, so paging
  // keeps the id order.
  EXPECT_EQ(first.json["items"][0]["id"], all.json["items"][0]["id"]);
  EXPECT_EQ(first.json["items"][1]["id"], all.json["items"][1]["id"]);
  EXPECT_EQ(last.json["items"].back()["username"], "p3");
  // Page numbers start at 1; 0 fails validation.
  EXPECT_EQ(api().get("/api/users?page=0", admin).status, 422);
}

TEST_P(UsersApiTest, UpdateRules) {
  std::string admin = api().admin_token();
  // The administrator's own id, used for the self-protection refusals.
  int64_t admin_id = api().get("/api/me", admin).json["user"]["id"];
  int64_t staff = api().add_user("clerk", "staff");
  int64_t other_admin = api().add_user("boss2", "admin");
  int64_t chief = cadre("王主任");
  // A finance cadre with an empty role title, for the label that has no role part.
  int64_t member = cadre("李委员", "", "finance");
  std::string path = "/api/users/" + std::to_string(staff);

  struct Case {
    std::string path;
    Json body;
    int status;
    std::string detail;
  };
  // Every case is checked for its detail, the 404 included. The clerk flag is refused here because
  // this account has no PIN yet, and the password rules are checked trimmed-edge first, then
  // length.
  const Case refusals[] = {
      {"/api/users/99999", Json{{"role", "staff"}}, 404, "用户不存在"},
      {"/api/users/" + std::to_string(admin_id), Json{{"status", 0}}, 400, "不能停用当前登录账号"},
      {"/api/users/" + std::to_string(admin_id), Json{{"role", "staff"}}, 400,
       "不能取消自己的管理员角色"},
      {path, Json{{"is_reimburse_clerk", true}}, 400, "设为报账员时请填写二次密码（至少4位）"},
      {path, Json{{"portal_pin", "12"}}, 400, "二次密码至少4位"},
      {path, Json{{"password", "abc123 "}}, 400, "密码首尾不能有空格"},
      {path, Json{{"password", "abc"}}, 400, "密码至少 6 位"},
      {path, Json{{"committee_member_id", "abc"}}, 400, "村干部无效"},
  };
  for (const auto& c : refusals) {
    auto res = api().put(c.path, c.body, admin);
    EXPECT_EQ(res.status, c.status) << c.path << " " << c.body.dump();
    EXPECT_EQ(res.json["detail"], c.detail) << c.path << " " << c.body.dump();
  }

  // An empty body changes nothing and logs nothing.
  ASSERT_EQ(api().put(path, Json::object(), admin).status, 200);
  // An empty body is a no-op, so no update entry is written.
  EXPECT_EQ(logs("update", staff), 0);
  // A blank password is no password: nothing changes.
  ASSERT_EQ(api().put(path, Json{{"password", "   "}}, admin).status, 200);
  // A password of spaces counts as absent, not as a short password.
  EXPECT_EQ(logs("update", staff), 0);

  // Setting the PIN first is what lets the clerk flag through next; without it the flag is refused
  // as in the cases above.
  ASSERT_EQ(api().put(path, Json{{"portal_pin", "4321"}}, admin).status, 200);
  EXPECT_EQ(api().put(path, Json{{"is_reimburse_clerk", true}}, admin).status, 200);
  EXPECT_EQ(user(staff)["is_reimburse_clerk"], 1);

  ASSERT_EQ(api().put(path, Json{{"committee_member_id", chief}}, admin).status, 200);
  EXPECT_EQ(user(staff)["cadre_name"], "王主任");
  // Binding the cadre again to the account that already holds it is accepted, not reported as
  // taken.
  EXPECT_EQ(api().put(path, Json{{"committee_member_id", chief}}, admin).status, 200);  // again
  auto taken = api().put("/api/users/" + std::to_string(other_admin),
                         Json{{"committee_member_id", chief}}, admin);
  // Another account cannot take the cadre, and the message names its holder.
  EXPECT_EQ(taken.json["detail"], "该村干部已绑定账号「clerk」");
  // Moving the binding to another cadre frees the first one.
  ASSERT_EQ(api().put(path, Json{{"committee_member_id", member}}, admin).status, 200);
  // With an empty role title the label is the cadre's name alone.
  EXPECT_EQ(user(staff)["cadre_label"], "李委员");  // no role: the name alone
  int64_t before = logs("update", staff);
  // An explicit null unbinds, and unlike the empty body it is a change, so exactly one update
  // entry is added.
  ASSERT_EQ(api().put(path, Json{{"committee_member_id", nullptr}}, admin).status, 200);
  EXPECT_TRUE(user(staff)["committee_member_id"].is_null());
  EXPECT_EQ(logs("update", staff), before + 1);

  // Deleting the cadre unbinds the account.
  ASSERT_EQ(api().put(path, Json{{"committee_member_id", chief}}, admin).status, 200);
  // Deleting the bound cadre through its own endpoint leaves the account unbound rather than
  // pointing at a missing row.
  ASSERT_EQ(api().request("DELETE", "/api/committee_members/" + std::to_string(chief), nullptr,
                          admin)
                .status,
            200);
  EXPECT_TRUE(user(staff)["committee_member_id"].is_null());

  // Another administrator, even the last other one, can be demoted and disabled.
  EXPECT_EQ(api().put("/api/users/" + std::to_string(other_admin),
                      Json{{"role", "viewer"}, {"status", 0}}, admin)
                .status,
            200);
  // The self-protection covers only the caller's own account; another administrator can be demoted
  // and disabled in one request.
  EXPECT_EQ(user(other_admin)["status"], 0);
}

// A disabled account and a reset password stop the tokens issued before on their next request.
TEST_P(UsersApiTest, ChangesByAnAdministratorEndOldTokens) {
  std::string admin = api().admin_token();
  // Both tokens are issued before any change, so the test sees what happens to tokens that already
  // exist.
  std::string staff = api().staff_token();
  int64_t staff_id = api().get("/api/me", staff).json["user"]["id"];
  std::string path = "/api/users/" + std::to_string(staff_id);

  // A password reset by the administrator ends the staff token on its next request.
  ASSERT_EQ(api().put(path, Json{{"password", "Reset#2026"}}, admin).status, 200);
  EXPECT_EQ(api().get("/api/me", staff).status, 401);
  auto login = api().post("/api/login", Json{{"username", "staff"}, {"password", "Reset#2026"}});
  ASSERT_EQ(login.status, 200);
  // A token from logging in with the new password works.
  std::string fresh = login.json["token"];
  EXPECT_EQ(api().get("/api/me", fresh).status, 200);

  // Disabling ends even the fresh token, with its own detail.
  ASSERT_EQ(api().put(path, Json{{"status", 0}}, admin).status, 200);
  auto refused = api().get("/api/me", fresh);
  EXPECT_EQ(refused.status, 401);
  EXPECT_EQ(refused.json["detail"], "账号不可用");
  // Re-enabling with any non-zero status makes the same fresh token work again; only the reset,
  // not the disable, ended the old token for good.
  ASSERT_EQ(api().put(path, Json{{"status", 5}}, admin).status, 200);  // any non-zero enables
  EXPECT_EQ(api().get("/api/me", fresh).status, 200);

  // The own change refuses blank edges too.
  auto own = api().post("/api/me/password",
                        Json{{"old_password", "Reset#2026"}, {"new_password", "abcdef "}}, fresh);
  // The user's own password change applies the same edge-space rule as the administrator's.
  EXPECT_EQ(own.json["detail"], "密码首尾不能有空格");
}

TEST_P(UsersApiTest, TheOperationLog) {
  std::string admin = api().admin_token();
  // The token is fetched only for the login entry it leaves; the login count below expects both
  // the admin's and the staff's.
  api().staff_token();
  for (int i = 0; i < 3; ++i) {
    api().post("/api/users",
               Json{{"username", "u" + std::to_string(i)}, {"password", "secret1"}}, admin);
  }
  // A page size of 200 is allowed; 201 is refused at the end.
  auto all = api().get("/api/op_logs?page_size=200", admin);
  ASSERT_EQ(all.status, 200) << all.body;
  // At least two logins plus three creations.
  ASSERT_GE(all.json["total"].get<int64_t>(), 5);
  int64_t first_id = all.json["items"][0]["id"], second_id = all.json["items"][1]["id"];
  EXPECT_GT(first_id, second_id);  // newest first
  auto logins = api().get("/api/op_logs?action=login", admin);
  for (const auto& item : logins.json["items"]) EXPECT_EQ(item["action"], "login");
  EXPECT_EQ(logins.json["total"], 2);  // admin and staff
  // The search for u1 finds the entry creating u1 even though its actor is admin, so q matches
  // more than the username.
  auto by_name = api().get("/api/op_logs?q=u1", admin);
  EXPECT_EQ(by_name.json["total"], 1);
  EXPECT_EQ(by_name.json["items"][0]["username"], "admin");
  auto by_user = api().get("/api/op_logs?q=staff&action=login", admin);
  EXPECT_EQ(by_user.json["total"], 1);
  // Only administrators can read the log.
  EXPECT_EQ(api().get("/api/op_logs", api().staff_token()).status, 403);
  EXPECT_EQ(api().get("/api/op_logs?page_size=201", admin).status, 422);
}

ORVEL_API_TEST_SUITE(UsersApiTest);

}  // namespace
}  // namespace orvel::testing
