// GET /api/health, POST /api/login, GET /api/me.

#include "core/json_values.h"
#include "core/login_throttle.h"
#include "core/org.h"
#include "core/text.h"
#include "core/validation.h"
#include "routes/modules.h"

namespace orvel {

namespace {

// required() also refuses null, but empty text still passes validation.
const Model kLoginBody = {text("username").required(), text("password").required()};

// Verified when the user name is unknown or disabled, so that such a try costs what a wrong
// password costs and the time of the answer does not tell which names exist. A bcrypt hash of
// a random text nobody knows.
constexpr const char kDummyHash[] = "$2b$12$ssFGMNIwyMAeKVOr1PSIp.QYAbDqiacx7/A7OZhX3nrUBzZIYe3O6";

// is_reimburse_clerk is worked out by user_can_portal_finance, not copied from the stored flag.
Json public_user(const User& u) {
  return Json{{"id", u.id},
              {"username", u.username},
              {"display_name", u.display_name},
              {"role", u.role},
              {"is_reimburse_clerk", Facilities::user_can_portal_finance(u)},
              {"has_portal_pin", u.has_portal_pin}};
}

}  // namespace

void register_core_routes(App& app, const Facilities& f) {
  // A failed connection or query is answered in the body with ok false and the error text, instead
  // of being thrown.
  app.get("/api/health", [&f](const Request&) -> Response {
    try {
      auto conn = f.db();
      conn->execute("SELECT 1");
      return Json{{"ok", true}, {"app", kProductTitle}};
    } catch (const std::exception& e) {
      return Json{{"ok", false}, {"error", e.what()}};
    }
  });

  app.post("/api/login", [&f](const Request& req) -> Response {
    auto body = parse_body(req, kLoginBody);
    std::string username = trim(body.text("username"));
    std::string password = body.text("password");
    auto now = LoginThrottle::Clock::now();
    auto& throttle = f.login_throttle();
    // The lock is checked before any database work, by trimmed name and remote address.
    if (throttle.locked(username, req.remote_addr, now)) {
      fail(429, "登录失败次数过多，请 15 分钟后再试");
    }

    std::optional<db::Row> row;
    {
      auto conn = f.db();
      try {
        // A failure here is ignored. If the fuller select then raises DatabaseError, the select
        // without the clerk and PIN columns is used.
        ensure_user_columns(*conn);
      } catch (const std::exception&) {
      }
      try {
        row = conn->query_one(
            "SELECT id, username, password_hash, display_name, role, status, is_reimburse_clerk, "
            "portal_pin_hash FROM users WHERE username=%s",
            {username});
      } catch (const db::DatabaseError&) {
        row = conn->query_one(
            "SELECT id, username, password_hash, display_name, role, status FROM users "
            "WHERE username=%s",
            {username});
      }
    }
    // Only status 1 is usable. An unknown or disabled name still pays for a bcrypt check against
    // kDummyHash, and its result is moot because usable is false.
    bool usable = row && row->integer("status") == 1;
    bool matches = verify_password(password, usable ? row->text("password_hash") : kDummyHash);
    if (!usable || !matches) {
      // Unknown names and wrong passwords both count and both get the same 400 message. When this
      // failure starts a lock it is logged, with the user id only if the name exists.
      if (throttle.record_failure(username, req.remote_addr, now)) {
        std::optional<int64_t> user_id;
        if (row) user_id = row->integer("id");
        f.write_log(user_id, "login_locked", "user", user_id,
                    "账号 " + utf8_prefix(username, 64) + " 自 " + req.remote_addr + " 连续 " +
                        std::to_string(LoginThrottle::kMaxFailures) + " 次登录失败，锁定 15 分钟");
      }
      fail(400, "账号或密码错误");
    }
    // The throttle hears of success only after both checks pass.
    throttle.record_success(username, req.remote_addr);
    User user;
    user.id = row->integer("id");
    user.username = row->text("username");
    user.display_name = row->text("display_name");
    user.role = row->text("role");
    user.status = 1;
    user.is_reimburse_clerk = row->integer("is_reimburse_clerk") == 1 ? 1 : 0;
    user.has_portal_pin = !trim(row->text("portal_pin_hash")).empty();

    std::string token = f.create_login_token(user);
    f.write_log(user.id, "login", "user", user.id);
    // Whether the password must change is judged from the stored hash, not the typed password.
    bool must_change = f.uses_initial_password(row->text("password_hash"));

    // Defaults stay in place unless the database block loads without throwing.
    Json org = login_org_defaults();
    try {
      auto conn = f.db();
      org = login_org_block(*conn);
    } catch (const std::exception&) {
      // Branding is a nicety: a login never fails for it.
    }
    return Json{{"token", token},
                {"user", public_user(user)},
                {"must_change_password", must_change},
                {"org", org}};
  });

  app.get("/api/me", [&f](const Request& req) -> Response {
    // The user comes from current_user, which reads it from the request.
    return Json{{"user", public_user(f.current_user(req))}};
  });
}

}  // namespace orvel
