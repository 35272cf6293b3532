/*
 * Logs in and changes the password; read_login_answer reshapes the login answer into the token and
 * user of LoginAnswer.
 */
#include "client/core/calls/session.h"

#include "client/core/api.h"
#include "client/core/json_text.h"

namespace orvel::client {

namespace {

LoginAnswer read_login_answer(const Json& answer) {
  LoginAnswer read;
  read.token = member_text(answer, "token");
  Json user = answer.is_object() ? answer.value("user", Json::object()) : Json::object();
  // A user member that is missing or not an object becomes an empty object, so that the two
  // additions below can be set on it.
  if (!user.is_object()) user = Json::object();
  // This overwrites any must_change_password the user record carried; it is true only when the
  // answer is an object and its own member is truthy.
  user["must_change_password"] =
      answer.is_object() && truthy(answer.value("must_change_password", Json()));
  Json org = answer.is_object() ? answer.value("org", Json()) : Json();
  user["org"] = org.is_object() ? org : Json::object();
  read.user = std::move(user);
  return read;
}

}  // namespace

LoginAnswer login(const std::string& username, const std::string& password) {
  return read_login_answer(
      api().post("/api/login", Json{{"username", username}, {"password", password}}));
}

void change_own_password(const std::string& old_password, const std::string& new_password) {
  api().post("/api/me/password",
             Json{{"old_password", old_password}, {"new_password", new_password}});
}

}  // namespace orvel::client
