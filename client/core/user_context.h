#pragma once
// What the main window knows of the logged-in user, taken from the login answer.

#include <string>

#include "base/json.h"

namespace orvel::client {

struct UserContext {
  Json user;         // the user record of the login answer, with the client's additions
  std::string role;  // "admin", "staff" or "viewer"; absent counts as staff
  bool may_write = false;
  bool is_admin = false;
  bool is_clerk = false;  // reimbursement clerk: ledger and reimbursement pages
  bool has_portal_pin = false;
  bool portal_unlocked = false;  // the second-PIN check passed in this process
  bool must_change_password = false;
  Json org = Json::object();  // display_title, village_name, subtitle, ...
};

// The user record as login returns it, plus must_change_password and org (the client adds both
// from the login answer).
UserContext make_user_context(const Json& user);

}  // namespace orvel::client
