// The simple head change: another living member of the household becomes its head, the old
// head takes a plain relation, without working the family's relations out again (the
// link-based head change does that).

#include "base/text.h"
#include "features/modules.h"
#include "features/register/register_tags.h"
#include "http/request_context.h"

namespace orvel {

namespace {

// The new head id is required, old_head_relation is bounded to 32 characters with default 家属, and
// detail is capped at 500.
const Model kHeadChangeBody = {
    integer("new_head_resident_id").required(),
    column_text("old_head_relation", 32).def("家属"),
    text("detail").def("").max_len(500),
};

Response change_head(RequestContext& ctx);

}  // namespace

const RouteModule& simple_head_change_routes() {
  static const RouteModule module{
      "simple_head_change",
      {
          {"POST", "/api/households/{hid}/change-head", Access::kWrite, change_head},
      }};
  return module;
}

namespace {

Response change_head(RequestContext& ctx) {
  int64_t household = ctx.path_id("hid");
  auto body = ctx.body(kHeadChangeBody);
  auto& conn = ctx.db();
  auto stored = conn.query_one("SELECT head_name FROM households WHERE id=%s", {household});
  // An unknown household ends with 404 before any write.
  if (!stored) fail(404, "户籍户不存在");
  // kLivingResident is appended as a condition on alias r, so membership and living status are
  // checked in one query.
  auto head = conn.query_one(
      "SELECT r.id, r.name, r.relation FROM residents r WHERE r.id=%s AND r.household_id=%s "
      "AND " + std::string(kLivingResident),
      {body.integer("new_head_resident_id"), household});
  if (!head) fail(400, "新户主必须是本户在世成员");
  int64_t head_id = head->integer("id");
  std::string fallback = trim(body.text("old_head_relation"));
  // A whitespace-only relation also ends as 家属, since the model default applies only when the
  // field is absent.
  if (fallback.empty()) fallback = "家属";

  // Every other living member still marked 户主 is demoted, each getting the fallback and its own
  // history entry; the new head is excluded by id.
  for (const auto& old : conn.query(
           "SELECT r.id FROM residents r WHERE r.household_id=%s AND r.relation='户主' AND "
           "r.id<>%s AND " + std::string(kLivingResident),
           {household, head_id})) {
    conn.execute("UPDATE residents SET relation=%s WHERE id=%s", {fallback, old["id"]});
    ctx.record_change({"resident", old.integer("id"), "relation_change", "relation", "户主",
                       fallback, "户主变更，原户主改为" + fallback});
  }
  // A new head already marked 户主 gets no update or entry, so repeating the change only rewrites
  // head_name and its history.
  if (head->text("relation") != "户主") {
    conn.execute("UPDATE residents SET relation='户主' WHERE id=%s", {head_id});
    ctx.record_change({"resident", head_id, "relation_change", "relation",
                       head->text("relation"), "户主", "指定为户主"});
  }
  std::string old_name = stored->text("head_name"), new_name = head->text("name");
  std::string detail = trim(body.text("detail"));
  if (detail.empty()) detail = "户主变更 " + old_name + " → " + new_name;
  // head_name is overwritten and its history entry written even when the old and new names are
  // equal.
  conn.execute("UPDATE households SET head_name=%s WHERE id=%s", {new_name, household});
  ctx.record_change(
      {"household", household, "head_change", "head_name", old_name, new_name, detail});
  ctx.log("head_change", "household", household, detail);
  return Json{{"ok", true}, {"head_name", new_name}};
}

}  // namespace

}  // namespace orvel
