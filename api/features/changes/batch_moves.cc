// Moves and death registrations of many residents at once (up to 200). Each resident is one
// item in a savepoint of the route's transaction: an item that fails leaves nothing of itself,
// the others commit with their history, and the answer lists exactly what happened.

#include <map>
#include <set>

#include "base/text.h"
#include "features/changes/resident_changes.h"
#include "features/modules.h"
#include "http/json_values.h"
#include "http/request_context.h"

namespace orvel {

namespace {

constexpr size_t kMostResidents = 200;

const Model kBatchMoveBody = {
    list("resident_ids").of(FieldKind::kInt).min_size(1).required(),
    id_ref("household_id"),
    column_text("relation", 32),
    text("detail").def(""),
};

const Model kBatchDeceaseBody = {
    list("resident_ids").of(FieldKind::kInt).min_size(1).required(),
    date("death_date").required(),
    column_text("death_cause", 255),
    column_text("death_remark", 500),
    text("detail").def(""),
};

Response batch_move(RequestContext& ctx);
Response batch_decease(RequestContext& ctx);

}  // namespace

const RouteModule& batch_move_routes() {
  static const RouteModule module{
      "batch_moves",
      {
          {"POST", "/api/residents/batch-move", Access::kWrite, batch_move},
          {"POST", "/api/residents/batch-decease", Access::kWrite, batch_decease},
      }};
  return module;
}

namespace {

// The ids in their first order, each once; more than 200 refuse the whole batch.
std::vector<int64_t> distinct_ids(const Json& ids) {
  std::vector<int64_t> out;
  std::set<int64_t> seen;
  for (const auto& id : ids) {
    if (seen.insert(id.get<int64_t>()).second) out.push_back(id.get<int64_t>());
  }
  if (out.size() > kMostResidents) fail(400, "单次最多 200 人");
  return out;
}

// What a batch did, as the answer lists it.
struct BatchOutcome {
  Json success_ids = Json::array();
  Json errors = Json::array();

  Json answer() const {
    return Json{{"ok", true},
                {"success", success_ids.size()},
                {"failed", errors.size()},
                {"success_ids", success_ids},
                {"errors", errors}};
  }
};

// Runs one resident's item in its own savepoint. The item returns the refusal text of a
// resident it leaves alone, or its change-history records, which join the route's only once
// the item has committed to the savepoint.
template <typename Item>
void run_item(RequestContext& ctx, BatchOutcome& outcome, int64_t id, Item item) {
  std::string refusal;
  std::vector<ChangeRecord> changes;
  try {
    db::in_savepoint(ctx.db(), "batch_item", [&] { refusal = item(changes); });
  } catch (const std::exception& e) {
    refusal = e.what();
    changes.clear();
  }
  if (!refusal.empty()) {
    outcome.errors.push_back(Json{{"id", id}, {"error", refusal}});
    return;
  }
  for (auto& change : changes) ctx.record_change(std::move(change));
  outcome.success_ids.push_back(id);
}

Response batch_move(RequestContext& ctx) {
  auto body = ctx.body(kBatchMoveBody);
  auto ids = distinct_ids(body["resident_ids"]);
  auto& conn = ctx.db();
  auto target = json_id(body["household_id"]);
  if (target && *target == 0) target.reset();
  // A household in the recycle bin is gone for everyone else: members moved into it would
  // vanish with it.
  if (target &&
      !conn.query_one("SELECT id FROM households WHERE id=%s AND deleted_at IS NULL", {*target})) {
    fail(400, "目标户籍户不存在");
  }
  std::string action = target ? "move_in" : "move_out";
  std::string detail = body.text("detail");
  if (detail.empty()) detail = target ? "批量迁入户籍户#" + std::to_string(*target) : "批量迁出";
  std::string relation = body.text("relation");

  BatchOutcome outcome;
  for (int64_t id : ids) {
    run_item(ctx, outcome, id, [&](std::vector<ChangeRecord>& changes) -> std::string {
      auto resident = find_resident(conn, id);
      if (!resident) return "不存在";
      if (resident->text("life_status") == "去世") return "已故人员不可迁入迁出";
      auto left = value_id((*resident)["household_id"]);
      set_resident_household(conn, id, target,
                             relation.empty() ? resident->text("relation") : relation);
      std::string name = resident->text("name");
      changes.push_back(
          {"resident", id, action, "household_id", id_text(left), id_text(target), detail});
      if (left) changes.push_back({"household", *left, action, "member", name, "", detail});
      if (target) changes.push_back({"household", *target, action, "member", "", name, detail});
      return "";
    });
  }
  for (const auto& id : outcome.success_ids) ctx.log(action, "resident", id.get<int64_t>(), detail);
  return outcome.answer();
}

Response batch_decease(RequestContext& ctx) {
  auto body = ctx.body(kBatchDeceaseBody);
  auto ids = distinct_ids(body["resident_ids"]);
  auto& conn = ctx.db();
  Death death{body.text("death_date"), trim(body.text("death_cause")),
              trim(body.text("death_remark"))};
  std::string given_detail = trim(body.text("detail"));

  BatchOutcome outcome;
  Json warn_heads = Json::array();
  std::map<int64_t, std::string> details;
  for (int64_t id : ids) {
    Json warn;
    run_item(ctx, outcome, id, [&](std::vector<ChangeRecord>& changes) -> std::string {
      auto resident = find_resident(conn, id);
      if (!resident) return "不存在";
      std::string status = resident->text("life_status");
      if (status == "去世") return "已登记去世";
      auto household = value_id((*resident)["household_id"]);
      std::string detail =
          given_detail.empty() ? death_detail("批量去世登记", death, household) : given_detail;
      mark_deceased(conn, id, death, household);
      changes.push_back({"resident", id, "decease", "life_status", status.empty() ? "在世" : status,
                         "去世", detail});
      if (household) {
        changes.push_back({"household", *household, "decease", "member", resident->text("name"),
                           "移出已故库", detail});
      }
      if (resident->text("relation") == "户主") {
        warn = Json{{"id", id},
                    {"name", resident->text("name")},
                    {"household_id", household ? Json(*household) : Json()}};
      }
      details[id] = detail;
      return "";
    });
    bool done = !outcome.success_ids.empty() && outcome.success_ids.back() == id;
    if (done && !warn.is_null()) warn_heads.push_back(warn);
  }
  for (const auto& id : outcome.success_ids) {
    ctx.log("decease", "resident", id.get<int64_t>(), details[id.get<int64_t>()]);
  }
  Json answer = outcome.answer();
  answer["warn_heads"] = warn_heads;
  return answer;
}

}  // namespace

}  // namespace orvel
