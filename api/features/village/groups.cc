// Villager groups (村民小组): the list the household and resident lists order and filter by, a
// group's households, and the assignment of a household to a group.

#include "base/clock.h"
#include "base/text.h"
#include "features/modules.h"
#include "http/json_values.h"
#include "http/paged_list.h"
#include "http/request_context.h"

namespace orvel {

namespace {

// sort_order is bounded to the 32-bit signed range, and a blank value is read as 0.
const Model kGroupBody = {
    text("name").required().max_len(64),
    column_text("code", 32),
    column_text("leader_name", 64),
    column_text("phone", 32),
    column_text("remark", 500),
    integer("sort_order").def(0).blank_as_default().ge(-2147483648.0).le(2147483647.0),
};

// A null group_id takes the household out of any group.
const Model kAssignBody = {id_ref("group_id")};

// Search text q on top of paging: 100 rows per page by default, at most 500.
Model group_list_query() {
  return paged({text("q").def("")}, 100, 500);
}

// Paging only, with no search text.
Model group_households_query() {
  return paging(50, 500);
}

Response list_groups(RequestContext& ctx);
Response group_options(RequestContext& ctx);
Response create_group(RequestContext& ctx);
Response update_group(RequestContext& ctx);
Response delete_group(RequestContext& ctx);
Response group_households(RequestContext& ctx);
Response assign_group(RequestContext& ctx);

}  // namespace

// Reading needs a login. Every change needs write access.
const RouteModule& group_routes() {
  static const RouteModule module{
      "groups",
      {
          {"GET", "/api/groups", Access::kLoggedIn, list_groups},
          {"GET", "/api/groups/options", Access::kLoggedIn, group_options},
          {"POST", "/api/groups", Access::kWrite, create_group},
          {"PUT", "/api/groups/{gid}", Access::kWrite, update_group},
          {"DELETE", "/api/groups/{gid}", Access::kWrite, delete_group},
          {"GET", "/api/groups/{gid}/households", Access::kLoggedIn, group_households},
          {"PUT", "/api/households/{hid}/group", Access::kWrite, assign_group},
      }};
  return module;
}

namespace {

// The name trimmed, refused when blank; the other texts trimmed.
db::Params group_values(const Input& body) {
  std::string name = trim(body.text("name"));
  if (name.empty()) fail(400, "请填写组别名称");
  // The order matches the columns of both the INSERT and the UPDATE. Callers append the timestamps
  // and, for an update, the id.
  return {name,
          trim(body.text("code")),
          trim(body.text("leader_name")),
          trim(body.text("phone")),
          trim(body.text("remark")),
          body.integer("sort_order")};
}

// Returns id and name so that delete and the households page can log or show the name without
// another query.
db::Row find_group(db::Connection& conn, int64_t id) {
  auto row = conn.query_one("SELECT id, name FROM village_groups WHERE id=%s", {id});
  if (!row) fail(404, "组别不存在");
  return *row;
}

Response list_groups(RequestContext& ctx) {
  static const Model model = group_list_query();
  auto query = ctx.query(model);
  PagedList list(" FROM village_groups g");
  list.search({"g.name", "g.code", "g.leader_name", "g.phone"}, query.text("q"), true,
              {"g.leader_name"});
  list.order_by("g.sort_order, g.id");
  // household_count counts only households that are not soft-deleted. The subquery runs for each
  // group row of the page.
  return list.page(ctx.db(),
                   "g.*, (SELECT COUNT(*) FROM households h WHERE h.group_id = g.id AND "
                   "h.deleted_at IS NULL) AS household_count",
                   query);
}

Response group_options(RequestContext& ctx) {
  // Every group, unpaged, in the same order as the paged list.
  return Json{{"items", rows_to_json(ctx.db().query(
                            "SELECT id, name, code FROM village_groups ORDER BY sort_order, id"))}};
}

Response create_group(RequestContext& ctx) {
  auto values = group_values(ctx.body(kGroupBody));
  std::string now = now_local_text();
  // created_at and updated_at get the same moment. Both are pushed after sort_order to match the
  // column list.
  values.push_back(now);
  values.push_back(now);
  int64_t id = ctx.db()
                   .execute(
                       "INSERT INTO village_groups (name, code, leader_name, phone, remark, "
                       "sort_order, created_at, updated_at) VALUES (%s, %s, %s, %s, %s, %s, %s, "
                       "%s)",
                       values)
                   .lastrowid.value_or(0);
  ctx.log("create", "group", id, db::to_text(values[0]));
  return Json{{"id", id}};
}

Response update_group(RequestContext& ctx) {
  int64_t id = ctx.path_id("gid");
  // The body is checked before the group, so a bad body answers 400 even for an unknown id.
  auto values = group_values(ctx.body(kGroupBody));
  auto& conn = ctx.db();
  find_group(conn, id);
  values.push_back(now_local_text());
  values.push_back(id);
  conn.execute(
      "UPDATE village_groups SET name=%s, code=%s, leader_name=%s, phone=%s, remark=%s, "
      "sort_order=%s, updated_at=%s WHERE id=%s",
      values);
  ctx.log("update", "group", id, db::to_text(values[0]));
  return Json{{"ok", true}};
}

Response delete_group(RequestContext& ctx) {
  int64_t id = ctx.path_id("gid");
  auto& conn = ctx.db();
  auto group = find_group(conn, id);
  // Soft-deleted households are not counted, so they do not block the delete.
  int64_t members = db::to_int(conn.scalar("SELECT COUNT(*) FROM households WHERE group_id=%s "
                                           "AND deleted_at IS NULL",
                                           {id}))
                        .value_or(0);
  if (members > 0) {
    // Three live households in the group, for example, give a 400 naming 3, and nothing is
    // deleted.
    fail(400, "仍有 " + std::to_string(members) + " 户归属该组别，请先改挂其他组别或清空后再删");
  }
  conn.execute("DELETE FROM village_groups WHERE id=%s", {id});
  ctx.log("delete", "group", id, group.text("name"));
  return Json{{"ok", true}};
}

Response group_households(RequestContext& ctx) {
  int64_t id = ctx.path_id("gid");
  static const Model model = group_households_query();
  auto query = ctx.query(model);
  auto& conn = ctx.db();
  auto group = find_group(conn, id);
  PagedList list(" FROM households h LEFT JOIN houses hs ON hs.id = h.house_id");
  // The count reads households alone. The LEFT JOIN to houses is there only to add house columns
  // to each listed row.
  list.count_from(" FROM households h");
  // Newest households first.
  list.where("h.group_id = %s", {id}).where("h.deleted_at IS NULL").order_by("h.id DESC");
  int64_t total = list.count(conn);
  auto rows = list.rows(conn,
                        "h.id, h.household_no, h.head_name, hs.building, hs.unit, hs.room_no, "
                        "hs.address AS house_address",
                        query);
  Json out{{"group", {{"id", group.integer("id")}, {"name", group.text("name")}}}};
  out["total"] = total;
  out["items"] = rows_to_json(rows);
  return out;
}

Response assign_group(RequestContext& ctx) {
  int64_t hid = ctx.path_id("hid");
  auto body = ctx.body(kAssignBody);
  auto& conn = ctx.db();
  // A soft-deleted household is treated as missing.
  auto household =
      conn.query_one("SELECT group_id FROM households WHERE id=%s AND deleted_at IS NULL", {hid});
  if (!household) fail(404, "户籍户不存在");
  // No group given means the group is cleared. A given id must name an existing group, else 400.
  auto group = json_id(body["group_id"]);
  if (group && !conn.query_one("SELECT id FROM village_groups WHERE id=%s", {*group})) {
    fail(400, "组别不存在");
  }
  conn.execute("UPDATE households SET group_id=%s WHERE id=%s",
               {group ? db::Value(*group) : db::Value(), hid});
  // The old group comes from the row fetched before the update, so the change record holds both
  // values. Moving from group 3 to none records "3" and "".
  auto old = value_id((*household)["group_id"]);
  auto text_of = [](std::optional<int64_t> id) { return id ? std::to_string(*id) : ""; };
  ctx.record_change({"household", hid, "update", "group_id", text_of(old), text_of(group), "组别"});
  ctx.log("update", "household", hid, "group=" + text_of(group));
  return Json{{"ok", true}};
}

}  // namespace

}  // namespace orvel
