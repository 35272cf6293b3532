/*
 * Builds the UserContext from the login answer's user record: a non-object record becomes an empty
 * object, a blank role becomes staff, and the flags and org are taken from it.
 */
#include "client/core/user_context.h"

#include "client/core/json_text.h"

namespace orvel::client {

UserContext make_user_context(const Json& user) {
  UserContext context;
  context.user = user.is_object() ? user : Json::object();
  context.role = member_text(context.user, "role");
  if (context.role.empty()) context.role = "staff";
  // Every role but viewer may write, an unknown role string included.
  context.may_write = context.role != "viewer";
  context.is_admin = context.role == "admin";
  context.is_clerk = as_number(context.user.value("is_reimburse_clerk", Json())) != 0;
  context.has_portal_pin = truthy(context.user.value("has_portal_pin", Json()));
  context.must_change_password = truthy(context.user.value("must_change_password", Json()));
  Json org = context.user.value("org", Json());
  if (org.is_object()) context.org = org;
  return context;
}

}  // namespace orvel::client
