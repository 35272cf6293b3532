// The office's accounts: roles, enabling, passwords, the cadre each is bound to, the
// reimbursement clerk's flag and second PIN. Passwords and PINs are taken exactly as typed, so
// one with blanks at its edges is refused rather than stored as something nobody can type.

#include "base/text.h"
#include "crypto/password_hash.h"
#include "features/foundation/password_rules.h"
#include "features/modules.h"
#include "http/json_values.h"
#include "http/paged_list.h"
#include "http/request_context.h"

namespace orvel {

namespace {

// The one list of allowed roles, enforced by one_of in both request models.
const std::vector<std::string> kRoles = {"admin", "staff", "viewer"};

// committee_member_id takes any JSON type here; resolve_cadre decides what it accepts.
const Model kCreateBody = {
    text("username").required(),
    text("password").required().min_len(6),
    text("display_name").def(""),
    text("role").def("staff").one_of(kRoles),
    boolean("is_reimburse_clerk").def(false),
    text("portal_pin"),
    any("committee_member_id"),
};

// Every field optional: only what the request carries changes.
const Model kUpdateBody = {
    text("display_name"),
    text("role").one_of(kRoles),
    integer("status"),
    text("password"),
    boolean("is_reimburse_clerk"),
    text("portal_pin"),
    any("committee_member_id"),
};

// Accounts a page at a time; a default page holds every account of an ordinary office.
Model user_list_query() {
  // The same number is given for both page sizes.
  return paged({}, 200, 200);
}

Response list_users(RequestContext& ctx);
Response create_user(RequestContext& ctx);
Response update_user(RequestContext& ctx);

}  // namespace

// Every account route requires an administrator.
const RouteModule& user_routes() {
  static const RouteModule module{
      "users",
      {
          {"GET", "/api/users", Access::kAdmin, list_users},
          {"POST", "/api/users", Access::kAdmin, create_user},
          {"PUT", "/api/users/{uid}", Access::kAdmin, update_user},
      }};
  return module;
}

namespace {

// Maps a cadre's team type to its label; a team not listed gives no label.
const std::pair<std::string_view, std::string_view> kTeamLabels[] = {
    {"committee", "村委"}, {"stationed", "驻村"}, {"finance", "理财"}, {"grid", "网格员"}};

std::string team_label(std::string team) {
  // An empty team counts as committee, so a cadre without a team type still gets the committee
  // label.
  if (team.empty()) team = "committee";
  for (const auto& [type, label] : kTeamLabels) {
    if (team == type) return std::string(label);
  }
  return "";
}

// "村委·村委会主任 张三", "村委会主任 张三" or "张三"; empty without a cadre.
std::string cadre_label(const std::string& name, const std::string& role, const std::string& team) {
  if (name.empty()) return "";
  if (role.empty()) return name;
  std::string label = team_label(team);
  // The team label and its dot are added only when the team is known; otherwise the label is just
  // role and name.
  return (label.empty() ? "" : label + "·") + role + " " + name;
}

// A new PIN as typed; blank means none given.
std::optional<std::string> given_pin(const Input& body) {
  // The PIN is kept as typed. Only an all-blank value counts as none; a PIN with text and blanks
  // at its edges reaches check_new_pin and is refused.
  std::string pin = body.text("portal_pin");
  if (trim(pin).empty()) return std::nullopt;
  check_new_pin(pin);
  return pin;
}

struct Cadre {
  int64_t id = 0;
  std::string name;
};

// The cadre the body binds, checked: none for null or blank; one cadre, one account.
std::optional<Cadre> resolve_cadre(db::Connection& conn, const Json& value,
                                   std::optional<int64_t> account) {
  // Null or a blank string means no cadre, which on update unbinds the account.
  if (value.is_null() || (value.is_string() && trim(value.get<std::string>()).empty())) {
    return std::nullopt;
  }
  std::optional<int64_t> id;
  // An integer is taken as it is. A string is taken only when it is all digits and at most 10
  // long; any other type leaves id empty. Then 0, negatives and anything over 2147483647, such as
  // "9999999999", fail with 400.
  if (value.is_number_integer()) {
    id = value.get<int64_t>();
  } else if (value.is_string() && is_all_digits(trim(value.get<std::string>())) &&
             trim(value.get<std::string>()).size() <= 10) {
    id = db::to_int(db::Value(trim(value.get<std::string>())));
  }
  if (!id || *id <= 0 || *id > 2147483647) fail(400, "村干部无效");
  std::optional<db::Row> cadre;
  // The lookup runs in a savepoint, and a DatabaseError from it becomes a 400 that tells the user
  // to maintain the committee members first.
  try {
    db::in_savepoint(conn, "cadre", [&] {
      cadre = conn.query_one("SELECT id, name FROM committee_members WHERE id=%s", {*id});
    });
  } catch (const db::DatabaseError&) {
    fail(400, "村干部档案表未就绪，请先维护村委成员");
  }
  if (!cadre) fail(400, "所选村干部不存在");
  // On update the account itself is excluded, so saving an account with its current cadre passes.
  auto holder =
      account ? conn.query_one(
                    "SELECT username FROM users WHERE committee_member_id=%s AND id<>%s LIMIT 1",
                    {*id, *account})
              : conn.query_one("SELECT username FROM users WHERE committee_member_id=%s LIMIT 1",
                               {*id});
  if (holder) fail(400, "该村干部已绑定账号「" + holder->text("username") + "」");
  return Cadre{*id, trim(cadre->text("name"))};
}

Response list_users(RequestContext& ctx) {
  static const Model model = user_list_query();
  auto query = ctx.query(model);
  // The count comes from users alone. The join is a LEFT JOIN, so it adds no rows, and the count
  // stays the same without it.
  PagedList list(" FROM users u LEFT JOIN committee_members c ON c.id = u.committee_member_id");
  list.count_from(" FROM users u");
  list.order_by("u.id");
  Json items = Json::array();
  for (const auto& row : list.rows(
           ctx.db(),
           "u.id, u.username, u.display_name, u.role, u.status, u.created_at, "
           "u.is_reimburse_clerk, u.portal_pin_hash, u.committee_member_id, c.name AS cadre_name, "
           "c.role_title AS cadre_role, c.team_type AS cadre_team_type",
           query)) {
    // The raw texts feed cadre_label; the JSON fields below go through value_to_json with empty
    // text as the fallback.
    std::string name = row.text("cadre_name"), role = row.text("cadre_role");
    std::string team = row.text("cadre_team_type");
    items.push_back(
        {{"id", row.integer("id")},
         {"username", row.text("username")},
         {"display_name", row.text("display_name")},
         {"role", row.text("role")},
         {"status", row.integer("status")},
         {"created_at", row.text("created_at")},
         {"is_reimburse_clerk", row.integer("is_reimburse_clerk") == 1 ? 1 : 0},
         {"has_portal_pin", trim(row.text("portal_pin_hash")).empty() ? 0 : 1},
         {"committee_member_id", value_to_json(row["committee_member_id"], "")},
         {"cadre_name", value_to_json(row["cadre_name"], "")},
         {"cadre_role", value_to_json(row["cadre_role"], "")},
         {"cadre_team_type", value_to_json(row["cadre_team_type"], "")},
         {"cadre_label", cadre_label(name, role, team)}});
  }
  // total counts every account, whatever page was asked for.
  return Json{{"total", list.count(ctx.db())}, {"items", std::move(items)}};
}

Response create_user(RequestContext& ctx) {
  auto body = ctx.body(kCreateBody);
  // The username is trimmed, the password is not: passwords are taken exactly as typed.
  std::string username = trim(body.text("username"));
  if (username.empty()) fail(400, "请填写用户名");
  std::string password = body.text("password");
  check_new_password(password);
  auto pin = given_pin(body);
  bool clerk = body.boolean("is_reimburse_clerk");
  // A reimbursement clerk cannot be created without a second PIN.
  if (clerk && !pin) fail(400, "报账员必须设置二次密码（至少4位）");
  auto& conn = ctx.db();
  auto cadre = resolve_cadre(conn, body["committee_member_id"], std::nullopt);
  std::string display = trim(body.text("display_name"));
  // The display name falls back to the cadre's name, then to the username; the second check covers
  // a cadre whose trimmed name is empty.
  if (display.empty()) display = cadre ? cadre->name : username;
  if (display.empty()) display = username;
  // A taken name is refused before inserting. An IntegrityError from the insert gives the same
  // 400, for a name taken in between.
  if (conn.query_one("SELECT id FROM users WHERE username=%s", {username})) {
    fail(400, "用户名已存在");
  }
  int64_t id = 0;
  try {
    // The clerk flag is stored as 0 or 1, a missing PIN as empty text, and a missing cadre as
    // NULL. The id is 0 when the driver reports no lastrowid.
    id = conn.execute(
                 "INSERT INTO users (username, password_hash, display_name, role, "
                 "is_reimburse_clerk, portal_pin_hash, committee_member_id) VALUES (%s, %s, %s, "
                 "%s, %s, %s, %s)",
                 {username, hash_password(password), display, body.text("role"),
                  int64_t{clerk ? 1 : 0}, pin ? hash_password(*pin) : std::string(),
                  cadre ? db::Value(cadre->id) : db::Value()})
             .lastrowid.value_or(0);
  } catch (const db::IntegrityError&) {
    fail(400, "用户名已存在");
  }
  ctx.log("create", "user", id, body.text("username"));
  return Json{{"id", id}};
}

Response update_user(RequestContext& ctx) {
  auto body = ctx.body(kUpdateBody);
  auto& conn = ctx.db();
  int64_t id = ctx.path_id("uid");
  // The stored display name and PIN hash decide the clerk and display-name rules below.
  auto stored = conn.query_one(
      "SELECT id, display_name, portal_pin_hash FROM users WHERE id=%s", {id});
  if (!stored) fail(404, "用户不存在");
  // An administrator can neither disable nor demote the account in use. A null status or role
  // counts as not given, so it passes these checks and changes nothing.
  bool self = id == ctx.user().id;
  if (self && body.has("status") && !body.is_null("status") && body.integer("status") == 0) {
    fail(400, "不能停用当前登录账号");
  }
  if (self && body.has("role") && !body.is_null("role") && body.text("role") != "admin") {
    fail(400, "不能取消自己的管理员角色");
  }

  std::vector<std::string> sets;
  db::Params values;
  // Columns and values are collected in the same order; the id is appended last for the WHERE
  // placeholder.
  auto change = [&](const char* column, db::Value value) {
    sets.push_back(std::string(column) + "=%s");
    values.push_back(std::move(value));
  };
  bool display_given = body.has("display_name") && !body.is_null("display_name");
  if (display_given) change("display_name", trim(body.text("display_name")));
  if (body.has("role") && !body.is_null("role")) change("role", body.text("role"));
  if (body.has("status") && !body.is_null("status")) {
    // Any non-zero status is stored as 1.
    change("status", int64_t{body.integer("status") != 0 ? 1 : 0});
  }
  // A blank password leaves the stored one unchanged; a non-blank one must pass the rules exactly
  // as typed.
  if (std::string password = body.text("password"); !trim(password).empty()) {
    check_new_password(password);
    change("password_hash", hash_password(password));
  }
  // A PIN is read whether or not the clerk flag is sent, so a PIN can be changed on its own.
  auto pin = given_pin(body);
  if (body.has("is_reimburse_clerk") && !body.is_null("is_reimburse_clerk")) {
    bool clerk = body.boolean("is_reimburse_clerk");
    // A clerk needs a PIN, either given now or already stored. For an account with no stored PIN,
    // sending the flag true without a PIN fails; sending it false always passes.
    if (clerk && !pin && trim(stored->text("portal_pin_hash")).empty()) {
      fail(400, "设为报账员时请填写二次密码（至少4位）");
    }
    change("is_reimburse_clerk", int64_t{clerk ? 1 : 0});
  }
  if (pin) change("portal_pin_hash", hash_password(*pin));
  // Only the key's presence counts here, so an explicit null unbinds the cadre.
  if (body.has("committee_member_id")) {
    auto cadre = resolve_cadre(conn, body["committee_member_id"], id);
    change("committee_member_id", cadre ? db::Value(cadre->id) : db::Value());
    // The cadre's name fills the display name only when none was sent and the stored one is blank.
    if (cadre && !display_given && trim(stored->text("display_name")).empty()) {
      change("display_name", cadre->name);
    }
  }
  // With nothing to change, no UPDATE runs and nothing is logged.
  if (sets.empty()) return Json{{"ok", true}};
  std::string sql = "UPDATE users SET ";
  for (size_t i = 0; i < sets.size(); ++i) sql += (i ? ", " : "") + sets[i];
  values.push_back(id);
  conn.execute(sql + " WHERE id=%s", values);
  ctx.log("update", "user", id);
  return Json{{"ok", true}};
}

}  // namespace

}  // namespace orvel
