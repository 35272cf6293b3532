// Households (户籍户): the register's middle level, with the household dossier.

#include "base/clock.h"
#include "base/text.h"
#include "db/household_counts.h"
#include "db/resident_order.h"
#include "db/sql_text.h"
#include "features/changes/change_entries.h"
#include "features/modules.h"
#include "features/register/duplicates.h"
#include "features/register/list_sources.h"
#include "features/register/references.h"
#include "features/register/register_search.h"
#include "features/register/register_tags.h"
#include "features/register/resident_rows.h"
#include "features/register/special_kinds.h"
#include "http/json_values.h"
#include "http/paged_list.h"
#include "http/request_context.h"

namespace orvel {

namespace {

// Body of create and update. Text lengths are capped at 64, 64 and 500, and land_area defaults to
// 0 when absent or blank, with 9999999999 as its maximum; the handlers refuse negatives
// themselves.
const Model kHouseholdBody = {
    id_ref("house_id"),           column_text("household_no", 64),
    column_text("head_name", 64), column_text("remark", 500),
    id_ref("group_id"),           number("land_area").def(0.0).blank_as_default().le(9999999999.0),
};

// Body of the land-area route, with the same default, blank handling and upper bound as the full
// body.
const Model kLandAreaBody = {number("land_area").def(0.0).blank_as_default().le(9999999999.0)};

// The columns record_diff compares on update; they are the six the UPDATE writes.
const std::vector<std::string> kDiffedFields = {"house_id", "head_name", "household_no",
                                                "remark",   "group_id",  "land_area"};

Model household_list_query() {
  return paged({text("q").def(""), text("building").def(""), text("special").def(""),
                text("flag").def(""), text("group_id").def("")},
               20, 2000);
}

Response list_households(RequestContext& ctx);
Response household_dossier(RequestContext& ctx);
Response dossier_extras_route(RequestContext& ctx);
Response create_household(RequestContext& ctx);
Response update_household(RequestContext& ctx);
Response set_land_area(RequestContext& ctx);
Response delete_household(RequestContext& ctx);
Response check_household_no(RequestContext& ctx);

}  // namespace

// Built once on first use. Reads need a login, changes need write access, and the number check
// lives under /api/check rather than /api/households.
const RouteModule& household_routes() {
  static const RouteModule module{
      "households",
      {
          {"GET", "/api/households", Access::kLoggedIn, list_households},
          {"GET", "/api/households/{hid}/dossier", Access::kLoggedIn, household_dossier},
          {"GET", "/api/households/{hid}/dossier-extras", Access::kLoggedIn, dossier_extras_route},
          {"POST", "/api/households", Access::kWrite, create_household},
          {"PUT", "/api/households/{hid}", Access::kWrite, update_household},
          {"PUT", "/api/households/{hid}/land-area", Access::kWrite, set_land_area},
          {"DELETE", "/api/households/{hid}", Access::kWrite, delete_household},
          {"GET", "/api/check/household_no", Access::kLoggedIn, check_household_no},
      }};
  return module;
}

namespace {

// An absent optional id becomes SQL NULL rather than 0, so clearing a house or group stores no
// reference.
db::Value optional_int(const Input& body, const std::string& name) {
  auto v = body.opt_integer(name);
  return v ? db::Value(*v) : db::Value();
}

// "户号已存在：#{id} {head_name}" when another live household has the trimmed number.
void refuse_duplicate_number(db::Connection& conn, const std::string& number,
                             std::optional<int64_t> exclude) {
  // Only the first duplicate is named, and live_duplicates orders by id, so it is the lowest id:
  // for example "户号已存在：#12 张三".
  auto dups = live_duplicates(conn, kHouseholdNumber, "id, head_name", number, exclude);
  if (!dups.empty()) {
    fail(400,
         "户号已存在：#" + std::to_string(dups[0].integer("id")) + " " + dups[0].text("head_name"));
  }
}

// special_tags is an empty string when the household has no register tags, and a NULL land area
// reads as 0.0. member_count is copied only when the row carries it: list rows do, the dossier row
// does not, and the dossier sets it afterwards.
Json household_row_json(const db::Row& row, const std::map<int64_t, std::string>& tags) {
  Json j = row_to_json(row);
  int64_t id = row.integer("id");
  auto tag = tags.find(id);
  j["special_tags"] = tag == tags.end() ? "" : tag->second;
  j["flag_tags"] = household_flag_tags(row.integer("is_vacant"), row.integer("is_separated"));
  j["land_area"] = db::to_double(row["land_area"]).value_or(0.0);
  if (row.has("member_count")) j["member_count"] = row.integer("member_count");
  return j;
}

// The ids whose attachments and change history belong to the dossier: living members and those
// who died as members of the household.
std::vector<int64_t> dossier_member_ids(db::Connection& conn, int64_t household_id) {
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

// Visits, attachments and change history of the household and the given members, the history's
// numbers masked unless plain. Selecting by the id list rather than a sub-query keeps the
// history query on its index.
Json dossier_extras(db::Connection& conn, int64_t household_id,
                    const std::vector<int64_t>& member_ids, bool plain) {
  // Visits are capped at the 50 newest by visit date, ties broken by id.
  Json out;
  out["visits"] = rows_to_json(conn.query(
      "SELECT v.*, r.name AS resident_name, u.display_name AS operator_name FROM visit_records v "
      "LEFT JOIN residents r ON r.id = v.resident_id LEFT JOIN users u ON u.id = v.user_id "
      "WHERE v.household_id = %s ORDER BY v.visit_date DESC, v.id DESC LIMIT 50",
      {household_id}));
  std::string members_clause;
  db::Params args{household_id};
  // With no members the IN clause is left out entirely, since IN () is not valid SQL; the
  // household id stays the first parameter, matching the first %s in `entity`.
  if (!member_ids.empty()) {
    members_clause = " OR (x.entity_type = 'resident' AND x.entity_id IN (" +
                     placeholders(member_ids.size()) + "))";
    args.insert(args.end(), member_ids.begin(), member_ids.end());
  }
  // One condition and one parameter list serve both the attachment and the history queries.
  std::string entity = "((x.entity_type = 'household' AND x.entity_id = %s)" + members_clause + ")";
  out["attachments"] =
      rows_to_json(conn.query("SELECT x.*, u.display_name AS operator_name FROM attachments x "
                              "LEFT JOIN users u ON u.id = x.user_id WHERE " +
                                  entity + " ORDER BY x.id DESC",
                              args));
  Json changes = Json::array();
  for (const auto& row : conn.query("SELECT x.*, u.display_name, u.username FROM change_logs x "
                                    "LEFT JOIN users u ON u.id = x.user_id WHERE " +
                                        entity + " ORDER BY x.id DESC LIMIT 80",
                                    args)) {
    changes.push_back(change_entry_json(row, plain));
  }
  out["changes"] = std::move(changes);
  return out;
}

}  // namespace

// Builds the household list's filters, count strategy, order and row builders for list_page. The
// static model, FROM text and column list are built once and shared by every request.
ListSource household_source(RequestContext& ctx) {
  static const Model model = household_list_query();
  // The households with their house and group: what the list filters and its rows show.
  static const std::string from =
      " FROM households h LEFT JOIN houses ho ON ho.id=h.house_id LEFT JOIN village_groups g ON "
      "g.id=h.group_id";
  ListSource source{PagedList(from), ctx.query(model), 2000, {}};
  PagedList& list = source.list;
  const Input& query = source.query;
  list.where("h.deleted_at IS NULL");
  // Snapshot of the conditions taken after the recycle-bin condition only, so the comparison below
  // tells whether any filter was added.
  const std::string unfiltered = list.where_sql();
  // Whether a condition reads the house or the group: counting needs their joins then.
  bool joined = false;
  if (auto q = trim(query.text("q")); !q.empty()) {
    // When households_found recognises q, its own id query restricts the list through h.id.
    // Otherwise q is searched as text over six household, house and group columns.
    if (auto found = households_found(q)) {
      list.found_by(found->sql, found->args, "h.id");
    } else {
      list.search({"h.household_no", "h.head_name", "ho.address", "ho.room_no", "h.actual_address",
                   "g.name"},
                  q, true, {"h.head_name"});
      // The text search reads house and group columns, so the count must keep their joins.
      joined = true;
    }
  }
  if (auto building = trim(query.text("building")); !building.empty()) {
    list.search({"ho.building"}, building, true);
    joined = true;
  }
  // No condition reads the house or the group, so the count runs on households alone, without the
  // joins.
  if (!joined) list.count_from(" FROM households h");
  std::string special = query.text("special");
  // The special value is compared with each household register's key; an unknown or empty value
  // adds no condition.
  for (const auto& kind : household_register_kinds(SpecialOwner::kHousehold)) {
    if (special == kind->key) {
      // Driven from the register's own rows, not a probe per household.
      list.where("h.id IN (SELECT s.household_id FROM " + kind->table + " s)");
    }
  }
  std::string flag = query.text("flag");
  // Any other flag value adds no condition. "normal" treats NULL flags as 0.
  if (flag == "vacant") {
    list.where("h.is_vacant=1");
  } else if (flag == "separated") {
    list.where("h.is_separated=1");
  } else if (flag == "normal") {
    list.where("COALESCE(h.is_vacant, 0)=0 AND COALESCE(h.is_separated, 0)=0");
  }
  std::string group = query.text("group_id");
  // A digits-only group id filters by that group and "none" selects households without a group;
  // anything else, including an empty value, leaves the list unfiltered by group.
  if (is_all_digits(group)) {
    list.where("h.group_id=%s", {db::to_int(db::Value(group)).value_or(0)});
  } else if (group == "none") {
    list.where("h.group_id IS NULL");
  }
  // Unfiltered, the households outside the recycle bin are counted by the connections, and are
  // the entries of the order's index when that count cannot be trusted.
  if (list.where_sql() == unfiltered && !list.has_found()) {
    list.counted_by(db::counted_households);
    list.count_in_index("households", "h", "idx_list_order");
  }
  // The same order whose index idx_list_order is counted above.
  list.order_by(db::kHouseholdListOrder);
  // A page's rows with what the list shows of them: their house, group, living members and
  // registers.
  static const std::string columns =
      std::string("h.*, ho.address AS house_address, ho.building, ho.unit, ho.room_no, g.name AS "
                  "group_name, g.code AS group_code, (SELECT COUNT(*) FROM residents r WHERE "
                  "r.household_id=h.id AND r.deleted_at IS NULL AND ") +
      kAliveResident + ") AS member_count";
  // The page's register tags are fetched in one query for all its ids, not one query per row.
  // member_count in the column list counts each household's living members still outside the
  // recycle bin.
  auto items_of = [](db::Connection& conn, const std::vector<db::Row>& rows) {
    auto tags = household_special_tags(conn, page_ids(rows, "id"));
    Json items = Json::array();
    for (const auto& row : rows) items.push_back(household_row_json(row, tags));
    return items;
  };
  // `list` is captured by value, so the returned source keeps its conditions after this function
  // returns.
  source.items = [list, items_of](db::Connection& conn, const Input& page) {
    return items_of(conn, list.rows(conn, columns, page));
  };
  // Rows for given ids, without the list's filters or the recycle-bin condition. An empty id list
  // returns an empty array with no query, and in_order_of restores the order of `ids`, which IN
  // does not keep.
  source.items_of_ids = [items_of](db::Connection& conn, const std::vector<int64_t>& ids) {
    if (ids.empty()) return Json::array();
    auto rows = conn.query("SELECT " + columns + from + " WHERE h.id IN (" +
                               placeholders(ids.size()) + ")",
                           db::Params(ids.begin(), ids.end()));
    return items_of(conn, in_order_of(std::move(rows), ids));
  };
  source.id_column = "h.id";
  return source;
}

namespace {

Response list_households(RequestContext& ctx) {
  auto source = household_source(ctx);
  return list_page(ctx.db(), source);
}

// online defaults to true and lite to false. plain decides whether identity numbers and register
// rows are shown unmasked.
Response household_dossier(RequestContext& ctx) {
  int64_t id = ctx.path_id("hid");
  auto query = ctx.query({boolean("online").def(true), boolean("lite").def(false)});
  bool plain = Facilities::can_see_plain(ctx.user(), query.boolean("online"));
  bool lite = query.boolean("lite");
  auto& conn = ctx.db();
  auto row = conn.query_one(
      "SELECT h.*, ho.address AS house_address, ho.building, ho.unit, ho.room_no, "
      "ho.remark AS house_remark, g.name AS group_name, g.code AS group_code "
      "FROM households h LEFT JOIN houses ho ON ho.id = h.house_id "
      "LEFT JOIN village_groups g ON g.id = h.group_id WHERE h.id = %s AND h.deleted_at IS NULL",
      {id});
  // A missing household, or one in the recycle bin, is refused with 404.
  if (!row) fail(404, "户籍户不存在");
  Json household = household_row_json(*row, household_special_tags(conn, {id}));

  // house stays null when the household has no house or the house row is not found.
  Json house = nullptr;
  if (auto house_id = db::to_int((*row)["house_id"])) {
    if (auto house_row = conn.query_one("SELECT * FROM houses WHERE id = %s", {*house_id})) {
      house = row_to_json(*house_row);
    }
  }
  // Living members, head first and then by id.
  auto members = conn.query(std::string("SELECT r.* FROM residents r WHERE r.household_id = %s "
                                        "AND r.deleted_at IS NULL AND ") +
                                kAliveResident + " ORDER BY " + kHeadFirst + ", r.id",
                            {id});
  // Deceased members are found by last_household_id, newest death first.
  auto deceased = conn.query(
      "SELECT r.* FROM residents r WHERE r.last_household_id = %s AND r.deleted_at IS NULL "
      "AND r.life_status = '去世' ORDER BY r.death_date DESC, r.id DESC",
      {id});
  // Tags for the living and the deceased are fetched in one query.
  std::vector<db::Row> everyone = members;
  everyone.insert(everyone.end(), deceased.begin(), deceased.end());
  auto tags = resident_special_tags(conn, page_ids(everyone, "id"));
  Json member_items = Json::array(), deceased_items = Json::array(), member_ids = Json::array();
  std::vector<int64_t> ids;
  for (const auto& r : members) member_items.push_back(resident_row_json(r, plain, tags));
  for (const auto& r : deceased) deceased_items.push_back(resident_row_json(r, plain, tags));
  // ids and member_ids list the living first, then the deceased; these are the same residents
  // dossier_member_ids selects.
  for (const auto& r : everyone) {
    ids.push_back(r.integer("id"));
    member_ids.push_back(r.integer("id"));
  }
  // lite returns empty arrays so the response keeps its shape; the dossier-extras route returns
  // the same three lists.
  Json extras = lite ? Json{{"visits", Json::array()},
                            {"attachments", Json::array()},
                            {"changes", Json::array()}}
                     : dossier_extras(conn, id, ids, plain);
  // The living member count, which the dossier row does not carry.
  household["member_count"] = static_cast<int64_t>(members.size());
  Json out{{"household", household},
           {"house", house},
           {"members", member_items},
           {"deceased_members", deceased_items}};
  // The allowance registers, each the household's first row or null.
  for (const auto& kind : household_register_kinds(SpecialOwner::kHousehold)) {
    // Each allowance register contributes the household's lowest-id row, masked unless plain.
    auto first = conn.query_one(
        "SELECT * FROM " + kind->table + " WHERE household_id = %s ORDER BY id LIMIT 1", {id});
    out[kind->record_key] = first ? masked_row_json(*first, plain) : Json(nullptr);
  }
  out["visits"] = extras["visits"];
  out["attachments"] = extras["attachments"];
  out["changes"] = extras["changes"];
  out["lite"] = lite;
  out["member_ids"] = member_ids;
  return out;
}

Response dossier_extras_route(RequestContext& ctx) {
  int64_t id = ctx.path_id("hid");
  auto query = ctx.query({boolean("online").def(true)});
  bool plain = Facilities::can_see_plain(ctx.user(), query.boolean("online"));
  auto& conn = ctx.db();
  if (!conn.query_one("SELECT id FROM households WHERE id = %s AND deleted_at IS NULL", {id})) {
    fail(404, "户籍户不存在");
  }
  // Confirms the household is live first, then takes its member ids fresh rather than from the
  // dossier.
  return dossier_extras(conn, id, dossier_member_ids(conn, id), plain);
}

Response create_household(RequestContext& ctx) {
  auto body = ctx.body(kHouseholdBody);
  auto& conn = ctx.db();
  // The duplicate check runs before any other validation and excludes no id, since the household
  // does not exist yet.
  refuse_duplicate_number(conn, body.text("household_no"), std::nullopt);
  // Negative areas are refused; the model bounds only the maximum.
  if (body.number("land_area") < 0) fail(400, "户主耕地面积不能为负");
  require_reference(conn, Reference::kHouse, body.opt_integer("house_id"));
  require_reference(conn, Reference::kGroup, body.opt_integer("group_id"));
  // The id is 0 when the connection reports no last row id.
  int64_t id =
      conn.execute(
              "INSERT INTO households (house_id, household_no, head_name, remark, "
              "group_id, land_area) VALUES (%s, %s, %s, %s, %s, %s)",
              {optional_int(body, "house_id"), body.text("household_no"), body.text("head_name"),
               body.text("remark"), optional_int(body, "group_id"), body.number("land_area")})
          .lastrowid.value_or(0);
  // The change entry is summarised by the head's name, or by the household number when the name is
  // empty.
  std::string head = body.text("head_name");
  ctx.record_change(
      {"household", id, "create", "", "", "", head.empty() ? body.text("household_no") : head});
  ctx.log("create", "household", id, head);
  return Json{{"id", id}};
}

Response update_household(RequestContext& ctx) {
  int64_t id = ctx.path_id("hid");
  auto body = ctx.body(kHouseholdBody);
  auto& conn = ctx.db();
  // Excludes the household itself so that saving its own number passes; this check runs before the
  // existence check.
  refuse_duplicate_number(conn, body.text("household_no"), id);
  auto old = conn.query_one("SELECT * FROM households WHERE id=%s", {id});
  if (!old) fail(404, "户籍户不存在");
  if (body.number("land_area") < 0) fail(400, "户主耕地面积不能为负");
  // The old house and group ids are passed alongside the new ones.
  require_changed_reference(conn, Reference::kHouse, body.opt_integer("house_id"),
                            (*old)["house_id"]);
  require_changed_reference(conn, Reference::kGroup, body.opt_integer("group_id"),
                            (*old)["group_id"]);
  conn.execute(
      "UPDATE households SET house_id=%s, household_no=%s, head_name=%s, remark=%s, "
      "group_id=%s, land_area=%s WHERE id=%s",
      {optional_int(body, "house_id"), body.text("household_no"), body.text("head_name"),
       body.text("remark"), optional_int(body, "group_id"), body.number("land_area"), id});
  // The old row is diffed against the request body over kDiffedFields and recorded as one
  // "update".
  ctx.record_diff("household", id, row_to_json(*old), body.json(), kDiffedFields, "update");
  ctx.log("update", "household", id);
  return Json{{"ok", true}};
}

Response set_land_area(RequestContext& ctx) {
  int64_t id = ctx.path_id("hid");
  auto body = ctx.body(kLandAreaBody);
  double area = body.number("land_area");
  if (area < 0) fail(400, "户主耕地面积不能为负");
  auto& conn = ctx.db();
  // Only a live household can be changed; land_area is the only column read.
  auto old =
      conn.query_one("SELECT land_area FROM households WHERE id=%s AND deleted_at IS NULL", {id});
  if (!old) fail(404, "户籍户不存在");
  conn.execute("UPDATE households SET land_area=%s WHERE id=%s", {area, id});
  // The old value is the single selected column; NULL is recorded as 0.
  ctx.record_change({"household", id, "update", "land_area",
                     float_text(db::to_double(old->values()[0]).value_or(0.0)), float_text(area),
                     "户主耕地面积"});
  ctx.log("update", "household_land", id, float_text(area));
  return Json{{"ok", true}, {"land_area", area}};
}

Response delete_household(RequestContext& ctx) {
  int64_t id = ctx.path_id("hid");
  auto& conn = ctx.db();
  if (!conn.query_one("SELECT id FROM households WHERE id=%s AND deleted_at IS NULL", {id})) {
    fail(404, "户籍户不存在或已在回收站");
  }
  // One timestamp marks both the household and its members.
  std::string now = now_local_text();
  conn.execute("UPDATE households SET deleted_at=%s WHERE id=%s", {now, id});
  // Residents already in the recycle bin keep their own earlier deleted_at.
  conn.execute("UPDATE residents SET deleted_at=%s WHERE household_id=%s AND deleted_at IS NULL",
               {now, id});
  ctx.log("soft_delete", "household", id);
  return Json{{"ok", true}, {"soft", true}};
}

Response check_household_no(RequestContext& ctx) {
  auto query = ctx.query({text("household_no").def(""), integer("exclude_id")});
  // A blank number gives exists false with no items; exclude_id is optional.
  auto rows = live_duplicates(ctx.db(), kHouseholdNumber, "id, household_no, head_name, house_id",
                              query.text("household_no"), query.opt_integer("exclude_id"));
  return Json{{"exists", !rows.empty()}, {"items", rows_to_json(rows)}};
}

}  // namespace

}  // namespace orvel
