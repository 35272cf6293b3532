// Grids (网格): the buildings each covers, its staff drawn from the accounts, and per grid the
// households it covers and how many of them were visited this month.

#include <set>

#include "base/clock.h"
#include "base/text.h"
#include "features/modules.h"
#include "features/village/grid_stats.h"
#include "http/json_values.h"
#include "http/paged_list.h"
#include "http/request_context.h"

namespace orvel {

namespace {

// Fields of a grid save. buildings is taken as any JSON and turned into a list by
// normalize_buildings, so both an array and one comma-separated text are accepted.
const Model kGridBody = {
    text("name").required().max_len(64),
    column_text("code", 32),
    column_text("remark", 500),
    column_text("leader_name", 64),
    column_text("phone", 32),
    id_ref("leader_user_id"),
    any("buildings"),
};

// is_leader defaults to false. Posting only a user_id therefore adds that user as plain staff, and
// for an existing member it also clears the leader flag.
const Model kStaffBody = {integer("user_id").required(), boolean("is_leader").def(false)};

// Adds a search text q on top of the paging fields: 50 rows per page by default, at most 200.
Model grid_households_query() {
  return paged({text("q").def("")}, 50, 200);
}

Response list_grids(RequestContext& ctx);
Response grid_households(RequestContext& ctx);
Response create_grid(RequestContext& ctx);
Response update_grid(RequestContext& ctx);
Response delete_grid(RequestContext& ctx);
Response add_staff(RequestContext& ctx);
Response remove_staff(RequestContext& ctx);

}  // namespace

// Creating, editing and deleting grids and their staff needs an admin. Reading grids and their
// households needs only a login.
const RouteModule& grid_routes() {
  static const RouteModule module{
      "grids",
      {
          {"GET", "/api/grids", Access::kLoggedIn, list_grids},
          {"GET", "/api/grids/{gid}/households", Access::kLoggedIn, grid_households},
          {"POST", "/api/grids", Access::kAdmin, create_grid, {}, "仅管理员可新建网格"},
          {"PUT", "/api/grids/{gid}", Access::kAdmin, update_grid, {}, "仅管理员可修改网格"},
          {"DELETE", "/api/grids/{gid}", Access::kAdmin, delete_grid},
          {"POST", "/api/grids/{gid}/staff", Access::kAdmin, add_staff},
          {"DELETE", "/api/grids/{gid}/staff/{uid}", Access::kAdmin, remove_staff},
      }};
  return module;
}

namespace {

// Gives {year, month, 1} of today's local date, the start that grid_statistics counts this month's
// visits from.
Date month_start() {
  Date today = today_local();
  return {today.year, today.month, 1};
}

// Fails with 404 when no grid row has the id, so the handlers that call it stop before writing
// anything.
void require_grid(db::Connection& conn, int64_t id) {
  if (!conn.query_one("SELECT id FROM grids WHERE id=%s", {id})) fail(404, "网格不存在");
}

// Puts sep only between parts: {"A","B"} with "、" gives "A、B", and an empty list gives "".
std::string joined(const std::vector<std::string>& parts, const std::string& sep) {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : sep) + p;
  return out;
}

// Staff of every grid, leaders first, then in order of entry.
std::map<int64_t, Json> grid_staff(db::Connection& conn) {
  std::map<int64_t, Json> out;
  // The LEFT JOIN keeps a staff row whose user is gone, with null username and display_name.
  // is_leader DESC puts leaders first within each grid.
  for (const auto& row : conn.query(
           "SELECT s.grid_id, s.user_id, s.is_leader, u.username, u.display_name FROM grid_staff "
           "s LEFT JOIN users u ON u.id = s.user_id ORDER BY s.grid_id, s.is_leader DESC, s.id")) {
    auto& list = out[row.integer("grid_id")];
    // A map entry created by operator[] starts as null Json, so it is made an array before the
    // first push.
    if (list.is_null()) list = Json::array();
    list.push_back({{"user_id", row.integer("user_id")},
                    {"username", value_to_json(row["username"], "username")},
                    {"display_name", value_to_json(row["display_name"], "display_name")},
                    {"is_leader", row.integer("is_leader") != 0}});
  }
  return out;
}

Response list_grids(RequestContext& ctx) {
  // Only a non-admin asking for mine is limited to the grids they staff. An admin passing mine
  // still gets every grid.
  bool mine = ctx.query({boolean("mine").def(false)}).boolean("mine");
  const User& user = ctx.user();
  auto& conn = ctx.db();
  std::string sql = "SELECT * FROM grids";
  db::Params args;
  if (mine && user.role != "admin") {
    sql += " WHERE id IN (SELECT grid_id FROM grid_staff WHERE user_id = %s)";
    args.emplace_back(user.id);
  }
  auto grids = conn.query(sql + " ORDER BY id", args);
  // Buildings, figures and staff are fetched for all grids at once rather than per row, so the
  // number of queries stays the same however many grids are listed.
  auto buildings = grid_building_lists(conn);
  auto stats = grid_statistics(conn, buildings, month_start());
  auto staff = grid_staff(conn);
  Json items = Json::array();
  for (const auto& row : grids) {
    int64_t id = row.integer("id");
    Json item = row_to_json(row);
    // operator[] gives an empty list for a grid with no buildings, which then shows as "" and [].
    // stats[id] likewise gives all-zero figures.
    const auto& list = buildings[id];
    // The same list goes out twice: as text joined with "、" for display, and as an array under
    // building_list.
    item["buildings"] = joined(list, "、");
    item["building_list"] = list;
    item["staff"] = staff.count(id) ? staff[id] : Json::array();
    item["stats"] = stats[id].to_json();
    items.push_back(std::move(item));
  }
  return Json{{"items", std::move(items)}};
}

Response grid_households(RequestContext& ctx) {
  int64_t id = ctx.path_id("gid");
  static const Model model = grid_households_query();
  auto query = ctx.query(model);
  auto& conn = ctx.db();
  // A grid with no buildings, and an id that is no grid, both come back as an empty map entry.
  // Both answer with an empty page rather than a 404.
  auto buildings = grid_building_lists(conn, id)[id];
  // Returning here also avoids building an IN () with no items, which is not valid SQL.
  if (buildings.empty()) {
    return Json{{"total", 0}, {"items", Json::array()}, {"buildings", Json::array()}};
  }
  db::Params args;
  std::string in;
  // One placeholder per building: three buildings give "%s, %s, %s", with the three names pushed
  // as args in the same order.
  for (const auto& b : buildings) {
    in += in.empty() ? "%s" : ", %s";
    args.emplace_back(b);
  }
  // The inner join leaves out households whose house row is missing. A household belongs to the
  // grid through the building of its house.
  PagedList list(" FROM households h JOIN houses hs ON hs.id = h.house_id");
  list.where("hs.building IN (" + in + ")", args);
  list.search({"h.household_no", "h.head_name", "hs.address", "hs.room_no"}, query.text("q"), true,
              {"h.head_name"});
  // Ordered by building, unit and room so a grid reads door by door, with h.id settling ties.
  list.order_by("hs.building, hs.unit, hs.room_no, h.id");
  int64_t total = list.count(conn);
  auto rows =
      list.rows(conn, "h.*, hs.address AS house_address, hs.building, hs.unit, hs.room_no", query);
  return Json{{"total", total}, {"items", rows_to_json(rows)}, {"buildings", buildings}};
}

// Values are in the column order of both the INSERT in create_grid and the UPDATE in update_grid.
// update_grid appends the id for its WHERE.
db::Params grid_values(const Input& body, const std::vector<std::string>& buildings) {
  // The stored text is the list joined with ",", duplicates kept. Its limit counts characters, not
  // bytes: "1栋,2栋" counts as 5.
  std::string text = joined(buildings, ",");
  if (utf8_length(text) > 1000) fail(400, "楼栋太多：合计不能超过 1000 个字符");
  return {trim(body.text("name")),
          trim(body.text("code")),
          text,
          trim(body.text("remark")),
          body.is_null("leader_user_id") ? db::Value() : db::Value(body.integer("leader_user_id")),
          trim(body.text("leader_name")),
          trim(body.text("phone"))};
}

// The grid's building rows become the list: all removed, one per building added.
void set_buildings(db::Connection& conn, int64_t id, const std::vector<std::string>& buildings) {
  // Deleting first makes each save replace the set, so a building dropped from the list loses its
  // row.
  conn.execute("DELETE FROM grid_buildings WHERE grid_id=%s", {id});
  std::set<std::string> seen;
  for (const auto& b : buildings) {
    // A name repeated in the list is inserted once. Later copies are skipped before the length
    // check.
    if (!seen.insert(b).second) continue;
    // Names over 64 characters are refused. The message shows the first 20 characters followed by
    // an ellipsis.
    if (utf8_length(b) > 64) fail(400, "楼栋名称不能超过 64 个字符：" + utf8_prefix(b, 20) + "…");
    conn.execute("INSERT INTO grid_buildings (grid_id, building) VALUES (%s, %s)", {id, b});
  }
}

Response create_grid(RequestContext& ctx) {
  auto body = ctx.body(kGridBody);
  // required() alone would let a name made of spaces through, so the trimmed name must also be
  // non-empty.
  if (trim(body.text("name")).empty()) fail(400, "请填写网格名称");
  auto buildings = normalize_buildings(body["buildings"]);
  auto& conn = ctx.db();
  int64_t id = conn.execute(
                       "INSERT INTO grids (name, code, buildings, remark, leader_user_id, "
                       "leader_name, phone) VALUES (%s, %s, %s, %s, %s, %s, %s)",
                       grid_values(body, buildings))
                   .lastrowid.value_or(0);
  // Runs after the insert because the building rows need the new grid's id.
  set_buildings(conn, id, buildings);
  ctx.log("create", "grid", id, trim(body.text("name")));
  return Json{{"id", id}};
}

Response update_grid(RequestContext& ctx) {
  int64_t id = ctx.path_id("gid");
  auto body = ctx.body(kGridBody);
  auto& conn = ctx.db();
  // Checked before any write, so an unknown id answers 404 and changes nothing.
  require_grid(conn, id);
  auto buildings = normalize_buildings(body["buildings"]);
  auto args = grid_values(body, buildings);
  args.emplace_back(id);
  conn.execute(
      "UPDATE grids SET name=%s, code=%s, buildings=%s, remark=%s, leader_user_id=%s, "
      "leader_name=%s, phone=%s WHERE id=%s",
      args);
  set_buildings(conn, id, buildings);
  ctx.log("update", "grid", id, trim(body.text("name")));
  return Json{{"ok", true}};
}

Response delete_grid(RequestContext& ctx) {
  int64_t id = ctx.path_id("gid");
  auto& conn = ctx.db();
  require_grid(conn, id);
  conn.execute("DELETE FROM grids WHERE id=%s", {id});
  ctx.log("delete", "grid", id);
  return Json{{"ok", true}};
}

Response add_staff(RequestContext& ctx) {
  int64_t id = ctx.path_id("gid");
  auto body = ctx.body(kStaffBody);
  auto& conn = ctx.db();
  require_grid(conn, id);
  int64_t user_id = body.integer("user_id");
  auto user = conn.query_one("SELECT display_name FROM users WHERE id=%s", {user_id});
  if (!user) fail(400, "用户不存在");
  bool leader = body.boolean("is_leader");
  // An existing membership only has its leader flag set to the new value. Otherwise a new staff
  // row is added.
  if (conn.query_one("SELECT id FROM grid_staff WHERE grid_id=%s AND user_id=%s", {id, user_id})) {
    conn.execute("UPDATE grid_staff SET is_leader=%s WHERE grid_id=%s AND user_id=%s",
                 {leader ? 1 : 0, id, user_id});
  } else {
    conn.execute("INSERT INTO grid_staff (grid_id, user_id, is_leader) VALUES (%s, %s, %s)",
                 {id, user_id, leader ? 1 : 0});
  }
  // Making someone leader also copies their id and display name onto the grid row. Other staff
  // rows keep their own flags, and a false is_leader leaves the grid's leader fields as they were.
  if (leader) {
    conn.execute("UPDATE grids SET leader_user_id=%s, leader_name=%s WHERE id=%s",
                 {user_id, user->text("display_name"), id});
  }
  ctx.log("update", "grid", id, "staff=" + std::to_string(user_id));
  return Json{{"ok", true}};
}

Response remove_staff(RequestContext& ctx) {
  int64_t id = ctx.path_id("gid");
  int64_t user_id = ctx.path_id("uid");
  // Deleting a pair that is not there changes nothing and still answers ok. The grid's leader
  // fields are left as they are.
  ctx.db().execute("DELETE FROM grid_staff WHERE grid_id=%s AND user_id=%s", {id, user_id});
  ctx.log("update", "grid", id, "remove_staff=" + std::to_string(user_id));
  return Json{{"ok", true}};
}

}  // namespace

}  // namespace orvel
