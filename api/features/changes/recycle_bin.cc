// The recycle bin (回收站): residents and households whose deleted_at is set. Writers list and
// restore them; administrators purge them for good, with the register rows and attachments that
// hang on them. A restore or purge is one transaction: any refusal or failure undoes all of it.

#include <algorithm>
#include <set>

#include "base/text.h"
#include "features/changes/attachment_removal.h"
#include "features/modules.h"
#include "features/register/duplicates.h"
#include "features/register/special_kinds.h"
#include "http/json_values.h"
#include "http/request_context.h"

namespace orvel {

namespace {

// Of each entity type, the newest deletions listed.
constexpr int64_t kMostListedPerType = 500;

const Model kRecycleQuery = paged({text("entity_type").def("all")}, 50, 200);

const Model kRecycleBody = {
    text("entity_type").required(),
    list("ids").required().of(FieldKind::kInt).min_size(1),
};

Response list_bin(RequestContext& ctx);
Response restore(RequestContext& ctx);
Response purge(RequestContext& ctx);

}  // namespace

const RouteModule& recycle_bin_routes() {
  static const RouteModule module{"recycle_bin",
                                  {
                                      {"GET", "/api/recycle", Access::kWrite, list_bin},
                                      {"POST", "/api/recycle/restore", Access::kWrite, restore},
                                      {"POST", "/api/recycle/purge", Access::kAdmin, purge},
                                  }};
  return module;
}

namespace {

Json binned(db::Connection& conn, const char* entity_type, const std::string& columns,
            const char* table) {
  Json items = Json::array();
  for (const auto& row :
       conn.query("SELECT " + columns + " FROM " + table +
                      " WHERE deleted_at IS NOT NULL ORDER BY deleted_at DESC, id DESC LIMIT %s",
                  {kMostListedPerType})) {
    Json item = row_to_json(row);
    item["entity_type"] = entity_type;
    items.push_back(std::move(item));
  }
  return items;
}

Response list_bin(RequestContext& ctx) {
  auto query = ctx.query(kRecycleQuery);
  std::string type = query.text("entity_type");
  auto& conn = ctx.db();
  std::vector<Json> all;
  if (type == "all" || type == "resident") {
    for (auto& item :
         binned(conn, "resident", "id, name, id_card, phone, relation, household_id, deleted_at",
                "residents")) {
      all.push_back(std::move(item));
    }
  }
  if (type == "all" || type == "household") {
    for (auto& item : binned(conn, "household", "id, household_no, head_name, house_id, deleted_at",
                             "households")) {
      all.push_back(std::move(item));
    }
  }
  // Stable: at equal times the residents, collected first, stay ahead of the households.
  std::stable_sort(all.begin(), all.end(), [](const Json& a, const Json& b) {
    return json_text(a["deleted_at"]) > json_text(b["deleted_at"]);
  });
  auto [first, last] = page_range(query, all.size());
  Json items = Json::array();
  for (size_t i = first; i < last; ++i) items.push_back(std::move(all[i]));
  return page_json(static_cast<int64_t>(all.size()), std::move(items));
}

enum class Entity { kResident, kHousehold };

struct BinRequest {
  Entity entity;
  std::string entity_name;
  std::vector<int64_t> ids;  // distinct, in first-occurrence order
};

BinRequest bin_request(RequestContext& ctx) {
  auto body = ctx.body(kRecycleBody);
  std::string entity = trim(body.text("entity_type"));
  if (entity != "resident" && entity != "household") {
    fail(400, "entity_type 仅支持 resident/household");
  }
  BinRequest out{entity == "resident" ? Entity::kResident : Entity::kHousehold, entity, {}};
  std::set<int64_t> seen;
  for (const auto& id : body["ids"]) {
    if (seen.insert(id.get<int64_t>()).second) out.ids.push_back(id.get<int64_t>());
  }
  return out;
}

bool in_bin(db::Connection& conn, const char* table, int64_t id) {
  return conn
      .query_one(std::string("SELECT id FROM ") + table + " WHERE id=%s AND deleted_at IS NOT NULL",
                 {id})
      .has_value();
}

// ---- restore

// Restoring must not give a live household's number or a live resident's identity number to a
// second record, which the register's own forms refuse.
void restore_resident(db::Connection& conn, const db::Row& resident) {
  int64_t id = resident.integer("id");
  if (!live_duplicates(conn, kIdentityNumber, "id", resident.text("id_card"), id).empty()) {
    fail(409, "居民「" + resident.text("name") + "」的身份证号已被其他居民使用，无法恢复");
  }
  conn.execute("UPDATE residents SET deleted_at=NULL WHERE id=%s", {id});
}

bool restore_one_resident(db::Connection& conn, int64_t id) {
  auto resident = conn.query_one(
      "SELECT id, name, id_card FROM residents WHERE id=%s AND deleted_at IS NOT NULL", {id});
  if (!resident) return false;
  restore_resident(conn, *resident);
  return true;
}

// The household and every resident of it still in the bin, also those deleted one by one
// before it.
bool restore_household(db::Connection& conn, int64_t id) {
  auto household = conn.query_one(
      "SELECT id, household_no FROM households WHERE id=%s AND deleted_at IS NOT NULL", {id});
  if (!household) return false;
  std::string number = household->text("household_no");
  if (!live_duplicates(conn, kHouseholdNumber, "id", number, id).empty()) {
    fail(409, "户号「" + trim(number) + "」已被其他户籍户使用，无法恢复");
  }
  conn.execute("UPDATE households SET deleted_at=NULL WHERE id=%s", {id});
  for (const auto& resident :
       conn.query("SELECT id, name, id_card FROM residents WHERE household_id=%s AND deleted_at "
                  "IS NOT NULL ORDER BY id",
                  {id})) {
    restore_resident(conn, resident);
  }
  return true;
}

Response restore(RequestContext& ctx) {
  BinRequest request = bin_request(ctx);
  auto& conn = ctx.db();
  Json restored = Json::array();
  for (int64_t id : request.ids) {
    bool done = request.entity == Entity::kResident ? restore_one_resident(conn, id)
                                                    : restore_household(conn, id);
    if (!done) continue;
    restored.push_back(id);
    ctx.log("restore", request.entity_name, id);
  }
  return Json{{"ok", true}, {"restored", restored.size()}, {"ids", restored}};
}

// ---- purge

void purge_resident(RequestContext& ctx, int64_t id) {
  auto& conn = ctx.db();
  for (const auto& kind : household_register_kinds(SpecialOwner::kResident)) {
    conn.execute("DELETE FROM " + kind->table + " WHERE resident_id=%s", {id});
  }
  remove_attachments_of(ctx, "resident", id);
  conn.execute("DELETE FROM residents WHERE id=%s", {id});
}

// The household with its allowance rows and its residents in the bin; its residents outside
// the bin stay, without a household.
void purge_household(RequestContext& ctx, int64_t id) {
  auto& conn = ctx.db();
  for (const auto& kind : household_register_kinds(SpecialOwner::kHousehold)) {
    conn.execute("DELETE FROM " + kind->table + " WHERE household_id=%s", {id});
  }
  for (const auto& resident : conn.query(
           "SELECT id FROM residents WHERE household_id=%s AND deleted_at IS NOT NULL", {id})) {
    purge_resident(ctx, resident.integer("id"));
  }
  conn.execute("UPDATE residents SET household_id=NULL WHERE household_id=%s", {id});
  remove_attachments_of(ctx, "household", id);
  conn.execute("DELETE FROM households WHERE id=%s", {id});
}

Response purge(RequestContext& ctx) {
  BinRequest request = bin_request(ctx);
  auto& conn = ctx.db();
  bool residents = request.entity == Entity::kResident;
  Json purged = Json::array();
  for (int64_t id : request.ids) {
    if (!in_bin(conn, residents ? "residents" : "households", id)) continue;
    if (residents) {
      purge_resident(ctx, id);
    } else {
      purge_household(ctx, id);
    }
    purged.push_back(id);
    ctx.log("purge", request.entity_name, id);
  }
  return Json{{"ok", true}, {"purged", purged.size()}, {"ids", purged}};
}

}  // namespace

}  // namespace orvel
