#pragma once
// The shared route facilities every route module receives at registration: connections,
// the logged-in user and role checks, masking, the operation log, the signing secret and the
// portal-unlock tokens, spreadsheet answers, and the change-history writers once installed.

#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "base/config.h"
#include "base/masking.h"
#include "crypto/password_hash.h"
#include "db/connection.h"
#include "db/connection_pool.h"
#include "http/http.h"
#include "http/login_throttle.h"
#include "http/tokens.h"

namespace orvel {

// What current_user yields; role and status are read from users on every request.
struct User {
  int64_t id = 0;
  std::string username;
  std::string display_name;
  std::string role;  // admin, staff or viewer
  int status = 0;
  int is_reimburse_clerk = 0;
  std::string portal_pin_hash;  // internal use only
  bool has_portal_pin = false;
  std::string password_version;  // of the stored password hash (tokens.h)
};

// One change-history entry: what changed on which record.
struct ChangeRecord {
  std::string entity;  // "resident", "household", ...
  int64_t id = 0;
  std::string action;  // "create", "update", "move_in", ...
  std::string field;
  std::string old_value;
  std::string new_value;
  std::string detail;
};

// Change-history writers, installed by the change-history module when it is registered; route
// handlers record changes through their request context, and nothing is written until the
// writers are installed.
struct ChangeWriters {
  // One change_logs row for the acting user.
  std::function<void(db::Connection&, std::optional<int64_t> user_id, const ChangeRecord&)>
      write_change;
  // One row per listed field whose text differs between the old row and the new values.
  std::function<void(db::Connection&, std::optional<int64_t> user_id, const std::string& entity,
                     int64_t id, const Json& old_row, const Json& new_values,
                     const std::vector<std::string>& fields, const std::string& action)>
      diff_and_log;
};

// One op_logs row.
struct OpLogEntry {
  std::optional<int64_t> user_id;
  std::string action, target_type;
  std::optional<int64_t> target_id;
  std::string detail;
};

class Facilities {
 public:
  explicit Facilities(Config config);

  const Config& config() const { return config_; }
  bool is_sqlite() const { return config_.standalone; }

  // A connection in the configured mode, as a scope (see db/connection.h); idle connections
  // are reused.
  db::ConnectionScope db() const;
  // Closes the idle connections (before the database file is replaced).
  void release_idle_connections() const { pool_->clear(); }

  // The user of the request's bearer token, read on conn: 401 "未登录" without a token,
  // "登录已失效" for a bad or expired one or one issued before the password last changed,
  // "账号不可用" for a missing or disabled account. The role and status are those of now, not
  // those the token was issued with.
  User authenticate(const Request& req, db::Connection& conn) const;
  static bool can_see_plain(const User& user, bool online) {
    return user.role != "viewer" && online;
  }

  // One op_logs row on a connection of its own, detail cut to 500 characters, every failure
  // swallowed. Route handlers log through their request context, which calls this after the
  // commit; called directly, it must come after the caller's own writes have been committed.
  void write_log(std::optional<int64_t> user_id, const std::string& action,
                 const std::string& target_type = "", std::optional<int64_t> target_id = {},
                 const std::string& detail = "") const;
  // The same for every entry of a request at once: one connection and one commit, so that a
  // batch of two hundred records does not pay two hundred commits.
  void write_logs(const std::vector<OpLogEntry>& entries) const;

  std::string get_secret() const { return secret_.get(); }
  void set_secret(std::string secret) const { secret_.set(std::move(secret)); }
  std::string create_login_token(const User& user) const;

  static bool user_can_portal_finance(const User& user) { return user.is_reimburse_clerk == 1; }
  std::string create_portal_unlock_token(const User& user) const;
  bool verify_portal_unlock_token(const std::string& token, int64_t user_id) const;

  // A workbook's bytes as a download.
  static Response xlsx_response(std::string workbook_bytes, const std::string& file_name);

  // Whether the account's stored hash still matches the initial administrator password.
  bool uses_initial_password(const std::string& password_hash) const;

  ChangeWriters& change_writers() const { return change_writers_; }
  LoginThrottle& login_throttle() const { return login_throttle_; }

 private:
  Config config_;
  std::unique_ptr<db::ConnectionPool> pool_;
  mutable SigningSecret secret_;
  mutable ChangeWriters change_writers_;
  mutable LoginThrottle login_throttle_;
};

}  // namespace orvel
