// The household flags: 空挂户 (registered here, living elsewhere), 人户分离 (living away from the
// registered address) and the actual address, with their history entry.

#include "base/text.h"
#include "features/modules.h"
#include "http/request_context.h"

namespace orvel {

namespace {

const Model kFlagsBody = {
    boolean("is_vacant").def(false),
    boolean("is_separated").def(false),
    column_text("actual_address", 255),
};

Response set_household_flags(RequestContext& ctx);

}  // namespace

const RouteModule& household_flag_routes() {
  static const RouteModule module{
      "household_flags",
      {
          {"PUT", "/api/households/{hid}/flags", Access::kWrite, set_household_flags},
      }};
  return module;
}

namespace {

// "vacant=1 sep=0"; a flag never set reads as 0, as the lists count it.
std::string flags_text(const db::Value& vacant, const db::Value& separated) {
  return "vacant=" + std::to_string(db::to_int(vacant).value_or(0)) +
         " sep=" + std::to_string(db::to_int(separated).value_or(0));
}

Response set_household_flags(RequestContext& ctx) {
  int64_t id = ctx.path_id("hid");
  auto body = ctx.body(kFlagsBody);
  auto& conn = ctx.db();
  auto old = conn.query_one("SELECT is_vacant, is_separated FROM households WHERE id=%s", {id});
  if (!old) fail(404, "户籍户不存在");
  int64_t vacant = body.boolean("is_vacant") ? 1 : 0;
  int64_t separated = body.boolean("is_separated") ? 1 : 0;
  std::string address = body.text("actual_address");
  conn.execute("UPDATE households SET is_vacant=%s, is_separated=%s, actual_address=%s WHERE id=%s",
               {vacant, separated, address, id});
  ctx.record_change({"household", id, "update", "flags",
                     flags_text((*old)["is_vacant"], (*old)["is_separated"]),
                     flags_text(vacant, separated), address});
  ctx.log("update", "household", id, "flags");
  return Json{{"ok", true}};
}

}  // namespace

}  // namespace orvel
