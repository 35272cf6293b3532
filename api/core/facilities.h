#pragma once
// The shared route facilities every route module receives at registration: connections,
// the logged-in user and role checks, masking, the operation log, the signing secret and the
// portal-unlock tokens, spreadsheet answers, and the change-history writers once installed.

#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "core/config.h"
#include "core/http.h"
#include "core/login_throttle.h"
#include "core/masking.h"
#include "core/tokens.h"
#include "crypto/password_hash.h"
#include "db/connection.h"
#include "db/connection_pool.h"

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
};

// Change-history writers, installed by the change-history module when it is registered; the
// register routes call them through here, and nothing is written until they are installed.
struct ChangeWriters {
  // One change_logs row: (conn, acting user, entity type, entity id, action, field, old value,
  // new value, detail).
  std::function<void(db::Connection&, std::optional<int64_t>, const std::string&, int64_t,
                     const std::string&, const std::string&, const std::string&, const std::string&,
                     const std::string&)>
      write_change;
  // One row per listed field whose text differs between the old row and the new values:
  // (conn, acting user, entity type, entity id, old row, new values, fields, action).
  std::function<void(db::Connection&, std::optional<int64_t>, const std::string&, int64_t,
                     const Json&, const Json&, const std::vector<std::string>&, const std::string&)>
      diff_and_log;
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

  User current_user(const Request& req) const;
  User require_write(const Request& req) const;
  User require_admin(const Request& req) const;
  static bool can_see_plain(const User& user, bool online) {
    return user.role != "viewer" && online;
  }

  // One op_logs row on a connection of its own, detail cut to 500 characters. Call it after
  // the request's own connection scope has ended; every failure is swallowed.
  void write_log(std::optional<int64_t> user_id, const std::string& action,
                 const std::string& target_type = "", std::optional<int64_t> target_id = {},
                 const std::string& detail = "") const;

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

// Makes sure of the users extension columns (committee_member_id, is_reimburse_clerk,
// portal_pin_hash) and runs the one-time flag migration for administrators.
void ensure_user_columns(db::Connection& conn);

}  // namespace orvel
