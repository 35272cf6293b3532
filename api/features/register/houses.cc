// Houses: the buildings, units and doors of the village, with their map positions.

#include "base/text.h"
#include "db/sql_text.h"
#include "features/modules.h"
#include "features/register/list_sources.h"
#include "features/register/register_search.h"
#include "features/register/register_tags.h"
#include "http/json_values.h"
#include "http/paged_list.h"
#include "http/request_context.h"

namespace orvel {

namespace {

// The house form: lat and lng are taken as any JSON value and sorted by coordinate() below, so a
// blank or a text field clears the mark instead of refusing the form.
const Model kHouseBody = {
    column_text("building", 64),
    column_text("unit", 32),
    column_text("room_no", 32),
    column_text("address", 255),
    column_text("remark", 500),
    any("lat"),
    any("lng"),
};

// The location route's body, read with opt_number in locate_house, which then checks the ranges
// and that both coordinates are given or both are cleared.
const Model kLocationBody = {number("lat"), number("lng")};

Model house_list_query() {
  // Free text q and a building filter, both empty by default; the 500 matches the most set on the
  // ListSource in house_source.
  return paged({text("q").def(""), text("building").def("")}, 20, 500);
}

Response list_houses(RequestContext& ctx);
Response house_map(RequestContext& ctx);
Response create_house(RequestContext& ctx);
Response update_house(RequestContext& ctx);
Response locate_house(RequestContext& ctx);
Response delete_house(RequestContext& ctx);

}  // namespace

const RouteModule& house_routes() {
  // Built once on first call; the two reading routes need only a login, and the four writing
  // routes need write access.
  static const RouteModule module{
      "houses",
      {
          {"GET", "/api/houses", Access::kLoggedIn, list_houses},
          {"GET", "/api/houses/map", Access::kLoggedIn, house_map},
          {"POST", "/api/houses", Access::kWrite, create_house},
          {"PUT", "/api/houses/{hid}", Access::kWrite, update_house},
          {"PUT", "/api/houses/{hid}/location", Access::kWrite, locate_house},
          {"DELETE", "/api/houses/{hid}", Access::kWrite, delete_house},
      }};
  return module;
}

namespace {

// Coordinates of the house form: numbers stay, everything else (blank, text, null) is no mark.
db::Value coordinate(const Json& v) {
  if (v.is_number()) return v.get<double>();
  // A numeric string such as "30.5" still counts, read through db::to_double; a string it cannot
  // read falls through to null.
  if (v.is_string()) {
    if (auto d = db::to_double(db::Value(v.get<std::string>()))) return *d;
  }
  return std::monostate{};
}

// The order must match the column lists of both the INSERT and the UPDATE; update_house appends
// the id for its WHERE.
db::Params house_values(const Input& body) {
  return {body.text("building"),  body.text("unit"),   body.text("room_no"),
          body.text("address"),   body.text("remark"), coordinate(body["lat"]),
          coordinate(body["lng"])};
}

void require_house(db::Connection& conn, int64_t id) {
  // Called before each write on an existing id, so a missing house is answered with 404 before any
  // statement runs.
  if (!conn.query_one("SELECT id FROM houses WHERE id=%s", {id})) fail(404, "房屋不存在");
}

}  // namespace

ListSource house_source(RequestContext& ctx) {
  static const Model model = house_list_query();
  ListSource source{PagedList(" FROM houses"), ctx.query(model), 500, {}};
  PagedList& list = source.list;
  // When the index can serve q, its id statement is read first through found_by; when it cannot,
  // the list falls back to a search over the same four columns.
  if (auto q = trim(source.query.text("q")); !q.empty()) {
    if (auto found = houses_found(q)) {
      list.found_by(found->sql, found->args, "houses.id");
    } else {
      list.search({"building", "unit", "room_no", "address"}, q, true);
    }
  }
  // The building filter applies on top of q, so both narrow the same list.
  if (auto building = trim(source.query.text("building")); !building.empty()) {
    list.search({"building"}, building, true);
  }
  list.order_by("houses.id DESC");
  // A copy of list is captured because source is returned by value, and a reference into this
  // local would dangle.
  source.items = [list](db::Connection& conn, const Input& query) {
    return rows_to_json(list.rows(conn, "houses.*", query));
  };
  source.items_of_ids = [](db::Connection& conn, const std::vector<int64_t>& ids) {
    // An empty id list returns at once, since "IN ()" is not valid SQL; otherwise in_order_of puts
    // the rows back in the order of the ids.
    if (ids.empty()) return Json::array();
    return rows_to_json(in_order_of(conn.query("SELECT * FROM houses WHERE id IN (" +
                                                   placeholders(ids.size()) + ")",
                                               db::Params(ids.begin(), ids.end())),
                                    ids));
  };
  // list_page and each_cells_batch read the page's ids from this column.
  source.id_column = "houses.id";
  return source;
}

namespace {

Response list_houses(RequestContext& ctx) {
  auto source = house_source(ctx);
  return list_page(ctx.db(), source);
}

Response house_map(RequestContext& ctx) {
  auto query = ctx.query({boolean("marked_only").def(false)});
  auto& conn = ctx.db();
  const std::string columns =
      "SELECT id, building, unit, room_no, address, remark, lat, lng FROM houses";
  const std::string order = " ORDER BY building, unit, room_no, id";
  // With marked_only, total counts every house while items holds only marked ones; for example,
  // 120 houses with 80 marked give total 120, marked 80 and 80 items, whereas the full mode gives
  // 120 items with the same counts.
  if (query.boolean("marked_only")) {
    auto rows =
        conn.query(columns + " WHERE lat IS NOT NULL AND lng IS NOT NULL" + order + " LIMIT 3000");
    // If the count cannot be read as a number, total falls back to 0.
    int64_t total = db::to_int(conn.scalar("SELECT COUNT(*) FROM houses")).value_or(0);
    return Json{{"total", total},
                {"marked", static_cast<int64_t>(rows.size())},
                {"items", rows_to_json(rows)}};
  }
  auto rows = conn.query(columns + order + " LIMIT 5000");
  int64_t marked = 0;
  for (const auto& r : rows) {
    if (!db::is_null(r["lat"]) && !db::is_null(r["lng"])) ++marked;
  }
  // Here total is the number of rows read, so it stops at the 5000 limit.
  return Json{{"total", static_cast<int64_t>(rows.size())},
              {"marked", marked},
              {"items", rows_to_json(rows)}};
}

Response create_house(RequestContext& ctx) {
  auto body = ctx.body(kHouseBody);
  // If the driver gives no insert id, the answer and the log carry id 0.
  int64_t id = ctx.db()
                   .execute(
                       "INSERT INTO houses (building, unit, room_no, address, remark, lat, lng) "
                       "VALUES (%s, %s, %s, %s, %s, %s, %s)",
                       house_values(body))
                   .lastrowid.value_or(0);
  std::string address = body.text("address");
  // The log names the house by its address, or by its room number when the address is empty.
  ctx.log("create", "house", id, address.empty() ? body.text("room_no") : address);
  return Json{{"id", id}};
}

Response update_house(RequestContext& ctx) {
  int64_t id = ctx.path_id("hid");
  auto body = ctx.body(kHouseBody);
  auto& conn = ctx.db();
  require_house(conn, id);
  auto args = house_values(body);
  args.push_back(id);
  conn.execute(
      "UPDATE houses SET building=%s, unit=%s, room_no=%s, address=%s, remark=%s, lat=%s, "
      "lng=%s WHERE id=%s",
      args);
  ctx.log("update", "house", id);
  return Json{{"ok", true}};
}

Response locate_house(RequestContext& ctx) {
  int64_t id = ctx.path_id("hid");
  auto body = ctx.body(kLocationBody);
  auto lat = body.opt_number("lat");
  auto lng = body.opt_number("lng");
  if (lat && (*lat < -90 || *lat > 90)) fail(400, "纬度无效");
  if (lng && (*lng < -180 || *lng > 180)) fail(400, "经度无效");
  // The range checks run first, so lat 91 fails as invalid even when lng is missing; this check
  // then refuses one coordinate given without the other.
  if (lat.has_value() != lng.has_value()) fail(400, "经纬度需同时填写或同时清空");
  auto& conn = ctx.db();
  require_house(conn, id);
  conn.execute("UPDATE houses SET lat=%s, lng=%s WHERE id=%s",
               {lat ? db::Value(*lat) : db::Value(), lng ? db::Value(*lng) : db::Value(), id});
  ctx.log("locate", "house", id,
          lat ? float_text(*lat) + "," + float_text(*lng) : std::string("clear"));
  return Json{{"ok", true},
              {"lat", lat ? Json(*lat) : Json(nullptr)},
              {"lng", lng ? Json(*lng) : Json(nullptr)}};
}

Response delete_house(RequestContext& ctx) {
  int64_t id = ctx.path_id("hid");
  auto& conn = ctx.db();
  require_house(conn, id);
  // Households that name this house keep its id, and require_changed_reference still lets them be
  // edited.
  conn.execute("DELETE FROM houses WHERE id=%s", {id});
  ctx.log("delete", "house", id);
  return Json{{"ok", true}};
}

}  // namespace

}  // namespace orvel
