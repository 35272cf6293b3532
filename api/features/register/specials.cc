// The special registers' routes, the same four for every kind of the register table:
// GET /api/K (paged list with search and masking), POST /api/K, PUT /api/K/{rid},
// DELETE /api/K/{rid}.

#include <algorithm>
#include <limits>
#include <map>

#include "base/masking.h"
#include "base/text.h"
#include "db/sql_text.h"
#include "features/modules.h"
#include "features/register/list_sources.h"
#include "features/register/special_kinds.h"
#include "features/register/special_registers.h"
#include "http/json_values.h"
#include "http/paged_list.h"
#include "http/request_context.h"

namespace orvel {

namespace {

// The refusals of a create, by what the register is tied to.
struct OwnerTexts {
  const char* missing;
  const char* unknown;
  const char* already;  // followed by the label
};
// owner_texts picks the set by owner; create_row appends the kind's label and a fixed suffix to
// already.
constexpr OwnerTexts kResidentTexts{"请先选择户籍居民", "所选居民不存在", "该居民已是"};
constexpr OwnerTexts kHouseholdTexts{"请先选择户籍户", "所选户籍户不存在", "该户籍户已是"};

// The list's query of each register, made once: the list route of every register uses it.
const Model& list_query(const SpecialKind& kind) {
  // Built on first call for the household register's kinds only, so a kind added later has no
  // entry and .at throws std::out_of_range. Each query declares q and online, the paging, and the
  // kind's list-filter parameter when it has one.
  static const std::map<std::string, Model> models = [] {
    std::map<std::string, Model> made;
    for (const auto& each : household_register_kinds()) {
      Model model = paged({text("q").def(""), boolean("online").def(true)}, 20, 500);
      if (each->list_filter) model.push_back(text(each->list_filter->param).def(""));
      made.emplace(each->table, std::move(model));
    }
    return made;
  }();
  return models.at(kind.table);
}

using KindPtr = std::shared_ptr<const SpecialKind>;
Response list_rows(RequestContext& ctx, const SpecialKind& kind);
Response create_row(RequestContext& ctx, const SpecialKind& kind);
Response update_row_route(RequestContext& ctx, const SpecialKind& kind);
Response delete_row(RequestContext& ctx, const SpecialKind& kind);

}  // namespace

RouteModule special_register_routes() {
  RouteModule module{"specials", {}};
  // Four routes per household register kind. Each lambda holds the shared_ptr, so the kind stays
  // alive as long as the route does. Listing needs only a login; the three writes need write
  // access.
  for (const KindPtr& kind : household_register_kinds()) {
    const std::string base = "/api/" + kind->table;
    module.routes.push_back({"GET", base, Access::kLoggedIn,
                             [kind](RequestContext& ctx) { return list_rows(ctx, *kind); }});
    module.routes.push_back({"POST", base, Access::kWrite,
                             [kind](RequestContext& ctx) { return create_row(ctx, *kind); }});
    module.routes.push_back({"PUT", base + "/{rid}", Access::kWrite,
                             [kind](RequestContext& ctx) { return update_row_route(ctx, *kind); }});
    module.routes.push_back({"DELETE", base + "/{rid}", Access::kWrite,
                             [kind](RequestContext& ctx) { return delete_row(ctx, *kind); }});
  }
  return module;
}

namespace {

const OwnerTexts& owner_texts(const SpecialKind& kind) {
  return kind.owner == SpecialOwner::kResident ? kResidentTexts : kHouseholdTexts;
}

Json masked(Json items, bool plain) {
  // Masks the identity numbers and phones of each row unless plain is true.
  for (auto& item : items) mask_row_numbers(item, plain);
  return items;
}

std::string detail_text(const Json& v) {
  // A value that is not a string, such as null or a number, logs as an empty detail.
  return v.is_string() ? v.get<std::string>() : "";
}

db::Params bound(const SpecialKind& kind, const Json& values) {
  db::Params params;
  // Params in kind.fields order, matching the column list of insert_row and the SET list of
  // update_row.
  for (const auto& field : kind.fields) params.push_back(json_to_value(values[field]));
  return params;
}

int64_t insert_row(db::Connection& conn, const SpecialKind& kind, const Json& values) {
  auto result = conn.execute("INSERT INTO " + kind.table + " (" + join(kind.fields, ", ") +
                                 ") VALUES (" + placeholders(kind.fields.size()) + ")",
                             bound(kind, values));
  // 0 when the driver reports no insert id; that value still goes to after_write and the log.
  return result.lastrowid.value_or(0);
}

void update_row(db::Connection& conn, const SpecialKind& kind, int64_t id, const Json& values) {
  std::vector<std::string> sets;
  // Every stored field is rewritten, which is why values must be the merged set from
  // register_values. The id is bound last, for WHERE.
  for (const auto& field : kind.fields) sets.push_back(field + "=%s");
  db::Params params = bound(kind, values);
  params.push_back(id);
  conn.execute("UPDATE " + kind.table + " SET " + join(sets, ", ") + " WHERE id=%s", params);
}

std::optional<db::Row> row_by_id(db::Connection& conn, const SpecialKind& kind, int64_t id) {
  return conn.query_one("SELECT * FROM " + kind.table + " WHERE id=%s", {id});
}

// Fills the copied fields from the owner record, whatever the body says; refuses a missing or
// unknown owner.
void take_owner_fields(db::Connection& conn, const SpecialKind& kind, int64_t owner_id,
                       Json& values) {
  // Resident kinds copy name, identity number, phone and gender from the resident, an empty gender
  // becoming 未知, so the register copy matches the resident whatever the body sent.
  if (kind.owner == SpecialOwner::kResident) {
    auto resident = conn.query_one("SELECT name, id_card, phone, gender FROM residents WHERE id=%s",
                                   {owner_id});
    if (!resident) fail(400, owner_texts(kind).unknown);
    values["name"] = resident->text("name");
    values["id_card"] = resident->text("id_card");
    values["phone"] = resident->text("phone");
    std::string gender = resident->text("gender");
    values["gender"] = gender.empty() ? "未知" : gender;
    return;
  }
  auto household = conn.query_one("SELECT head_name FROM households WHERE id=%s", {owner_id});
  if (!household) fail(400, owner_texts(kind).unknown);
  // Household kinds copy only head_name, and only when the household's is non-blank; otherwise the
  // body's head_name stays.
  if (std::string head = household->text("head_name"); !trim(head).empty()) {
    values["head_name"] = head;
  }
}

}  // namespace

ListSource register_source(RequestContext& ctx, const SpecialKind& kind) {
  ListSource source{PagedList(" FROM " + kind.table), ctx.query(list_query(kind)), 500, {}};
  PagedList& list = source.list;
  const Input& query = source.query;
  // Numbers are plain when the user may see them with the online flag, or when the kind has mask
  // false.
  bool plain = Facilities::can_see_plain(ctx.user(), query.boolean("online")) || !kind.mask;
  list.search(kind.search, query.text("q"), plain, kind.search_names);
  if (kind.list_filter) {
    std::string value = trim(query.text(kind.list_filter->param));
    const auto& allowed = kind.list_filter->values;
    // The filter applies only for an exact allowed value after trimming; e.g. veterans with
    // service_status=现役军人 lists only those rows, while any other value lists them all.
    if (std::find(allowed.begin(), allowed.end(), value) != allowed.end()) {
      list.where(kind.list_filter->param + "=%s", {value});
    }
  }
  list.order_by("id DESC");
  // The lambda copies list and plain, so it stays valid after this function returns.
  source.items = [list, plain](db::Connection& conn, const Input& page) {
    return masked(rows_to_json(list.rows(conn, "*", page)), plain);
  };
  return source;
}

namespace {

Response list_rows(RequestContext& ctx, const SpecialKind& kind) {
  auto source = register_source(ctx, kind);
  // Recomputed the same way as in register_source, so the page can report whether its numbers are
  // plain.
  bool plain = Facilities::can_see_plain(ctx.user(), source.query.boolean("online")) || !kind.mask;
  Json page = list_page(ctx.db(), source);
  page["online"] = plain;
  return page;
}

Response create_row(RequestContext& ctx, const SpecialKind& kind) {
  Input body = ctx.body(kind.body);
  Json values = register_values(kind, body, nullptr);
  const OwnerTexts& texts = owner_texts(kind);
  auto owner_id = json_id(values[owner_column(kind)]);
  // The owner id is checked before any query. take_owner_fields then overrides the copied fields,
  // and the duplicate check refuses a second row for the same owner.
  if (!owner_id) fail(400, texts.missing);
  auto& conn = ctx.db();
  take_owner_fields(conn, kind, *owner_id, values);
  auto existing = conn.query_one(
      "SELECT id FROM " + kind.table + " WHERE " + owner_column(kind) + "=%s LIMIT 1", {*owner_id});
  if (existing) fail(400, texts.already + kind.label + "，请勿重复添加");
  // prepare runs last before the insert, so it sees the final values, owner fields included.
  if (kind.prepare) kind.prepare(conn, values);
  int64_t id = insert_row(conn, kind, values);
  // after_write receives the new row's id; for disabled persons this syncs the subsidies.
  if (kind.after_write) kind.after_write(conn, id, values);
  ctx.log("create", kind.table, id, detail_text(values[kind.detail_field]));
  return Json{{"id", id}};
}

Response update_row_route(RequestContext& ctx, const SpecialKind& kind) {
  int64_t rid = ctx.path_id("rid");
  Input body = ctx.body(kind.body);
  auto& conn = ctx.db();
  // The stored row is read first so that fields the body leaves out keep their values.
  auto stored = row_by_id(conn, kind, rid);
  if (!stored) fail(404, kind.label + "不存在");
  Json values = register_values(kind, body, &*stored);
  if (kind.prepare) kind.prepare(conn, values);
  update_row(conn, kind, rid, values);
  if (kind.after_write) kind.after_write(conn, rid, values);
  ctx.log("update", kind.table, rid);
  return Json{{"ok", true}};
}

Response delete_row(RequestContext& ctx, const SpecialKind& kind) {
  int64_t rid = ctx.path_id("rid");
  auto& conn = ctx.db();
  auto stored = row_by_id(conn, kind, rid);
  if (!stored) fail(404, kind.label + "不存在");
  // Benefits are ended from the stored row before it is deleted, because its resident_id, id_card
  // and household_id are what find them.
  end_register_benefits(conn, kind, *stored);
  conn.execute("DELETE FROM " + kind.table + " WHERE id=%s", {rid});
  ctx.log("delete", kind.table, rid);
  return Json{{"ok", true}};
}

}  // namespace

}  // namespace orvel
