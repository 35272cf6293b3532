// Moves of a resident: into another household or out of every one, a death registration (the
// resident leaves the household for the register of the deceased and remembers the household
// he left) and its undoing. The resident, the household left and the household joined each
// keep the change in their history, in the route's own transaction.

#include "base/text.h"
#include "features/changes/resident_changes.h"
#include "features/modules.h"
#include "http/json_values.h"
#include "http/request_context.h"

namespace orvel {

namespace {

// resident_id is required. A missing or null household_id moves the resident out of every
// household, and a blank relation keeps the current one.
const Model kMoveBody = {
    integer("resident_id").required(),
    id_ref("household_id"),
    column_text("relation", 32),
    text("detail").def(""),
};

// death_date is required; cause and remark are bounded to their column sizes, and a blank detail
// gets a composed one.
const Model kDeceaseBody = {
    date("death_date").required(),
    column_text("death_cause", 255),
    column_text("death_remark", 500),
    text("detail").def(""),
};

Response move_resident(RequestContext& ctx);
Response decease_resident(RequestContext& ctx);
Response revive_resident(RequestContext& ctx);

}  // namespace

const RouteModule& resident_move_routes() {
  static const RouteModule module{
      "resident_moves",
      {
          {"POST", "/api/residents/move", Access::kWrite, move_resident},
          {"POST", "/api/residents/{rid}/decease", Access::kWrite, decease_resident},
          {"POST", "/api/residents/{rid}/revive", Access::kWrite, revive_resident},
      }};
  return module;
}

namespace {

// Gives an explicit JSON null when there is no household, rather than leaving the key out.
Json id_json(std::optional<int64_t> id) {
  return id ? Json(*id) : Json(nullptr);
}

// A missing resident ends the request with 404 before any write.
db::Row read_resident(db::Connection& conn, int64_t id) {
  auto row = find_resident(conn, id);
  if (!row) fail(404, "居民不存在");
  return *row;
}

Response move_resident(RequestContext& ctx) {
  auto body = ctx.body(kMoveBody);
  int64_t id = body.integer("resident_id");
  auto& conn = ctx.db();
  auto resident = read_resident(conn, id);
  auto target = json_id(body["household_id"]);
  // A household in the recycle bin is gone for everyone else: a member moved into it would
  // vanish with it.
  if (target &&
      !conn.query_one("SELECT id FROM households WHERE id=%s AND deleted_at IS NULL", {*target})) {
    fail(400, "目标户籍户不存在");
  }
  std::string old_relation = resident.text("relation");
  // A blank relation keeps the old one, so a plain move adds no relation_change entry.
  std::string relation = body.text("relation").empty() ? old_relation : body.text("relation");
  set_resident_household(conn, id, target, relation);

  std::string action = target ? "move_in" : "move_out";
  std::string detail = body.text("detail");
  if (detail.empty()) detail = target ? "迁入户籍户#" + std::to_string(*target) : "迁出";
  // The household left comes from the row read before the update. When the resident had none, the
  // left household gets no history entry.
  auto left = value_id(resident["household_id"]);
  std::string name = resident.text("name");
  ctx.record_change(
      {"resident", id, action, "household_id", id_text(left), id_text(target), detail});
  if (relation != old_relation) {
    ctx.record_change(
        {"resident", id, "relation_change", "relation", old_relation, relation, "与户主关系变更"});
  }
  // The left household records the name as its old value and the joined household as its new
  // value; a move within the same household writes both entries to it.
  if (left) ctx.record_change({"household", *left, action, "member", name, "", detail});
  if (target) ctx.record_change({"household", *target, action, "member", "", name, detail});
  ctx.log(action, "resident", id, detail);
  return Json{{"ok", true}};
}

Response decease_resident(RequestContext& ctx) {
  int64_t id = ctx.path_id("rid");
  auto body = ctx.body(kDeceaseBody);
  auto& conn = ctx.db();
  auto resident = read_resident(conn, id);
  std::string status = resident.text("life_status");
  // A second registration is refused because household_id is already NULL by then, and
  // mark_deceased would overwrite the remembered household with nothing.
  if (status == "去世") fail(400, "该居民已登记去世");
  Death death{body.text("death_date"), trim(body.text("death_cause")),
              trim(body.text("death_remark"))};
  auto household = value_id(resident["household_id"]);
  std::string detail = trim(body.text("detail"));
  // The composed text is lead, date, then cause and household when present: no cause in household
  // 7 gives "去世登记 {date}；已从户籍户#7移出".
  if (detail.empty()) detail = death_detail("去世登记", death, household);
  mark_deceased(conn, id, death, household);
  ctx.record_change({"resident", id, "decease", "household_id", id_text(household), "", detail});
  // An empty life_status is recorded as 在世, so the history always shows a transition from living.
  ctx.record_change(
      {"resident", id, "decease", "life_status", status.empty() ? "在世" : status, "去世", detail});
  if (household) {
    ctx.record_change({"household", *household, "decease", "member", resident.text("name"),
                       "移出已故库", detail});
  }
  ctx.log("decease", "resident", id, detail);

  // mark_deceased keeps the relation and the household's head_name is not changed, hence the
  // warning when the deceased was the head.
  bool warn_head = resident.text("relation") == "户主";
  std::string message = "已登记去世，并移出户籍户，进入已故人员库";
  if (warn_head) message += "；该人为原户主，请及时更新户籍户户主姓名";
  return Json{{"ok", true},
              {"warn_head", warn_head},
              {"last_household_id", id_json(household)},
              {"message", message}};
}

Response revive_resident(RequestContext& ctx) {
  int64_t id = ctx.path_id("rid");
  auto& conn = ctx.db();
  auto resident = read_resident(conn, id);
  if (resident.text("life_status") != "去世") fail(400, "该居民并非去世状态");
  // last_household_id is preferred; household_id is used only for a deceased row that still has
  // one.
  auto remembered = value_id(resident["last_household_id"]);
  if (!remembered) remembered = value_id(resident["household_id"]);
  std::optional<int64_t> restored;
  // Only the row's existence is checked, so a household with deleted_at set still qualifies.
  if (remembered && conn.query_one("SELECT id FROM households WHERE id=%s", {*remembered})) {
    restored = remembered;
  }
  // Clears the death fields and the remembered household. With nothing restorable, household_id
  // becomes NULL and the resident must be moved in again; the kept relation returns unchanged.
  conn.execute(
      "UPDATE residents SET life_status='在世', death_date=NULL, death_cause='', "
      "death_remark='', household_id=%s, last_household_id=NULL WHERE id=%s",
      {restored ? db::Value(*restored) : db::Value(), id});

  std::string detail = "撤销去世登记";
  detail += restored ? "；已恢复至户籍户#" + std::to_string(*restored)
                     : std::string("；原户籍户不存在或未记录，需重新迁入");
  ctx.record_change({"resident", id, "revive", "life_status", "去世", "在世", detail});
  if (restored) {
    ctx.record_change(
        {"household", *restored, "revive", "member", "", resident.text("name"), detail});
  }
  ctx.log("revive", "resident", id, detail);
  return Json{{"ok", true}, {"household_id", id_json(restored)}, {"message", detail}};
}

}  // namespace

}  // namespace orvel
