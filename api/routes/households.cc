// Households (户籍户): the register's middle level, with the household dossier.

#include "core/clock.h"
#include "core/json_values.h"
#include "core/schema_check.h"
#include "core/sql_text.h"
#include "core/text.h"
#include "core/validation.h"
#include "routes/modules.h"
#include "routes/references.h"
#include "routes/register_tags.h"
#include "routes/resident_rows.h"

namespace orvel {

namespace {

// Makes sure the households table has a land_area column. The entry gives the column name, a
// definition placed after head_name, and a plain REAL fallback definition. Both default to 0, so
// rows that existed before the column read as zero area.
bool ensure_land_area(db::Connection& conn) {
  return ensure_columns(conn, "households",
                        {{"land_area", "DECIMAL(16,6) NOT NULL DEFAULT 0 AFTER head_name",
                          "REAL NOT NULL DEFAULT 0"}});
}

// Body model shared by the create and full-update routes. A blank land_area becomes its default 0
// and the value is capped at 9999999999. The model sets no lower bound, so each route that writes
// land_area rejects negatives itself.
const Model kHouseholdBody = {
    id_ref("house_id"),           column_text("household_no", 64),
    column_text("head_name", 64), column_text("remark", 500),
    id_ref("group_id"),           number("land_area").def(0.0).blank_as_default().le(9999999999.0),
};

// Only these columns are compared between the stored row and the request body when a full update
// is logged. Any other column of the row never appears in the change log.
const std::vector<std::string> kDiffedFields = {"house_id", "head_name", "household_no",
                                                "remark",   "group_id",  "land_area"};

// Each filter defaults to an empty string, which the list route treats as no filter. The paging
// fields built by paging(20, 2000) are appended after the filters.
Model household_list_query() {
  Model m = {text("q").def(""), text("building").def(""), text("special").def(""),
             text("flag").def(""), text("group_id").def("")};
  for (auto& f : paging(20, 2000)) m.push_back(f);
  return m;
}

// An absent field becomes a default-constructed db::Value, which is the same value the house
// location route binds to clear a coordinate. Any integer present is bound as given.
db::Value optional_int(const Input& body, const std::string& name) {
  auto v = body.opt_integer(name);
  return v ? db::Value(*v) : db::Value();
}

// "户号已存在：#{id} {head_name}" when another live household has the trimmed number.
void refuse_duplicate_number(db::Connection& conn, const std::string& number,
                             std::optional<int64_t> exclude) {
  // Blank or whitespace-only numbers are never checked, so any number of households may share an
  // empty number. Only the trimmed text is compared.
  std::string trimmed = trim(number);
  if (trimmed.empty()) return;
  std::string sql =
      "SELECT id, head_name FROM households WHERE deleted_at IS NULL AND household_no=%s";
  db::Params args{trimmed};
  // On update the household's own id is excluded, so saving a record with its number unchanged
  // does not collide with itself.
  if (exclude) {
    sql += " AND id<>%s";
    args.push_back(*exclude);
  }
  // Soft-deleted households are ignored. With several conflicts, ORDER BY id LIMIT 1 reports the
  // oldest one.
  if (auto dup = conn.query_one(sql + " ORDER BY id LIMIT 1", args)) {
    fail(400, "户号已存在：#" + std::to_string(dup->integer("id")) + " " + dup->text("head_name"));
  }
}

// Builds a household's JSON from its row. special_tags is looked up in the map keyed by household
// id and is an empty string when the map has no entry. flag_tags is derived from is_vacant and
// is_separated. land_area is coerced to a double, falling back to 0 when it cannot be converted.
Json household_row_json(const db::Row& row, const std::map<int64_t, std::string>& tags) {
  Json j = row_to_json(row);
  int64_t id = row.integer("id");
  auto tag = tags.find(id);
  j["special_tags"] = tag == tags.end() ? "" : tag->second;
  j["flag_tags"] = household_flag_tags(row.integer("is_vacant"), row.integer("is_separated"));
  j["land_area"] = db::to_double(row["land_area"]).value_or(0.0);
  // Only the list query selects member_count. The dossier overwrites this field afterwards with
  // its own count of living members.
  if (row.has("member_count")) j["member_count"] = row.integer("member_count");
  return j;
}

// The ids whose attachments and change history belong to the dossier: living members and those
// who died as members of the household.
std::vector<int64_t> dossier_member_ids(db::Connection& conn, int64_t household_id) {
  // The two OR branches bind the household id twice, once per %s. A deceased resident is matched
  // through last_household_id, so they stay in the dossier even when household_id no longer points
  // here.
  std::vector<int64_t> ids;
  for (const auto& row :
       conn.query(std::string("SELECT r.id FROM residents r WHERE r.deleted_at IS NULL AND "
                              "((r.household_id = %s AND ") +
                      kAliveResident +
                      ") OR (r.life_status = '去世' AND r.last_household_id = %s)) "
                      "ORDER BY r.id",
                  {household_id, household_id})) {
    ids.push_back(row.integer("id"));
  }
  return ids;
}

// Visits, attachments and change history of the household and the given members. Selecting by
// the id list rather than a sub-query keeps the history query on its index.
Json dossier_extras(db::Connection& conn, int64_t household_id,
                    const std::vector<int64_t>& member_ids) {
  // Visits are limited to the newest 50, ordered by visit date and then id for visits on the same
  // day.
  Json out;
  out["visits"] = rows_to_json(conn.query(
      "SELECT v.*, r.name AS resident_name, u.display_name AS operator_name FROM visit_records v "
      "LEFT JOIN residents r ON r.id = v.resident_id LEFT JOIN users u ON u.id = v.user_id "
      "WHERE v.household_id = %s ORDER BY v.visit_date DESC, v.id DESC LIMIT 50",
      {household_id}));
  // With no members the clause stays empty, so the condition covers the household alone and no
  // empty IN () list is ever built.
  std::string members_clause;
  db::Params args{household_id};
  if (!member_ids.empty()) {
    members_clause = " OR (x.entity_type = 'resident' AND x.entity_id IN (" +
                     placeholders(member_ids.size()) + "))";
    // The arguments follow the placeholders' order: household id first, then the member ids. For
    // members {5, 9} the args are {household_id, 5, 9}, filling one %s and then two placeholders.
    args.insert(args.end(), member_ids.begin(), member_ids.end());
  }
  // Attachments and change logs share this condition and its argument list. Attachments are
  // unlimited, while changes are cut to the newest 80 by id.
  std::string entity = "((x.entity_type = 'household' AND x.entity_id = %s)" + members_clause + ")";
  out["attachments"] =
      rows_to_json(conn.query("SELECT x.*, u.display_name AS operator_name FROM attachments x "
                              "LEFT JOIN users u ON u.id = x.user_id WHERE " +
                                  entity + " ORDER BY x.id DESC",
                              args));
  out["changes"] =
      rows_to_json(conn.query("SELECT x.*, u.display_name, u.username FROM change_logs x "
                              "LEFT JOIN users u ON u.id = x.user_id WHERE " +
                                  entity + " ORDER BY x.id DESC LIMIT 80",
                              args));
  return out;
}

}  // namespace

void register_households(App& app, const Facilities& f) {
  // The list, dossier, create and both update routes call prepare before touching households.
  // Delete, dossier-extras and the number check never read land_area and skip it.
  auto prepare = [&f](db::Connection& conn) {
    ensure_schema_once(conn, "households.land_area", ensure_land_area);
  };

  app.get("/api/households", [&f, prepare](const Request& req) -> Response {
    f.current_user(req);
    auto query = parse_query(req, household_list_query());
    auto conn = f.db();
    prepare(*conn);
    // The count and the page query use the same joins and WHERE text, so total counts exactly the
    // rows that paging walks through.
    const std::string from =
        " FROM households h LEFT JOIN houses ho ON ho.id=h.house_id"
        " LEFT JOIN village_groups g ON g.id=h.group_id";
    std::string where = " WHERE h.deleted_at IS NULL";
    db::Params args;
    if (auto q = trim(query.text("q")); !q.empty()) {
      where += std::string(" AND (h.household_no") + kLike + " OR h.head_name" + kLike +
               " OR ho.address" + kLike + " OR ho.room_no" + kLike + " OR h.actual_address" +
               kLike + " OR g.name" + kLike + ")";
      // The same needle is bound six times, one per kLike fragment, in the order of the six
      // searched columns.
      for (int i = 0; i < 6; ++i) args.push_back(like_contains(q));
    }
    if (auto building = trim(query.text("building")); !building.empty()) {
      where += std::string(" AND ho.building") + kLike;
      args.push_back(like_contains(building));
    }
    // A special or flag value other than the listed ones adds no condition. The "normal" flag
    // treats NULL flags as 0.
    std::string special = query.text("special");
    if (special == "dibao") {
      where += " AND EXISTS (SELECT 1 FROM dibao_households d WHERE d.household_id=h.id)";
    } else if (special == "tekun") {
      where += " AND EXISTS (SELECT 1 FROM tekun_households t WHERE t.household_id=h.id)";
    }
    std::string flag = query.text("flag");
    if (flag == "vacant") {
      where += " AND h.is_vacant=1";
    } else if (flag == "separated") {
      where += " AND h.is_separated=1";
    } else if (flag == "normal") {
      where += " AND COALESCE(h.is_vacant, 0)=0 AND COALESCE(h.is_separated, 0)=0";
    }
    // A group_id made of digits filters by that group, for example "12" gives h.group_id=12.
    // "none" selects households without a group, and anything else is ignored.
    std::string group = query.text("group_id");
    if (is_all_digits(group)) {
      where += " AND h.group_id=%s";
      args.push_back(db::to_int(db::Value(group)).value_or(0));
    } else if (group == "none") {
      where += " AND h.group_id IS NULL";
    }

    // The count runs before push_page_window appends the LIMIT and OFFSET arguments, so it binds
    // only the filter arguments. Swapping these two steps would misbind the count.
    int64_t total = db::to_int(conn->scalar("SELECT COUNT(*)" + from + where, args)).value_or(0);
    push_page_window(query, &args);
    // member_count counts only non-deleted residents that pass kAliveResident.
    auto rows = conn->query(
        std::string("SELECT h.*, ho.address AS house_address, ho.building, ho.unit, ho.room_no, "
                    "g.name AS group_name, g.code AS group_code, "
                    "(SELECT COUNT(*) FROM residents r WHERE r.household_id=h.id AND "
                    "r.deleted_at IS NULL AND ") +
            kAliveResident + ") AS member_count" + from + where + " ORDER BY " + kHouseholdOrder +
            " LIMIT %s OFFSET %s",
        args);
    // Tags for the whole page are fetched in one call, keyed by household id.
    auto tags = household_special_tags(*conn, page_ids(rows, "id"));
    Json items = Json::array();
    for (const auto& row : rows) items.push_back(household_row_json(row, tags));
    return page_json(total, std::move(items));
  });

  // online defaults to true and, together with the user, decides through can_see_plain whether
  // resident fields are shown unmasked. lite returns empty visits, attachments and changes, and
  // the dossier-extras route serves those separately.
  app.get("/api/households/{hid}/dossier", [&f, prepare](const Request& req) -> Response {
    User user = f.current_user(req);
    int64_t id = path_int(req, "hid");
    auto query = parse_query(req, {boolean("online").def(true), boolean("lite").def(false)});
    bool plain = Facilities::can_see_plain(user, query.boolean("online"));
    bool lite = query.boolean("lite");
    auto conn = f.db();
    prepare(*conn);
    auto row = conn->query_one(
        "SELECT h.*, ho.address AS house_address, ho.building, ho.unit, ho.room_no, "
        "ho.remark AS house_remark, g.name AS group_name, g.code AS group_code "
        "FROM households h LEFT JOIN houses ho ON ho.id = h.house_id "
        "LEFT JOIN village_groups g ON g.id = h.group_id WHERE h.id = %s AND h.deleted_at IS NULL",
        {id});
    if (!row) fail(404, "户籍户不存在");
    Json household = household_row_json(*row, household_special_tags(*conn, {id}));

    Json house = nullptr;
    // A NULL or unconvertible house_id, or a house row that no longer exists, leaves house as
    // null. Otherwise the house object carries all of the house's columns.
    if (auto house_id = db::to_int((*row)["house_id"])) {
      if (auto house_row = conn->query_one("SELECT * FROM houses WHERE id = %s", {*house_id})) {
        house = row_to_json(*house_row);
      }
    }
    // Living members are listed with the head first through kHeadFirst, then by id. Deceased
    // members are listed newest death first.
    auto members = conn->query(std::string("SELECT r.* FROM residents r WHERE r.household_id = %s "
                                           "AND r.deleted_at IS NULL AND ") +
                                   kAliveResident + " ORDER BY " + kHeadFirst + ", r.id",
                               {id});
    auto deceased = conn->query(
        "SELECT r.* FROM residents r WHERE r.last_household_id = %s AND r.deleted_at IS NULL "
        "AND r.life_status = '去世' ORDER BY r.death_date DESC, r.id DESC",
        {id});
    // Members and deceased are combined so that their tags come from one call. The same combined
    // list feeds the extras query and member_ids, with living members before the deceased.
    std::vector<db::Row> everyone = members;
    everyone.insert(everyone.end(), deceased.begin(), deceased.end());
    auto tags = resident_special_tags(*conn, page_ids(everyone, "id"));
    Json member_items = Json::array(), deceased_items = Json::array(), member_ids = Json::array();
    std::vector<int64_t> ids;
    for (const auto& r : members) member_items.push_back(resident_row_json(r, plain, tags));
    for (const auto& r : deceased) deceased_items.push_back(resident_row_json(r, plain, tags));
    for (const auto& r : everyone) {
      ids.push_back(r.integer("id"));
      member_ids.push_back(r.integer("id"));
    }
    // Returns the register row for this household with the lowest id, masked according to plain.
    // It returns null when the household has none. The table name comes only from the two literals
    // below.
    auto allowance = [&](const char* table) -> Json {
      auto first = conn->query_one(
          std::string("SELECT * FROM ") + table + " WHERE household_id = %s ORDER BY id LIMIT 1",
          {id});
      return first ? masked_row_json(*first, plain) : Json(nullptr);
    };
    Json extras = lite ? Json{{"visits", Json::array()},
                              {"attachments", Json::array()},
                              {"changes", Json::array()}}
                       : dossier_extras(*conn, id, ids);
    // The count covers living members only, so deceased members are excluded.
    household["member_count"] = static_cast<int64_t>(members.size());
    return Json{{"household", household},
                {"house", house},
                {"members", member_items},
                {"deceased_members", deceased_items},
                {"dibao", allowance("dibao_households")},
                {"tekun", allowance("tekun_households")},
                {"visits", extras["visits"]},
                {"attachments", extras["attachments"]},
                {"changes", extras["changes"]},
                {"lite", lite},
                {"member_ids", member_ids}};
  });

  // This route never reads land_area, so it skips prepare. It answers 404 for a missing or
  // soft-deleted household. dossier_member_ids selects the same two groups as the dossier's
  // members and deceased lists.
  app.get("/api/households/{hid}/dossier-extras", [&f](const Request& req) -> Response {
    f.current_user(req);
    int64_t id = path_int(req, "hid");
    auto conn = f.db();
    if (!conn->query_one("SELECT id FROM households WHERE id = %s AND deleted_at IS NULL", {id})) {
      fail(404, "户籍户不存在");
    }
    return dossier_extras(*conn, id, dossier_member_ids(*conn, id));
  });

  app.post("/api/households", [&f, prepare](const Request& req) -> Response {
    User user = f.require_write(req);
    auto body = parse_body(req, kHouseholdBody);
    int64_t id = 0;
    {
      auto conn = f.db();
      prepare(*conn);
      refuse_duplicate_number(*conn, body.text("household_no"), std::nullopt);
      // Negatives are rejected here because the body model only caps the upper bound.
      if (body.number("land_area") < 0) fail(400, "户主耕地面积不能为负");
      // House and group ids are each checked against their references and may be absent.
      require_reference(*conn, Reference::kHouse, body.opt_integer("house_id"));
      require_reference(*conn, Reference::kGroup, body.opt_integer("group_id"));
      // When the driver reports no lastrowid, the id becomes 0.
      id = conn->execute(
                   "INSERT INTO households (house_id, household_no, head_name, remark, group_id, "
                   "land_area) VALUES (%s, %s, %s, %s, %s, %s)",
                   {optional_int(body, "house_id"), body.text("household_no"),
                    body.text("head_name"), body.text("remark"), optional_int(body, "group_id"),
                    body.number("land_area")})
               .lastrowid.value_or(0);
      // The change hook is optional and is skipped when empty. The summary is the head's name, or
      // the household number when the name is blank.
      if (auto& write_change = f.change_writers().write_change) {
        std::string head = body.text("head_name");
        write_change(*conn, user.id, "household", id, "create", "", "", "",
                     head.empty() ? body.text("household_no") : head);
      }
    }
    f.write_log(user.id, "create", "household", id, body.text("head_name"));
    return Json{{"id", id}};
  });

  app.put("/api/households/{hid}", [&f, prepare](const Request& req) -> Response {
    User user = f.require_write(req);
    int64_t id = path_int(req, "hid");
    auto body = parse_body(req, kHouseholdBody);
    {
      auto conn = f.db();
      prepare(*conn);
      // The duplicate check excludes this household's own id, so keeping the same number passes.
      refuse_duplicate_number(*conn, body.text("household_no"), id);
      // The stored row serves three purposes: the 404 check, the reference checks (which receive
      // the stored house_id and group_id next to the new values), and the diff logged afterwards.
      auto old = conn->query_one("SELECT * FROM households WHERE id=%s", {id});
      if (!old) fail(404, "户籍户不存在");
      if (body.number("land_area") < 0) fail(400, "户主耕地面积不能为负");
      require_changed_reference(*conn, Reference::kHouse, body.opt_integer("house_id"),
                                (*old)["house_id"]);
      require_changed_reference(*conn, Reference::kGroup, body.opt_integer("group_id"),
                                (*old)["group_id"]);
      conn->execute(
          "UPDATE households SET house_id=%s, household_no=%s, head_name=%s, remark=%s, "
          "group_id=%s, land_area=%s WHERE id=%s",
          {optional_int(body, "house_id"), body.text("household_no"), body.text("head_name"),
           body.text("remark"), optional_int(body, "group_id"), body.number("land_area"), id});
      // The stored row, turned into JSON, is compared field by field with the request body over
      // kDiffedFields. The comparison is skipped when no diff hook is set.
      if (auto& diff_and_log = f.change_writers().diff_and_log) {
        diff_and_log(*conn, user.id, "household", id, row_to_json(*old), body.json(), kDiffedFields,
                     "update");
      }
    }
    f.write_log(user.id, "update", "household", id);
    return Json{{"ok", true}};
  });

  app.put("/api/households/{hid}/land-area", [&f, prepare](const Request& req) -> Response {
    User user = f.require_write(req);
    int64_t id = path_int(req, "hid");
    // The accepted range matches the body model's land_area, and blank means 0.
    auto body = parse_body(req, {number("land_area").def(0.0).blank_as_default().le(9999999999.0)});
    double area = body.number("land_area");
    // A negative area is rejected before any connection is opened.
    if (area < 0) fail(400, "户主耕地面积不能为负");
    {
      auto conn = f.db();
      prepare(*conn);
      // Only land_area is selected, which is why values()[0] below is the stored area.
      // Soft-deleted households answer 404.
      auto old = conn->query_one(
          "SELECT land_area FROM households WHERE id=%s AND deleted_at IS NULL", {id});
      if (!old) fail(404, "户籍户不存在");
      conn->execute("UPDATE households SET land_area=%s WHERE id=%s", {area, id});
      if (auto& write_change = f.change_writers().write_change) {
        // The change entry records the old and new area as text, for example "3.5" to "4".
        write_change(*conn, user.id, "household", id, "update", "land_area",
                     float_text(db::to_double(old->values()[0]).value_or(0.0)), float_text(area),
                     "户主耕地面积");
      }
    }
    f.write_log(user.id, "update", "household_land", id, float_text(area));
    // The stored area is echoed back in the response.
    return Json{{"ok", true}, {"land_area", area}};
  });

  app.del("/api/households/{hid}", [&f](const Request& req) -> Response {
    User user = f.require_write(req);
    int64_t id = path_int(req, "hid");
    {
      auto conn = f.db();
      if (!conn->query_one("SELECT id FROM households WHERE id=%s AND deleted_at IS NULL", {id})) {
        fail(404, "户籍户不存在或已在回收站");
      }
      // One timestamp is shared by the household and its residents, so both carry the same
      // deletion time. Residents that were already soft-deleted keep their own earlier timestamp.
      std::string now = now_local_text();
      conn->execute("UPDATE households SET deleted_at=%s WHERE id=%s", {now, id});
      conn->execute(
          "UPDATE residents SET deleted_at=%s WHERE household_id=%s AND deleted_at IS NULL",
          {now, id});
    }
    f.write_log(user.id, "soft_delete", "household", id);
    return Json{{"ok", true}, {"soft", true}};
  });

  // Mirrors refuse_duplicate_number's matching but lists every live household with the number
  // instead of failing. A blank number answers "no match" without querying. exclude_id is
  // optional.
  app.get("/api/check/household_no", [&f](const Request& req) -> Response {
    f.current_user(req);
    auto query = parse_query(req, {text("household_no").def(""), integer("exclude_id")});
    std::string number = trim(query.text("household_no"));
    if (number.empty()) return Json{{"exists", false}, {"items", Json::array()}};
    std::string sql =
        "SELECT id, household_no, head_name, house_id FROM households "
        "WHERE deleted_at IS NULL AND household_no=%s";
    db::Params args{number};
    if (auto exclude = query.opt_integer("exclude_id")) {
      sql += " AND id<>%s";
      args.push_back(*exclude);
    }
    auto conn = f.db();
    auto rows = conn->query(sql + " ORDER BY id", args);
    return Json{{"exists", !rows.empty()}, {"items", rows_to_json(rows)}};
  });
}

}  // namespace orvel
