/*
 * Facilities holds the configuration, a connection pool whose factory picks SQLite or MySQL from
 * the configuration, and the signing secret. current_user checks the bearer token against that
 * secret, then reloads the user's row, so role and status always come from the database.
 * require_write and require_admin build on current_user. Login and portal-unlock tokens are signed
 * with the same secret, and only their claims tell them apart. ensure_user_columns adds missing
 * columns one by one and runs a migration once, recording that it ran in app_settings.
 */
#include "core/facilities.h"

#include <spdlog/spdlog.h>

#include "core/initial_password.h"
#include "core/text.h"
#include "db/mysql_connection.h"
#include "db/sqlite_connection.h"

namespace orvel {

// The pool's factory captures this, so it relies on config_ staying alive as long as the pool
// does.
Facilities::Facilities(Config config) : config_(std::move(config)) {
  secret_.set(config_.jwt_secret);
  pool_ = std::make_unique<db::ConnectionPool>(
      [this]() -> std::unique_ptr<db::Connection> {
        // Standalone mode opens the SQLite file; any other mode connects to MySQL.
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
  // Any stored value other than 1 reads as 0.
  u.is_reimburse_clerk = row.integer("is_reimburse_clerk") == 1 ? 1 : 0;
  u.portal_pin_hash = row.text("portal_pin_hash");
  // A hash made only of blanks counts as no PIN.
  u.has_portal_pin = !trim(u.portal_pin_hash).empty();
  return u;
}

// The scheme is compared case-insensitively and must be followed by a space. "Bearer   abc" yields
// "abc". A header with no space, or with another scheme, yields "", which current_user answers
// with 401.
std::string bearer_token(const Request& req) {
  std::string auth = trim(req.header("authorization"));
  auto space = auth.find(' ');
  if (space == std::string::npos) return {};
  if (to_lower_ascii(auth.substr(0, space)) != "bearer") return {};
  return trim(std::string_view(auth).substr(space + 1));
}

}  // namespace

User Facilities::current_user(const Request& req) const {
  std::string token = bearer_token(req);
  if (token.empty()) fail(401, "未登录");
  auto claims = verify_token(token, get_secret());
  // sub must be a string claim holding an integer. A non-numeric sub is refused on the next check
  // as well.
  if (!claims || !claims->contains("sub") || !(*claims)["sub"].is_string()) fail(401, "登录已失效");
  auto sub = db::to_int(db::Value((*claims)["sub"].get<std::string>()));
  if (!sub) fail(401, "登录已失效");

  std::optional<db::Row> row;
  {
    // The scope is inside the braces so the connection goes back to the pool before the user is
    // built.
    auto conn = db();
    try {
      row = conn->query_one(
          "SELECT id, username, display_name, role, status, is_reimburse_clerk, portal_pin_hash "
          "FROM users WHERE id=%s",
          {*sub});
    } catch (const db::DatabaseError&) {
      // An older users table without the extension columns.
      row = conn->query_one(
          "SELECT id, username, display_name, role, status FROM users WHERE id=%s", {*sub});
    }
  }
  // A missing row and a status other than 1 get the same answer.
  if (!row || row->integer("status") != 1) fail(401, "账号不可用");
  return user_from_row(*row);
}

User Facilities::require_write(const Request& req) const {
  User u = current_user(req);
  // Only the exact role "viewer" is refused; any other role can write.
  if (u.role == "viewer") fail(403, "只读账号无写权限");
  return u;
}

User Facilities::require_admin(const Request& req) const {
  User u = current_user(req);
  if (u.role != "admin") fail(403, "需要管理员权限");
  return u;
}

void Facilities::write_log(std::optional<int64_t> user_id, const std::string& action,
                           const std::string& target_type, std::optional<int64_t> target_id,
                           const std::string& detail) const {
  // Opens its own connection. An absent user or target is stored as NULL, and detail is cut to 500
  // code points.
  try {
    auto conn = db();
    conn->execute(
        "INSERT INTO op_logs (user_id, action, target_type, target_id, detail) "
        "VALUES (%s, %s, %s, %s, %s)",
        {user_id ? db::Value(*user_id) : db::Value(), action, target_type,
         target_id ? db::Value(*target_id) : db::Value(), utf8_prefix(detail, 500)});
  } catch (const std::exception& e) {
    // A failed insert is logged with a 200-code-point excerpt of the error; exceptions not derived
    // from std::exception are dropped silently.
    spdlog::warn("operation log not written: {}", utf8_prefix(e.what(), 200));
  } catch (...) {
  }
}

// sub is written as a decimal string, which is the form current_user reads back through
// db::to_int.
std::string Facilities::create_login_token(const User& user) const {
  return sign_token(
      Json{{"sub", std::to_string(user.id)}, {"username", user.username}, {"role", user.role}},
      kLoginTokenLifetime, get_secret());
}

std::string Facilities::create_portal_unlock_token(const User& user) const {
  return sign_token(Json{{"sub", std::to_string(user.id)}, {"typ", "portal_unlock"}},
                    kPortalUnlockLifetime, get_secret());
}

bool Facilities::verify_portal_unlock_token(const std::string& token, int64_t user_id) const {
  if (token.empty()) return false;
  auto claims = verify_token(token, get_secret());
  if (!claims) return false;
  auto typ = claims->find("typ");
  auto sub = claims->find("sub");
  // A login token has no typ claim, so it never passes here. The sub string must equal the decimal
  // form of user_id exactly.
  return typ != claims->end() && *typ == "portal_unlock" && sub != claims->end() &&
         sub->is_string() && *sub == std::to_string(user_id);
}

Response Facilities::xlsx_response(std::string workbook_bytes, const std::string& file_name) {
  return Response::bytes(std::move(workbook_bytes),
                         "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
                         file_name);
}

bool Facilities::uses_initial_password(const std::string& password_hash) const {
  // When no initial password is configured, the result is false.
  auto initial = initial_admin_password(config_);
  return initial && verify_password(*initial, password_hash);
}

namespace {

struct ExtensionColumn {
  const char* name;
  const char* mysql_form;
  const char* sqlite_form;
};

const ExtensionColumn kUserColumns[] = {
    {"committee_member_id", "INT UNSIGNED NULL DEFAULT NULL", "INTEGER NULL DEFAULT NULL"},
    {"is_reimburse_clerk", "TINYINT(1) NOT NULL DEFAULT 0", "INTEGER NOT NULL DEFAULT 0"},
    {"portal_pin_hash", "VARCHAR(255) NOT NULL DEFAULT ''", "TEXT NOT NULL DEFAULT ''"},
};

}  // namespace

void ensure_user_columns(db::Connection& conn) {
  for (const auto& col : kUserColumns) {
    try {
      // A column that can be selected already exists and is skipped.
      conn.execute(std::string("SELECT ") + col.name + " FROM users LIMIT 1");
      continue;
    } catch (const db::DatabaseError&) {
    }
    // The connection's own dialect is tried first, then the other one. The first form that
    // succeeds ends the loop. If both fail, the column stays missing and no error is raised.
    const char* first = conn.is_sqlite() ? col.sqlite_form : col.mysql_form;
    const char* second = conn.is_sqlite() ? col.mysql_form : col.sqlite_form;
    for (const char* form : {first, second}) {
      try {
        conn.execute(std::string("ALTER TABLE users ADD COLUMN ") + col.name + " " + form);
        break;
      } catch (const db::DatabaseError&) {
      }
    }
  }
  try {
    // The marker row means the migration has already run.
    auto marker = conn.query_one("SELECT v FROM app_settings WHERE k=%s",
                                 {std::string("reimburse_clerk_flag_v1")});
    if (marker) return;
  } catch (const db::DatabaseError&) {
    // If app_settings cannot be read, the migration is skipped for this call.
    return;
  }
  try {
    conn.execute(
        "UPDATE users SET is_reimburse_clerk=1 WHERE role='admin' AND "
        "(is_reimburse_clerk IS NULL OR is_reimburse_clerk=0)");
    try {
      // If the plain insert fails, for example on a duplicate key, it is retried as INSERT IGNORE.
      conn.execute("INSERT INTO app_settings (k, v) VALUES (%s, %s)",
                   {std::string("reimburse_clerk_flag_v1"), std::string("1")});
    } catch (const db::DatabaseError&) {
      conn.execute("INSERT IGNORE INTO app_settings (k, v) VALUES (%s, %s)",
                   {std::string("reimburse_clerk_flag_v1"), std::string("1")});
    }
  } catch (const db::DatabaseError&) {
    // The flag column could not be added; the migration waits for a later login.
  }
}

}  // namespace orvel
