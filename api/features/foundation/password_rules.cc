/*
 * Checks a new password or PIN, failing with 400 at the first broken rule: blanks at the edges
 * first, then length in UTF-8 characters, at least 6 for passwords and 4 for PINs.
 */
#include "features/foundation/password_rules.h"

#include "base/text.h"
#include "http/http.h"

namespace orvel {

namespace {

bool has_blank_edge(const std::string& text) {
  return !text.empty() && trim(text) != text;
}

}  // namespace

void check_new_password(const std::string& password) {
  if (has_blank_edge(password)) fail(400, "密码首尾不能有空格");
  if (utf8_length(password) < 6) fail(400, "密码至少 6 位");
}

void check_new_pin(const std::string& pin) {
  if (has_blank_edge(pin)) fail(400, "二次密码首尾不能有空格");
  if (utf8_length(pin) < 4) fail(400, "二次密码至少4位");
}

}  // namespace orvel
