// Inspection visits (走访 / 巡查) on a household or a resident, with the date to follow up.

#include "base/text.h"
#include "features/modules.h"
#include "features/register/references.h"
#include "http/json_values.h"
#include "http/paged_list.h"
#include "http/request_context.h"

namespace orvel {

namespace {

// Shared by create and update. Both references are optional here, and create alone demands at
// least one. next_follow_date is read back with opt_text in visit_values, so a follow-up date that
// is absent is stored as NULL.
const Model kVisitBody = {
    id_ref("household_id"),
    id_ref("resident_id"),
    date("visit_date").required(),
    text("visit_type").def("巡查").max_len(64),
    column_text("reason", 500),
    column_text("result", 500),
    date("next_follow_date").blank_as_default(),
    column_text("staff_name", 64),
    column_text("remark", 500),
};

Model visit_list_query() {
  return paged({text("q").def(""), integer("household_id"), integer("resident_id")}, 50, 200);
}

Response list_visits(RequestContext& ctx);
Response create_visit(RequestContext& ctx);
Response update_visit(RequestContext& ctx);
Response delete_visit(RequestContext& ctx);

}  // namespace

// Built once on first call. Reading needs only a login; every change needs kWrite.
const RouteModule& visit_routes() {
  static const RouteModule module{"visits",
                                  {
                                      {"GET", "/api/visits", Access::kLoggedIn, list_visits},
                                      {"POST", "/api/visits", Access::kWrite, create_visit},
                                      {"PUT", "/api/visits/{vid}", Access::kWrite, update_visit},
                                      {"DELETE", "/api/visits/{vid}", Access::kWrite, delete_visit},
                                  }};
  return module;
}

namespace {

// An id filter of the list: 0 counts as absent.
std::optional<int64_t> id_filter(const Input& query, const std::string& name) {
  // A cleared select that sends household_id=0 yields nullopt, so no WHERE clause is added for it.
  auto id = query.opt_integer(name);
  return id && *id != 0 ? id : std::nullopt;
}

// An absent id is stored as NULL rather than 0.
db::Value id_value(std::optional<int64_t> id) {
  return id ? db::Value(*id) : db::Value();
}

// household, resident, visit_date, visit_type, reason, result, next_follow_date, staff_name,
// remark.
db::Params visit_values(const Input& body, std::optional<int64_t> household,
                        std::optional<int64_t> resident, const std::string& staff_name) {
  // The nine values follow the column order of both the INSERT and the UPDATE; create then appends
  // user_id and update appends the record id, so the order must not change.
  auto follow = body.opt_text("next_follow_date");
  return {id_value(household),
          id_value(resident),
          body.text("visit_date"),
          body.text("visit_type"),
          body.text("reason"),
          body.text("result"),
          follow ? db::Value(*follow) : db::Value(),
          staff_name,
          body.text("remark")};
}

// The joins only add names for display and search, and each one matches a row by id.
Response list_visits(RequestContext& ctx) {
  static const Model model = visit_list_query();
  auto query = ctx.query(model);
  PagedList list(
      " FROM visit_records v LEFT JOIN households h ON h.id = v.household_id"
      " LEFT JOIN residents r ON r.id = v.resident_id LEFT JOIN users u ON u.id = v.user_id");
  if (auto household = id_filter(query, "household_id")) {
    list.where("v.household_id = %s", {*household});
  }
  if (auto resident = id_filter(query, "resident_id"))
    list.where("v.resident_id = %s", {*resident});
  // Without search text the count needs no joins, because the filters above touch only v.*
  // columns; with q the search reaches h.head_name and r.name, so the joined FROM is kept.
  if (trim(query.text("q")).empty()) list.count_from(" FROM visit_records v");
  list.search({"v.reason", "v.result", "v.staff_name", "h.head_name", "r.name"}, query.text("q"),
              true, {"v.staff_name", "h.head_name", "r.name"});
  // id breaks ties between visits on the same date, so a row cannot appear on two pages.
  list.order_by("v.visit_date DESC, v.id DESC");
  return list.page(ctx.db(),
                   "v.*, h.head_name, h.household_no, r.name AS resident_name, "
                   "u.display_name AS operator_name",
                   query);
}

Response create_visit(RequestContext& ctx) {
  auto body = ctx.body(kVisitBody);
  auto household = json_id(body["household_id"]);
  auto resident = json_id(body["resident_id"]);
  // Either reference is enough; sending neither is a 400.
  if (!household && !resident) fail(400, "请选择户籍户或居民");
  auto& conn = ctx.db();
  // Each reference may be empty here, since only one of the two has to be given.
  require_reference(conn, Reference::kHousehold, household);
  require_reference(conn, Reference::kResident, resident);
  // With only a resident given, the household is taken from the resident's row. The row is
  // dereferenced unchecked because require_reference has just confirmed that the resident exists.
  // A household_id of 0 or NULL leaves the household empty.
  if (!household) {
    auto row = conn.query_one("SELECT household_id FROM residents WHERE id=%s", {*resident});
    if (auto id = db::to_int((*row)["household_id"]); id && *id != 0) household = id;
  }
  const User& user = ctx.user();
  std::string staff = body.text("staff_name");
  // Staff name falls back to the operator's display name, or to the username when that is empty.
  if (staff.empty()) staff = user.display_name.empty() ? user.username : user.display_name;
  auto args = visit_values(body, household, resident, staff);
  args.push_back(user.id);
  int64_t id = conn.execute(
                       "INSERT INTO visit_records (household_id, resident_id, visit_date, "
                       "visit_type, reason, result, next_follow_date, staff_name, remark, user_id) "
                       "VALUES (%s, %s, %s, %s, %s, %s, %s, %s, %s, %s)",
                       args)
                   .lastrowid.value_or(0);
  std::string reason = body.text("reason");
  // The log note is the reason, or the visit type when no reason was given.
  ctx.log("create", "visit", id, reason.empty() ? body.text("visit_type") : reason);
  return Json{{"id", id}};
}

// Unlike create, update neither requires a reference nor derives the household from the resident,
// and it stores staff_name exactly as sent, even when it is empty.
Response update_visit(RequestContext& ctx) {
  int64_t id = ctx.path_id("vid");
  auto body = ctx.body(kVisitBody);
  auto& conn = ctx.db();
  auto old =
      conn.query_one("SELECT household_id, resident_id FROM visit_records WHERE id=%s", {id});
  if (!old) fail(404, "走访记录不存在");
  auto household = json_id(body["household_id"]);
  auto resident = json_id(body["resident_id"]);
  // The stored value is passed with the new one, so the check can tell a changed reference from
  // the one the record already holds.
  require_changed_reference(conn, Reference::kHousehold, household, (*old)["household_id"]);
  require_changed_reference(conn, Reference::kResident, resident, (*old)["resident_id"]);
  auto args = visit_values(body, household, resident, body.text("staff_name"));
  args.push_back(id);
  conn.execute(
      "UPDATE visit_records SET household_id=%s, resident_id=%s, visit_date=%s, visit_type=%s, "
      "reason=%s, result=%s, next_follow_date=%s, staff_name=%s, remark=%s WHERE id=%s",
      args);
  ctx.log("update", "visit", id);
  return Json{{"ok", true}};
}

Response delete_visit(RequestContext& ctx) {
  int64_t id = ctx.path_id("vid");
  auto& conn = ctx.db();
  // Checked first so that an unknown id gives 404 instead of a silent success.
  if (!conn.query_one("SELECT id FROM visit_records WHERE id=%s", {id}))
    fail(404, "走访记录不存在");
  conn.execute("DELETE FROM visit_records WHERE id=%s", {id});
  ctx.log("delete", "visit", id);
  return Json{{"ok", true}};
}

}  // namespace

}  // namespace orvel
