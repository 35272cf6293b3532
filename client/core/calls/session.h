#pragma once
// The login session: logging in (POST /api/login) and changing one's own password
// (POST /api/me/password). Every call blocks until the answer: run it on a worker (worker.h).

#include <string>

#include "base/json.h"

namespace orvel::client {

struct LoginAnswer {
  std::string token;  // the bearer token of every later request
  // The user record with the client's two additions: must_change_password (a boolean) and org
  // (the organisation record; an empty object when the answer has none).
  Json user;
};

// Logs in; the password is sent exactly as given.
LoginAnswer login(const std::string& username, const std::string& password);

// Changes the logged-in user's password.
void change_own_password(const std::string& old_password, const std::string& new_password);

}  // namespace orvel::client
