// Residents: the register's main list with its filters, the resident record, editing with the
// identity-number step, duplicate checks, change history and the special-register
// synchronisation, soft deletion and the identity-number check.

#include "base/clock.h"
#include "base/id_card.h"
#include "base/text.h"
#include "db/sql_text.h"
#include "features/modules.h"
#include "features/register/duplicates.h"
#include "features/register/references.h"
#include "features/register/register_tags.h"
#include "features/register/resident_query.h"
#include "features/register/resident_rows.h"
#include "features/register/special_kinds.h"
#include "features/register/special_registers.h"
#include "http/json_values.h"
#include "http/request_context.h"
#include "http/validation.h"

namespace orvel {

namespace {

// One body model serves both create and update. The special-register fields follow the resident's
// own fields, so a single body carries both.
Model resident_body_model() {
  Model m = {
      id_ref("household_id"),
      text("name").required().max_len(64),
      column_text("id_card", 32),
      column_text("phone", 32),
      text("gender").def("未知").one_of({"男", "女", "未知"}),
      date("birth_date").blank_as_default(),
      column_text("relation", 32),
      column_text("ethnicity", 32),
      column_text("education", 32),
      column_text("identity_info", 255),
      column_text("work_info", 255),
      column_text("remark", 500),
  };
  for (const auto& f : resident_special_fields()) m.push_back(f);
  return m;
}

const Model& resident_body() {
  static const Model model = resident_body_model();
  return model;
}

// The fields compared for the change history on update. birth_date and the special fields are not
// among them, so changing them leaves no diff entry.
const std::vector<std::string> kDiffedFields = {
    "household_id", "name",      "id_card",       "phone",     "gender", "relation",
    "ethnicity",    "education", "identity_info", "work_info", "remark"};

// Declared here so that the route table below can name the handlers before they are defined.
Response list_residents(RequestContext& ctx);
Response resident_detail(RequestContext& ctx);
Response create_resident(RequestContext& ctx);
Response update_resident(RequestContext& ctx);
Response delete_resident(RequestContext& ctx);
Response check_id_card(RequestContext& ctx);

}  // namespace

// Reads need only a login, while every write needs Access::kWrite. The table is built once, on
// first use.
const RouteModule& resident_routes() {
  static const RouteModule module{
      "residents",
      {
          {"GET", "/api/residents", Access::kLoggedIn, list_residents},
          {"GET", "/api/residents/{rid}", Access::kLoggedIn, resident_detail},
          {"POST", "/api/residents", Access::kWrite, create_resident},
          {"PUT", "/api/residents/{rid}", Access::kWrite, update_resident},
          {"DELETE", "/api/residents/{rid}", Access::kWrite, delete_resident},
          {"GET", "/api/check/id_card", Access::kLoggedIn, check_id_card},
      }};
  return module;
}

namespace {

// The resident body after the identity-number step.
Input read_resident_body(const RequestContext& ctx) {
  // The body is first checked against the model; the identity-number step then rewrites its Json.
  // Everything after this reads the rewritten values.
  auto body = ctx.body(resident_body());
  return body.with_values(apply_id_card_to_resident_body(body.json()));
}

// The values follow the column order of both the INSERT and the UPDATE statement, so a change here
// must be made in both. A missing household or an empty birth date is stored as NULL, and only the
// four free-text fields are trimmed.
db::Params resident_values(const Input& body) {
  auto household = body.opt_integer("household_id");
  auto birth = body.opt_text("birth_date");
  return {household ? db::Value(*household) : db::Value(),
          body.text("name"),
          body.text("id_card"),
          body.text("phone"),
          body.text("gender"),
          birth && !birth->empty() ? db::Value(*birth) : db::Value(),
          body.text("relation"),
          trim(body.text("ethnicity")),
          trim(body.text("education")),
          trim(body.text("identity_info")),
          trim(body.text("work_info")),
          body.text("remark")};
}

// exclude is the resident's own id on update, so the resident's current number does not count as a
// duplicate. The error names the first duplicate found.
void refuse_duplicate_id_card(db::Connection& conn, const std::string& id_card,
                              std::optional<int64_t> exclude) {
  auto dups = live_duplicates(conn, kIdentityNumber, "id, name", id_card, exclude);
  if (!dups.empty()) {
    fail(400,
         "身份证号已存在：#" + std::to_string(dups[0].integer("id")) + " " + dups[0].text("name"));
  }
}

Response list_residents(RequestContext& ctx) {
  auto query = ctx.query(resident_list_model());
  bool plain = Facilities::can_see_plain(ctx.user(), query.boolean("online"));
  // The same day goes to the filter and to the kept answer, so the age bounds and the answer's key
  // agree.
  Date today = today_local();
  auto list = resident_list(query, today, plain);
  return Response::bytes(*resident_list_body(ctx.db(), list, query, plain, today),
                         "application/json");
}

Response resident_detail(RequestContext& ctx) {
  int64_t id = ctx.path_id("rid");
  auto query = ctx.query({boolean("online").def(true)});
  bool plain = Facilities::can_see_plain(ctx.user(), query.boolean("online"));
  auto& conn = ctx.db();
  // Unlike the list, this has no deleted_at condition, so a resident in the recycle bin still
  // answers here.
  auto row =
      conn.query_one(resident_columns() + kResidentJoins + " WHERE r.id = %s", {id});
  if (!row) fail(404, "居民不存在");
  Json specials = Json::object();
  // Only a register's first row by id is shown, under the kind's record_key. A register with no
  // row is absent from specials.
  for (const auto& kind : household_register_kinds(SpecialOwner::kResident)) {
    if (auto first = conn.query_one(
            "SELECT * FROM " + kind->table + " WHERE resident_id = %s ORDER BY id LIMIT 1", {id})) {
      specials[kind->record_key] = masked_row_json(*first, plain);
    }
  }
  // The tags come from the same query the list uses, so the item shows what the list row shows.
  auto tags = resident_special_tags(conn, {id});
  return Json{{"item", resident_row_json(*row, plain, tags)}, {"specials", specials}};
}

Response create_resident(RequestContext& ctx) {
  auto body = read_resident_body(ctx);
  auto& conn = ctx.db();
  // Both checks run before the insert, so a refused body writes nothing.
  refuse_duplicate_id_card(conn, body.text("id_card"), std::nullopt);
  require_reference(conn, Reference::kHousehold, body.opt_integer("household_id"));
  int64_t id = conn.execute(
                       "INSERT INTO residents (household_id, name, id_card, phone, gender, "
                       "birth_date, relation, ethnicity, education, identity_info, work_info, "
                       "remark) VALUES (%s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s)",
                       resident_values(body))
                   .lastrowid.value_or(0);
  // The special registers are synced after the insert because they need the new id.
  sync_resident_specials(conn, id, body);
  std::string name = body.text("name");
  ctx.record_change({"resident", id, "create", "", "", "", name});
  if (auto household = body.opt_integer("household_id")) {
    ctx.record_change({"household", *household, "move_in", "member", "", name, "新增成员"});
  }
  ctx.log("create", "resident", id, name);
  return Json{{"id", id}};
}

Response update_resident(RequestContext& ctx) {
  int64_t id = ctx.path_id("rid");
  auto body = read_resident_body(ctx);
  auto& conn = ctx.db();
  // The duplicate check comes before the existence check, so a duplicate number on an unknown id
  // answers 400, not 404.
  refuse_duplicate_id_card(conn, body.text("id_card"), id);
  auto old = conn.query_one("SELECT * FROM residents WHERE id = %s", {id});
  if (!old) fail(404, "居民不存在");
  require_changed_reference(conn, Reference::kHousehold, body.opt_integer("household_id"),
                            (*old)["household_id"]);
  auto args = resident_values(body);
  args.push_back(id);
  conn.execute(
      "UPDATE residents SET household_id=%s, name=%s, id_card=%s, phone=%s, gender=%s, "
      "birth_date=%s, relation=%s, ethnicity=%s, education=%s, identity_info=%s, "
      "work_info=%s, remark=%s WHERE id=%s",
      args);
  sync_resident_specials(conn, id, body);

  // The trimmed fields are given as they were stored, so the diff does not report changes made of
  // whitespace alone.
  Json new_values = body.json();
  for (const char* trimmed : {"ethnicity", "education", "identity_info", "work_info"}) {
    new_values[trimmed] = trim(body.text(trimmed));
  }
  ctx.record_diff("resident", id, row_to_json(*old), new_values, kDiffedFields, "update");
  std::string name = body.text("name");
  std::string old_household = old->text("household_id");
  auto new_id = body.opt_integer("household_id");
  std::string new_household = new_id ? std::to_string(*new_id) : "";
  // Households are compared as text. Moving a resident from household 3 to household 7 records
  // "move_in" on both: on 3 with the name as the old value, on 7 with it as the new value. Moving
  // from no household to 7 records only the entry on 7.
  if (old_household != new_household) {
    std::string action = new_household.empty() ? "move_out" : "move_in";
    if (auto old_id = db::to_int((*old)["household_id"])) {
      ctx.record_change({"household", *old_id, action, "member", name, "", "成员变更"});
    }
    if (new_id) ctx.record_change({"household", *new_id, action, "member", "", name, "成员变更"});
  }
  std::string old_relation = old->text("relation"), new_relation = body.text("relation");
  // A change of relation is recorded on the resident, separately from the diff.
  if (old_relation != new_relation) {
    ctx.record_change({"resident", id, "relation_change", "relation", old_relation, new_relation,
                       "与户主关系变更"});
  }
  ctx.log("update", "resident", id);
  return Json{{"ok", true}};
}

Response delete_resident(RequestContext& ctx) {
  int64_t id = ctx.path_id("rid");
  auto& conn = ctx.db();
  // Only a resident still in use can be deleted, so a second delete answers 404.
  if (!conn.query_one("SELECT id FROM residents WHERE id = %s AND deleted_at IS NULL", {id})) {
    fail(404, "居民不存在或已在回收站");
  }
  // Soft deletion only stamps deleted_at with the local time. The row stays, and the list leaves
  // it out through its deleted_at IS NULL condition.
  conn.execute("UPDATE residents SET deleted_at = %s WHERE id = %s", {now_local_text(), id});
  ctx.log("soft_delete", "resident", id);
  return Json{{"ok", true}, {"soft", true}};
}

Response check_id_card(RequestContext& ctx) {
  auto query = ctx.query({text("id_card").def(""), integer("exclude_id")});
  auto rows = live_duplicates(ctx.db(), kIdentityNumber, "id, name, id_card, phone, household_id",
                              query.text("id_card"), query.opt_integer("exclude_id"));
  // Here plain follows the role alone: any role but "viewer" sees numbers in full, whatever the
  // online flag says.
  bool plain = ctx.user().role != "viewer";
  Json items = Json::array();
  for (const auto& row : rows) items.push_back(masked_row_json(row, plain));
  return Json{{"exists", !rows.empty()}, {"items", items}};
}

}  // namespace

}  // namespace orvel
