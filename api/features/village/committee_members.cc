// The file of the village's cadres: the committee and party organisation (两委), the cadres
// stationed in the village by higher authorities (驻村), the finance group (理财小组) and the
// grid workers (网格员). A member is a registered resident whose name and numbers are copied
// when he is added; only a stationed cadre may be an outsider entered by name.

#include <array>
#include <limits>

#include "base/clock.h"
#include "base/masking.h"
#include "base/text.h"
#include "features/modules.h"
#include "http/json_values.h"
#include "http/paged_list.h"
#include "http/request_context.h"

namespace orvel {

namespace {

struct Team {
  const char* type;
  const char* default_role;
  std::vector<std::string> roles;  // offered in this order; the role itself is free text
};

const std::array<Team, 4> kTeams = {{
    {"committee",
     "村委委员",
     {"村党组织书记", "村委会主任", "村党组织副书记", "村委会副主任", "村委委员", "监委会主任",
      "监委会委员", "村务监督员", "其他"}},
    {"stationed", "驻村干部", {"第一书记", "驻村队长", "驻村队员", "驻村干部", "辅警", "其他"}},
    {"finance", "理财小组成员", {"理财小组组长", "理财小组成员", "其他"}},
    {"grid", "网格员", {"网格长", "网格员", "兼职网格员", "其他"}},
}};
const Team& kCommittee = kTeams[0];

// The widths of the columns a value is cut to.
constexpr size_t kNameChars = 50, kIdCardChars = 32, kPhoneChars = 30, kDutyChars = 255;

// role_title and gender default to empty rather than to a value of their own: an absent role
// then takes the member's team's default role (or, on update, stays as stored), and an absent
// gender on update keeps the stored one.
const Model kMemberBody = {
    id_ref("resident_id"),
    text("name").def(""),
    text("id_card").def(""),
    text("phone").def(""),
    column_text("gender", 10),
    column_text("role_title", 50),
    text("duty_desc").def(""),
    id_ref("grid_id"),
    text("team_type").def("committee"),
    date("term_start").blank_as_default(),
    date("term_end").blank_as_default(),
    boolean("is_current").def(true),
    column_text("address", 255),
    column_text("remark", 255),
    integer("sort_order")
        .def(0)
        .ge(std::numeric_limits<int32_t>::min())
        .le(std::numeric_limits<int32_t>::max()),
};

Model member_list_query() {
  return paged({text("q").def(""), boolean("current_only").def(true),
                text("team_type").def("committee"), boolean("online").def(true)},
               50, 500);
}

Response list_members(RequestContext& ctx);
Response create_member(RequestContext& ctx);
Response update_member(RequestContext& ctx);
Response delete_member(RequestContext& ctx);

}  // namespace

const RouteModule& committee_member_routes() {
  static const RouteModule module{
      "committee_members",
      {
          {"GET", "/api/committee_members", Access::kLoggedIn, list_members},
          {"POST", "/api/committee_members", Access::kWrite, create_member},
          {"PUT", "/api/committee_members/{mid}", Access::kWrite, update_member},
          {"DELETE", "/api/committee_members/{mid}", Access::kWrite, delete_member},
      }};
  return module;
}

namespace {

const Team* find_team(std::string_view type) {
  for (const auto& team : kTeams) {
    if (type == team.type) return &team;
  }
  return nullptr;
}

// A team type as written by a client or stored: trimmed and lower-cased; empty and unknown
// types are the committee.
const Team& team_of(std::string_view type) {
  const Team* team = find_team(to_lower_ascii(trim(type)));
  return team ? *team : kCommittee;
}

// The condition on a member's stored team_type (column `column`), which counts empty as the
// committee.
std::string team_condition(const Team& team, const std::string& column) {
  return &team == &kCommittee ? column + " IN (%s, '')" : column + " = %s";
}

bool is_team(const Team& team, std::string_view type) {
  return std::string_view(team.type) == type;
}

std::string cut(std::string_view text, size_t chars) {
  return utf8_prefix(trim(text), chars);
}

db::Value id_or_null(std::optional<int64_t> id) {
  return id ? db::Value(*id) : db::Value();
}

db::Value date_or_null(const Input& body, const char* name) {
  return body.is_null(name) ? db::Value() : db::Value(body.text(name));
}

Response list_members(RequestContext& ctx) {
  static const Model model = member_list_query();
  auto query = ctx.query(model);
  bool plain = Facilities::can_see_plain(ctx.user(), query.boolean("online"));
  PagedList list(" FROM committee_members cm LEFT JOIN grids g ON g.id = cm.grid_id");
  if (query.boolean("current_only")) list.where("cm.is_current = 1");
  std::string asked = to_lower_ascii(trim(query.text("team_type")));
  bool every_team = asked.empty() || asked == "all" || asked == "*";
  const Team& team = team_of(asked);
  if (!every_team) list.where(team_condition(team, "cm.team_type"), {team.type});
  list.search({"cm.name", "cm.id_card", "cm.phone", "cm.role_title", "cm.address", "cm.duty_desc"},
              query.text("q"), plain, {"cm.name"});
  list.order_by("cm.sort_order, cm.id DESC");
  auto& conn = ctx.db();
  int64_t total = list.count(conn);
  Json items = rows_to_json(list.rows(conn, "cm.*, g.name AS grid_name", query));
  for (auto& item : items) {
    mask_row_numbers(item, plain);
    bool current = json_number(item["is_current"]) != 0;
    item["is_current"] = current ? 1 : 0;
    item["is_current_label"] = current ? "在任" : "卸任";
  }
  Json answer = page_json(total, std::move(items));
  answer["online"] = plain;
  answer["roles"] = (every_team ? kCommittee : team).roles;
  return answer;
}

// The grid of a grid worker (none for other teams); a given grid must exist.
std::optional<int64_t> member_grid(db::Connection& conn, const Team& team, const Input& body) {
  if (!is_team(team, "grid")) return std::nullopt;
  auto grid = json_id(body["grid_id"]);
  if (grid && !conn.query_one("SELECT id FROM grids WHERE id=%s", {*grid})) {
    fail(400, "所选网格不存在");
  }
  return grid;
}

struct Person {
  std::optional<int64_t> resident_id;
  std::string name, id_card, phone, gender;
};

// An outside stationed cadre as the body gives him.
Person outsider(const Input& body) {
  Person p;
  p.name = cut(body.text("name"), kNameChars);
  if (p.name.empty()) fail(400, "请填写姓名");
  p.id_card = cut(body.text("id_card"), kIdCardChars);
  p.phone = cut(body.text("phone"), kPhoneChars);
  p.gender = trim(body.text("gender"));
  if (p.gender.empty()) p.gender = "未知";
  return p;
}

// A member copied from the resident of the body, who must be in the register (not in the
// recycle bin). The copies are cut to the member's columns, which are narrower than the
// resident's.
Person from_resident(db::Connection& conn, const Input& body) {
  auto id = json_id(body["resident_id"]);
  if (!id) fail(400, "请先选择户籍居民");
  auto resident = conn.query_one(
      "SELECT name, id_card, phone, gender FROM residents WHERE id=%s AND deleted_at IS NULL",
      {*id});
  if (!resident) fail(400, "所选居民不存在");
  Person p{id, cut(resident->text("name"), kNameChars),
           cut(resident->text("id_card"), kIdCardChars), cut(resident->text("phone"), kPhoneChars),
           trim(resident->text("gender"))};
  if (p.gender.empty()) p.gender = "未知";
  return p;
}

// Refuses a member who would be in office twice: an outside cadre under a name already in
// office, a resident already in office in the same team. The new row `id` is written first, so
// that the check runs inside the request's transaction: on SQLite that write holds the database's
// write lock, and a member added at the same moment waits for this request's end and then sees
// its row. (On MariaDB two adds at the very same moment can still both pass.)
void refuse_second_current(db::Connection& conn, int64_t id, const Team& team, const Person& p) {
  if (!p.resident_id) {
    if (conn.query_one("SELECT id FROM committee_members WHERE id <> %s AND team_type = "
                       "'stationed' AND COALESCE(resident_id, 0) = 0 AND is_current = 1 AND "
                       "name = %s LIMIT 1",
                       {id, p.name})) {
      fail(400, "该驻村干部已在任，请勿重复添加");
    }
    return;
  }
  if (conn.query_one("SELECT id FROM committee_members WHERE id <> %s AND resident_id = %s AND "
                     "is_current = 1 AND " +
                         team_condition(team, "team_type") + " LIMIT 1",
                     {id, *p.resident_id, team.type})) {
    fail(400, "该居民已是在任成员，请勿重复添加");
  }
}

Response create_member(RequestContext& ctx) {
  auto body = ctx.body(kMemberBody);
  const Team& team = team_of(body.text("team_type"));
  std::string role = trim(body.text("role_title"));
  if (role.empty()) role = team.default_role;
  auto& conn = ctx.db();
  auto grid = member_grid(conn, team, body);
  bool outside = is_team(team, "stationed") && !json_id(body["resident_id"]);
  Person p = outside ? outsider(body) : from_resident(conn, body);
  std::string now = now_local_text();
  int64_t id = conn.execute(
                       "INSERT INTO committee_members (resident_id, name, id_card, phone, gender, "
                       "role_title, duty_desc, grid_id, team_type, term_start, term_end, "
                       "is_current, address, remark, sort_order, created_at, updated_at) VALUES "
                       "(%s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s)",
                       {id_or_null(p.resident_id), p.name, p.id_card, p.phone, p.gender, role,
                        cut(body.text("duty_desc"), kDutyChars), id_or_null(grid), team.type,
                        date_or_null(body, "term_start"), date_or_null(body, "term_end"),
                        body.boolean("is_current") ? 1 : 0, trim(body.text("address")),
                        trim(body.text("remark")), body.integer("sort_order"), now, now})
                   .lastrowid.value_or(0);
  refuse_second_current(conn, id, team, p);
  ctx.log("create", "committee_members", id, p.name);
  return Json{{"id", id}};
}

db::Row find_member(db::Connection& conn, int64_t id) {
  auto row = conn.query_one("SELECT * FROM committee_members WHERE id=%s", {id});
  if (!row) fail(404, "记录不存在");
  return *row;
}

// The team and the resident stay as they were added; an outside cadre's name, phone and
// gender may change, a resident's copies may not.
Response update_member(RequestContext& ctx) {
  int64_t id = ctx.path_id("mid");
  auto body = ctx.body(kMemberBody);
  auto& conn = ctx.db();
  db::Row stored = find_member(conn, id);
  const Team& team = team_of(stored.text("team_type"));
  std::string role = trim(body.text("role_title"));
  if (role.empty()) role = trim(stored.text("role_title"));
  if (role.empty()) role = team.default_role;
  auto grid = member_grid(conn, team, body);
  db::Params common = {role,
                       cut(body.text("duty_desc"), kDutyChars),
                       id_or_null(grid),
                       date_or_null(body, "term_start"),
                       date_or_null(body, "term_end"),
                       body.boolean("is_current") ? 1 : 0,
                       trim(body.text("address")),
                       trim(body.text("remark")),
                       body.integer("sort_order"),
                       now_local_text(),
                       id};
  const std::string common_set =
      "role_title=%s, duty_desc=%s, grid_id=%s, term_start=%s, term_end=%s, is_current=%s, "
      "address=%s, remark=%s, sort_order=%s, updated_at=%s WHERE id=%s";
  std::string name = stored.text("name");
  if (is_team(team, "stationed") && !value_id(stored["resident_id"])) {
    name = trim(body.text("name"));
    if (name.empty()) name = trim(stored.text("name"));
    if (name.empty()) fail(400, "请填写姓名");
    name = utf8_prefix(name, kNameChars);
    std::string gender = trim(body.text("gender"));
    if (gender.empty()) gender = trim(stored.text("gender"));
    if (gender.empty()) gender = "未知";
    db::Params params = {name, cut(body.text("phone"), kPhoneChars), gender};
    params.insert(params.end(), common.begin(), common.end());
    conn.execute("UPDATE committee_members SET name=%s, phone=%s, gender=%s, " + common_set,
                 params);
  } else {
    conn.execute("UPDATE committee_members SET " + common_set, common);
  }
  ctx.log("update", "committee_members", id, name);
  return Json{{"ok", true}};
}

Response delete_member(RequestContext& ctx) {
  int64_t id = ctx.path_id("mid");
  auto& conn = ctx.db();
  db::Row stored = find_member(conn, id);
  conn.execute("DELETE FROM committee_members WHERE id=%s", {id});
  // An account bound to the member is bound to nobody now, not to whoever takes the id later.
  conn.execute("UPDATE users SET committee_member_id=NULL WHERE committee_member_id=%s", {id});
  ctx.log("delete", "committee_members", id, stored.text("name"));
  return Json{{"ok", true}};
}

}  // namespace

}  // namespace orvel
