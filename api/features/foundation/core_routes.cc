// What every client needs first: the health check, login and the own user record.

#include "base/text.h"
#include "features/foundation/org.h"
#include "features/modules.h"
#include "http/json_values.h"
#include "http/login_throttle.h"
#include "http/request_context.h"

namespace orvel {

namespace {

const Model kLoginBody = {text("username").required(), text("password").required()};

Response health(RequestContext& ctx);
Response login(RequestContext& ctx);
Response me(RequestContext& ctx);

}  // namespace

const RouteModule& core_routes() {
  static const RouteModule module{"core",
                                  {
                                      {"GET", "/api/health", Access::kPublic, health},
                                      {"POST", "/api/login", Access::kPublic, login},
                                      {"GET", "/api/me", Access::kLoggedIn, me},
                                  }};
  return module;
}

namespace {

// Verified when the user name is unknown or disabled, so that such a try costs what a wrong
// password costs and the time of the answer does not tell which names exist. A bcrypt hash of
// a random text nobody knows.
constexpr const char kDummyHash[] = "$2b$12$ssFGMNIwyMAeKVOr1PSIp.QYAbDqiacx7/A7OZhX3nrUBzZIYe3O6";

Json public_user(const User& u) {
  return Json{{"id", u.id},
              {"username", u.username},
              {"display_name", u.display_name},
              {"role", u.role},
              {"is_reimburse_clerk", Facilities::user_can_portal_finance(u)},
              {"has_portal_pin", u.has_portal_pin}};
}

Response health(RequestContext& ctx) {
  try {
    ctx.db().execute("SELECT 1");
    return Json{{"ok", true}, {"app", kProductTitle}};
  } catch (const std::exception& e) {
    return Json{{"ok", false}, {"error", e.what()}};
  }
}

Response login(RequestContext& ctx) {
  const Facilities& f = ctx.facilities();
  auto body = ctx.body(kLoginBody);
  std::string username = trim(body.text("username"));
  std::string password = body.text("password");
  const std::string& address = ctx.request().remote_addr;
  auto now = LoginThrottle::Clock::now();
  auto& throttle = f.login_throttle();
  if (throttle.locked(username, address, now)) fail(429, "登录失败次数过多，请 15 分钟后再试");

  auto row = ctx.db().query_one(
      "SELECT id, username, password_hash, display_name, role, status, is_reimburse_clerk, "
      "portal_pin_hash FROM users WHERE username=%s",
      {username});
  bool usable = row && row->integer("status") == 1;
  bool matches = verify_password(password, usable ? row->text("password_hash") : kDummyHash);
  if (!usable || !matches) {
    if (throttle.record_failure(username, address, now)) {
      std::optional<int64_t> user_id;
      if (row) user_id = row->integer("id");
      // Written now: the refusal below ends the request.
      f.write_log(user_id, "login_locked", "user", user_id,
                  "账号 " + utf8_prefix(username, 64) + " 自 " + address + " 连续 " +
                      std::to_string(LoginThrottle::kMaxFailures) + " 次登录失败，锁定 15 分钟");
    }
    fail(400, "账号或密码错误");
  }
  throttle.record_success(username, address);
  User user;
  user.id = row->integer("id");
  user.username = row->text("username");
  user.display_name = row->text("display_name");
  user.role = row->text("role");
  user.status = 1;
  user.is_reimburse_clerk = row->integer("is_reimburse_clerk") == 1 ? 1 : 0;
  user.has_portal_pin = !trim(row->text("portal_pin_hash")).empty();
  user.password_version = password_version(row->text("password_hash"));

  std::string token = f.create_login_token(user);
  ctx.log_as(user.id, "login", "user", user.id);
  bool must_change = f.uses_initial_password(row->text("password_hash"));

  Json org = login_org_defaults();
  try {
    org = login_org_block(ctx.db());
  } catch (const std::exception&) {
    // Branding is a nicety: a login never fails for it.
  }
  return Json{{"token", token},
              {"user", public_user(user)},
              {"must_change_password", must_change},
              {"org", org}};
}

Response me(RequestContext& ctx) {
  return Json{{"user", public_user(ctx.user())}};
}

}  // namespace

}  // namespace orvel
