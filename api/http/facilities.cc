/*
 * Holds the configuration, a connection pool, the signing secret and the change-history writers
 * shared by route handlers. It verifies bearer tokens against the users table and writes
 * operation-log rows. Login tokens carry the user id as a string and a password version derived
 * from the stored hash, so authenticate rejects a token once the password changes. Portal-unlock
 * tokens carry a "typ" claim and no version, which keeps them apart from login tokens. Tokens are
 * signed and checked with whatever get_secret returns at that moment.
 */
#include "http/facilities.h"

#include <spdlog/spdlog.h>

#include "base/initial_password.h"
#include "base/text.h"
#include "db/mysql_connection.h"
#include "db/sqlite_connection.h"

namespace orvel {

Facilities::Facilities(Config config) : config_(std::move(config)) {
  // The secret is set from the configuration before any token can be signed.
  secret_.set(config_.jwt_secret);
  pool_ = std::make_unique<db::ConnectionPool>(
      [this]() -> std::unique_ptr<db::Connection> {
        if (config_.standalone) return db::connect_sqlite(config_.sqlite_path.string());
        return db::connect_mysql(config_.mysql);
      },
      16);
}

db::ConnectionScope Facilities::db() const {
  return pool_->acquire();
}

namespace {

User user_from_row(const db::Row& row) {
  User u;
  u.id = row.integer("id");
  u.username = row.text("username");
  u.display_name = row.text("display_name");
  u.role = row.text("role");
  u.status = static_cast<int>(row.integer("status"));
  // Any value other than 1 counts as 0.
  u.is_reimburse_clerk = row.integer("is_reimburse_clerk") == 1 ? 1 : 0;
  u.portal_pin_hash = row.text("portal_pin_hash");
  // A PIN hash made only of whitespace counts as no PIN.
  u.has_portal_pin = !trim(u.portal_pin_hash).empty();
  // The version follows the stored hash, so changing the password changes it and makes earlier
  // login tokens fail the "pwv" check in authenticate.
  u.password_version = password_version(row.text("password_hash"));
  return u;
}

std::string bearer_token(const Request& req) {
  std::string auth = trim(req.header("authorization"));
  // The scheme and the token are split at the first space, and the scheme is compared
  // case-insensitively. "Bearer abc" and "BEARER abc" both give "abc"; a header with no space
  // gives an empty token and 401 "未登录".
  auto space = auth.find(' ');
  if (space == std::string::npos) return {};
  if (to_lower_ascii(auth.substr(0, space)) != "bearer") return {};
  return trim(std::string_view(auth).substr(space + 1));
}

}  // namespace

User Facilities::authenticate(const Request& req, db::Connection& conn) const {
  std::string token = bearer_token(req);
  if (token.empty()) fail(401, "未登录");
  auto claims = verify_token(token, get_secret());
  if (!claims || !claims->contains("sub") || !(*claims)["sub"].is_string()) fail(401, "登录已失效");
  // "sub" is signed as a decimal string (create_login_token) and converted back here; text that
  // does not convert is refused.
  auto sub = db::to_int(db::Value((*claims)["sub"].get<std::string>()));
  if (!sub) fail(401, "登录已失效");

  auto row = conn.query_one(
      "SELECT id, username, display_name, role, status, is_reimburse_clerk, portal_pin_hash, "
      "password_hash FROM users WHERE id=%s",
      {*sub});
  // Only status exactly 1 is accepted. A missing row or any other status gives "账号不可用".
  if (!row || row->integer("status") != 1) fail(401, "账号不可用");
  User user = user_from_row(*row);
  auto version = claims->find("pwv");
  // A token with no "pwv", such as a portal-unlock token, or with one that differs from the
  // current hash's version, is refused.
  if (version == claims->end() || *version != user.password_version) fail(401, "登录已失效");
  return user;
}

void Facilities::write_log(std::optional<int64_t> user_id, const std::string& action,
                           const std::string& target_type, std::optional<int64_t> target_id,
                           const std::string& detail) const {
  write_logs({{user_id, action, target_type, target_id, detail}});
}

void Facilities::write_logs(const std::vector<OpLogEntry>& entries) const {
  // An empty batch returns before taking a connection.
  if (entries.empty()) return;
  try {
    std::vector<db::Params> rows;
    for (const auto& e : entries) {
      // A missing user or target id becomes an empty db::Value, and detail is cut to 500
      // characters on a UTF-8 boundary.
      rows.push_back({e.user_id ? db::Value(*e.user_id) : db::Value(), e.action, e.target_type,
                      e.target_id ? db::Value(*e.target_id) : db::Value(),
                      utf8_prefix(e.detail, 500)});
    }
    // The connection is taken only after the rows are built, so it is held just for the insert.
    auto conn = db();
    conn->executemany(
        "INSERT INTO op_logs (user_id, action, target_type, target_id, detail) "
        "VALUES (%s, %s, %s, %s, %s)",
        rows);
  } catch (const std::exception& e) {
    // A failed log write is only logged, never raised, so it cannot turn a finished request into a
    // failure; non-standard exceptions are dropped silently.
    spdlog::warn("operation log not written: {}", utf8_prefix(e.what(), 200));
  } catch (...) {
  }
}

std::string Facilities::create_login_token(const User& user) const {
  return sign_token(
      Json{{"sub", std::to_string(user.id)},
           {"username", user.username},
           {"role", user.role},
           {"pwv", user.password_version}},
      kLoginTokenLifetime, get_secret());
}

std::string Facilities::create_portal_unlock_token(const User& user) const {
  // The "typ" claim is what verify_portal_unlock_token checks; with no "pwv", authenticate refuses
  // this token as a login.
  return sign_token(Json{{"sub", std::to_string(user.id)}, {"typ", "portal_unlock"}},
                    kPortalUnlockLifetime, get_secret());
}

bool Facilities::verify_portal_unlock_token(const std::string& token, int64_t user_id) const {
  if (token.empty()) return false;
  auto claims = verify_token(token, get_secret());
  if (!claims) return false;
  auto typ = claims->find("typ");
  auto sub = claims->find("sub");
  // sub is compared as text with the decimal id: user 42 matches only "42".
  return typ != claims->end() && *typ == "portal_unlock" && sub != claims->end() &&
         sub->is_string() && *sub == std::to_string(user_id);
}

Response Facilities::xlsx_response(std::string workbook_bytes, const std::string& file_name) {
  return Response::bytes(std::move(workbook_bytes),
                         "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
                         file_name);
}

bool Facilities::uses_initial_password(const std::string& password_hash) const {
  // False when no initial administrator password is configured.
  auto initial = initial_admin_password(config_);
  return initial && verify_password(*initial, password_hash);
}

}  // namespace orvel
