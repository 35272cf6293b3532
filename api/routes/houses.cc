// Houses: the buildings, units and doors of the village, with their map positions.

#include "core/json_values.h"
#include "core/schema_check.h"
#include "core/sql_text.h"
#include "core/text.h"
#include "core/validation.h"
#include "routes/modules.h"

namespace orvel {

namespace {

// Map positions were added to houses after the first installations.
bool ensure_house_position(db::Connection& conn) {
  // lat and lng are nullable, so a house without a position reads as null. A house stays unmarked
  // until both values are set.
  return ensure_columns(conn, "houses",
                        {{"lat", "DECIMAL(10,7) NULL AFTER remark", "REAL"},
                         {"lng", "DECIMAL(10,7) NULL AFTER lat", "REAL"}});
}

// lat and lng accept any JSON value and go through coordinate rather than numeric validation, so
// the form can send blanks or text without being rejected.
const Model kHouseBody = {
    column_text("building", 64),
    column_text("unit", 32),
    column_text("room_no", 32),
    column_text("address", 255),
    column_text("remark", 500),
    any("lat"),
    any("lng"),
};

// Both fields are read with opt_number. An absent value means the coordinate is cleared.
const Model kLocationBody = {number("lat"), number("lng")};

// Free text and building default to empty, which means no filter. The paging fields come from
// paging(20, 500).
Model house_list_query() {
  Model m = {text("q").def(""), text("building").def("")};
  for (auto& f : paging(20, 500)) m.push_back(f);
  return m;
}

// Coordinates of the house form: numbers stay, everything else (blank, text, null) is no mark.
db::Value coordinate(const Json& v) {
  // A JSON number is stored as given, and numeric text such as "30.25" is converted to 30.25.
  // Anything else stores no mark.
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) {
    if (auto d = db::to_double(db::Value(v.get<std::string>()))) return *d;
  }
  return std::monostate{};
}

// The order must match the column lists of both the INSERT and the UPDATE. The update route
// appends the id after these seven values.
db::Params house_values(const Input& body) {
  return {body.text("building"),  body.text("unit"),   body.text("room_no"),
          body.text("address"),   body.text("remark"), coordinate(body["lat"]),
          coordinate(body["lng"])};
}

void require_house(db::Connection& conn, int64_t id) {
  // Answers 404 for a missing house. Houses have no soft-delete column checked here.
  if (!conn.query_one("SELECT id FROM houses WHERE id=%s", {id})) fail(404, "房屋不存在");
}

}  // namespace

void register_houses(App& app, const Facilities& f) {
  auto prepare = [&f](db::Connection& conn) {
    ensure_schema_once(conn, "houses.position", ensure_house_position);
  };

  app.get("/api/houses", [&f, prepare](const Request& req) -> Response {
    f.current_user(req);
    auto query = parse_query(req, house_list_query());
    auto conn = f.db();
    prepare(*conn);
    // WHERE 1=1 lets each filter append itself with AND.
    std::string where = " WHERE 1=1";
    db::Params args;
    if (auto q = trim(query.text("q")); !q.empty()) {
      where += std::string(" AND (building") + kLike + " OR unit" + kLike + " OR room_no" + kLike +
               " OR address" + kLike + ")";
      // The same needle is bound four times, one per kLike fragment, in the order of the four
      // columns.
      for (int i = 0; i < 4; ++i) args.push_back(like_contains(q));
    }
    if (auto building = trim(query.text("building")); !building.empty()) {
      where += std::string(" AND building") + kLike;
      args.push_back(like_contains(building));
    }
    // The count runs before push_page_window appends the paging arguments, so it binds only the
    // filter arguments.
    int64_t total =
        db::to_int(conn->scalar("SELECT COUNT(*) FROM houses" + where, args)).value_or(0);
    push_page_window(query, &args);
    auto rows =
        conn->query("SELECT * FROM houses" + where + " ORDER BY id DESC LIMIT %s OFFSET %s", args);
    return page_json(total, rows_to_json(rows));
  });

  app.get("/api/houses/map", [&f, prepare](const Request& req) -> Response {
    f.current_user(req);
    auto query = parse_query(req, {boolean("marked_only").def(false)});
    auto conn = f.db();
    prepare(*conn);
    const std::string columns =
        "SELECT id, building, unit, room_no, address, remark, lat, lng FROM houses";
    const std::string order = " ORDER BY building, unit, room_no, id";
    // With marked_only set, the query returns at most 3000 houses that have both coordinates.
    // total counts every house without a limit, and marked is the number of rows returned.
    if (query.boolean("marked_only")) {
      auto rows = conn->query(columns + " WHERE lat IS NOT NULL AND lng IS NOT NULL" + order +
                              " LIMIT 3000");
      int64_t total = db::to_int(conn->scalar("SELECT COUNT(*) FROM houses")).value_or(0);
      return Json{{"total", total},
                  {"marked", static_cast<int64_t>(rows.size())},
                  {"items", rows_to_json(rows)}};
    }
    // Otherwise up to 5000 houses are read. total is the number of rows returned, and marked is
    // counted in memory from rows with both coordinates.
    auto rows = conn->query(columns + order + " LIMIT 5000");
    int64_t marked = 0;
    for (const auto& r : rows) {
      if (!db::is_null(r["lat"]) && !db::is_null(r["lng"])) ++marked;
    }
    return Json{{"total", static_cast<int64_t>(rows.size())},
                {"marked", marked},
                {"items", rows_to_json(rows)}};
  });

  app.post("/api/houses", [&f, prepare](const Request& req) -> Response {
    User user = f.require_write(req);
    auto body = parse_body(req, kHouseBody);
    int64_t id = 0;
    {
      auto conn = f.db();
      prepare(*conn);
      id = conn->execute(
                   "INSERT INTO houses (building, unit, room_no, address, remark, lat, lng) "
                   "VALUES (%s, %s, %s, %s, %s, %s, %s)",
                   house_values(body))
               .lastrowid.value_or(0);
    }
    std::string address = body.text("address");
    // The log label is the address, or the room number when the address is blank.
    f.write_log(user.id, "create", "house", id, address.empty() ? body.text("room_no") : address);
    return Json{{"id", id}};
  });

  app.put("/api/houses/{hid}", [&f, prepare](const Request& req) -> Response {
    User user = f.require_write(req);
    int64_t id = path_int(req, "hid");
    auto body = parse_body(req, kHouseBody);
    {
      auto conn = f.db();
      prepare(*conn);
      // A missing house answers 404 before anything is written.
      require_house(*conn, id);
      auto args = house_values(body);
      args.push_back(id);
      // Every column is overwritten, so a lat or lng the form leaves blank or non-numeric clears
      // that coordinate.
      conn->execute(
          "UPDATE houses SET building=%s, unit=%s, room_no=%s, address=%s, remark=%s, lat=%s, "
          "lng=%s WHERE id=%s",
          args);
    }
    f.write_log(user.id, "update", "house", id);
    return Json{{"ok", true}};
  });

  app.put("/api/houses/{hid}/location", [&f, prepare](const Request& req) -> Response {
    User user = f.require_write(req);
    int64_t id = path_int(req, "hid");
    auto body = parse_body(req, kLocationBody);
    auto lat = body.opt_number("lat");
    auto lng = body.opt_number("lng");
    // Range checks run before the pairing check. Latitude must lie in -90..90 and longitude in
    // -180..180. For example, lat 30 with lng absent passes the ranges and is then rejected by the
    // pairing rule.
    if (lat && (*lat < -90 || *lat > 90)) fail(400, "纬度无效");
    if (lng && (*lng < -180 || *lng > 180)) fail(400, "经度无效");
    if (lat.has_value() != lng.has_value()) fail(400, "经纬度需同时填写或同时清空");
    {
      auto conn = f.db();
      prepare(*conn);
      require_house(*conn, id);
      conn->execute("UPDATE houses SET lat=%s, lng=%s WHERE id=%s",
                    {lat ? db::Value(*lat) : db::Value(), lng ? db::Value(*lng) : db::Value(), id});
    }
    // The log records "lat,lng" or "clear", and the response echoes the stored pair.
    f.write_log(user.id, "locate", "house", id,
                lat ? float_text(*lat) + "," + float_text(*lng) : std::string("clear"));
    return Json{{"ok", true},
                {"lat", lat ? Json(*lat) : Json(nullptr)},
                {"lng", lng ? Json(*lng) : Json(nullptr)}};
  });

  // Houses are deleted outright, unlike the soft delete of households. The route skips prepare
  // because it reads no position columns.
  app.del("/api/houses/{hid}", [&f](const Request& req) -> Response {
    User user = f.require_write(req);
    int64_t id = path_int(req, "hid");
    {
      auto conn = f.db();
      require_house(*conn, id);
      conn->execute("DELETE FROM houses WHERE id=%s", {id});
    }
    f.write_log(user.id, "delete", "house", id);
    return Json{{"ok", true}};
  });
}

}  // namespace orvel
