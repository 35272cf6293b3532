// Organisation settings, the own password, the security status and the token-signing secret.

#include <cstdio>

#include "base/initial_password.h"
#include "base/random.h"
#include "base/text.h"
#include "db/settings.h"
#include "features/foundation/org.h"
#include "features/foundation/password_rules.h"
#include "features/modules.h"
#include "http/request_context.h"
#include "http/validation.h"

namespace orvel {

namespace {

// The name must be 1 to 80 characters before trimming and is checked again once trimmed; both
// coordinates may be absent.
const Model kOrgBody = {
    text("village_name").required().min_len(1).max_len(80),
    text("village_code").def(""),
    text("village_intro").def(""),
    number("office_lat"),
    number("office_lng"),
};

// The model's length check runs before trimming; check_new_password later also refuses blanks at
// the edges.
const Model kPasswordBody = {
    text("old_password").required(),
    text("new_password").required().min_len(6),
};

// The 16-character minimum here counts the untrimmed text; set_secret repeats the check after
// trimming, so padding with blanks cannot pass it.
const Model kSecretBody = {text("secret").required().min_len(16)};

// Secrets that stand in development defaults and configuration templates: a server signing
// with one of them signs for anyone who has read the template. Compared without case.
constexpr std::string_view kPlaceholderSecrets[] = {
    "change-me-in-production",
    "changeme-changeme",
    "change-this-secret",
    "please-change-this-secret",
    "replace-with-a-long-random-secret",
    "your-secret-key-here",
    "your_jwt_secret_here",
    "your-jwt-secret-key",
    "change_me_to_a_long_random_string",
    "orvel-dev-secret-change-me",
    "dev-secret-do-not-use-in-production",
    "secret-key-for-development",
    "0123456789abcdef",
    "1234567890123456",
    "xxxxxxxxxxxxxxxx",
};

Response org(RequestContext& ctx);
Response update_org(RequestContext& ctx);
Response change_own_password(RequestContext& ctx);
Response security_status(RequestContext& ctx);
Response set_secret(RequestContext& ctx);
Response rotate_secret(RequestContext& ctx);

}  // namespace

// Only GET /api/org is public; the login screen can read the branding before anyone signs in.
const RouteModule& security_routes() {
  static const RouteModule module{
      "security",
      {
          {"GET", "/api/org", Access::kPublic, org},
          {"PUT", "/api/org", Access::kAdmin, update_org},
          {"POST", "/api/me/password", Access::kLoggedIn, change_own_password},
          {"GET", "/api/security/status", Access::kLoggedIn, security_status},
          {"PUT", "/api/security/jwt", Access::kAdmin, set_secret},
          {"POST", "/api/security/jwt/rotate", Access::kAdmin, rotate_secret},
      }};
  return module;
}

namespace {

// A fixed seven-decimal text, so 30.5 is stored as "30.5000000". The values are range-checked
// before this, so the buffer is ample.
std::string seven_decimals(double v) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.7f", v);
  return buf;
}

Response org(RequestContext& ctx) {
  return org_payload(ctx.db());
}

Response update_org(RequestContext& ctx) {
  auto body = ctx.body(kOrgBody);
  std::string name = trim(body.text("village_name"));
  if (name.empty()) fail(400, "请填写村名");
  // Code and intro are cut to 40 and 2000 UTF-8 characters rather than refused.
  std::string code = utf8_prefix(trim(body.text("village_code")), 40);
  std::string intro = utf8_prefix(trim(body.text("village_intro")), 2000);
  auto lat = body.opt_number("office_lat");
  auto lng = body.opt_number("office_lng");
  // Both absent clears the office: empty texts are stored, which build reads back as null
  // coordinates.
  if (lat.has_value() != lng.has_value()) fail(400, "村委会经纬度需同时填写或同时清空");
  if (lat && (*lat < -90 || *lat > 90 || *lng < -180 || *lng > 180)) {
    fail(400, "村委会坐标无效");
  }
  // lat and lng are either both present or both absent here, so each text is empty exactly when
  // its partner is.
  std::string lat_text = lat ? seven_decimals(*lat) : "";
  std::string lng_text = lng ? seven_decimals(*lng) : "";
  auto& conn = ctx.db();
  set_setting(conn, "village_name", name);
  set_setting(conn, "village_code", code);
  set_setting(conn, "village_intro", intro);
  set_setting(conn, "office_lat", lat_text);
  set_setting(conn, "office_lng", lng_text);
  Json answer{{"ok", true}};
  // The answer re-reads the stored settings, so it matches what GET /api/org will return.
  answer.update(org_payload(conn));
  ctx.log("update", "settings", std::nullopt,
          "village_name=" + name +
              (lat ? ";office=" + lat_text + "," + lng_text : std::string(";office=clear")));
  return answer;
}

Response change_own_password(RequestContext& ctx) {
  const Facilities& f = ctx.facilities();
  const User& user = ctx.user();
  auto body = ctx.body(kPasswordBody);
  std::string old_password = body.text("old_password");
  std::string new_password = body.text("new_password");
  auto& conn = ctx.db();
  // A missing row leaves an empty hash for verify_password.
  auto row = conn.query_one("SELECT password_hash FROM users WHERE id=%s", {user.id});
  std::string hash = row ? row->text("password_hash") : std::string();
  // The old password is checked before any rule on the new one, so a wrong old password is
  // reported first.
  if (!verify_password(old_password, hash)) fail(400, "原密码不正确");
  check_new_password(new_password);
  if (new_password == old_password) fail(400, "新密码不能与原密码相同");
  auto initial = initial_admin_password(f.config());
  // initial_admin_password may be absent, in which case this check and was_initial are both
  // skipped.
  if (initial && new_password == *initial) fail(400, "请勿使用默认弱密码");
  // Taken from the typed old password, which has just been verified against the stored hash.
  bool was_initial = initial && old_password == *initial;
  conn.execute("UPDATE users SET password_hash=%s WHERE id=%s",
               {hash_password(new_password), user.id});
  // The generated password's file goes once that password is no longer in use: after the
  // commit, so that a failed change keeps the only note of the password that still works.
  if (was_initial && !f.config().admin_initial_password) {
    ctx.after_commit(forget_generated_initial_password);
  }
  ctx.log("update", "user", user.id, "change_password");
  return Json{{"ok", true}};
}

Response security_status(RequestContext& ctx) {
  auto& conn = ctx.db();
  auto row = conn.query_one("SELECT password_hash FROM users WHERE id=%s", {ctx.user().id});
  // An empty or non-integer interval setting reports 24.
  std::string interval = trim(get_setting(conn, "backup_interval_hours").value_or(""));
  return Json{
      {"must_change_password",
       row.has_value() && ctx.facilities().uses_initial_password(row->text("password_hash"))},
      {"jwt_customized", !trim(get_setting(conn, "jwt_secret").value_or("")).empty()},
      {"last_backup_at", get_setting(conn, "last_backup_at").value_or("")},
      {"backup_interval_hours", db::to_int(db::Value(interval)).value_or(24)}};
}

// Stores the secret and installs it once stored: from then on only tokens it signs verify.
void install_secret(RequestContext& ctx, const std::string& secret) {
  // The setting is written now, but the running signer switches only after the commit, so a
  // request that rolls back keeps the old secret in force. The lambda holds its own copy of the
  // secret text.
  set_setting(ctx.db(), "jwt_secret", secret);
  const Facilities& facilities = ctx.facilities();
  ctx.after_commit([&facilities, secret] { facilities.set_secret(secret); });
}

Response set_secret(RequestContext& ctx) {
  std::string secret = trim(ctx.body(kSecretBody).text("secret"));
  if (utf8_length(secret) < 16) fail(400, "密钥至少 16 位");
  // The secret is lowered before the comparison and every placeholder is written in lower case, so
  // a mixed-case copy of a placeholder is refused too.
  for (auto placeholder : kPlaceholderSecrets) {
    if (to_lower_ascii(secret) == placeholder) fail(400, "请勿使用占位密钥");
  }
  install_secret(ctx, secret);
  ctx.log("update", "settings", std::nullopt, "jwt_secret");
  return Json{{"ok", true}, {"hint", "新密钥已生效，已签发令牌将在过期后失效"}};
}

Response rotate_secret(RequestContext& ctx) {
  // Takes no body; a freshly generated secret goes through the same store-then-install path as a
  // chosen one.
  install_secret(ctx, generate_signing_secret());
  ctx.log("update", "settings", std::nullopt, "jwt_rotate");
  return Json{{"ok", true}};
}

}  // namespace

}  // namespace orvel
