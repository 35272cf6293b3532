// The operation log, newest first, with the acting user's names.

#include "base/text.h"
#include "features/modules.h"
#include "http/paged_list.h"
#include "http/request_context.h"

namespace orvel {

namespace {

// Filters q and action both default to empty, which means no filter; 50 and 200 are the page sizes
// handed to paged.
Model op_log_query() {
  return paged({text("q").def(""), text("action").def("")}, 50, 200);
}

Response list_op_logs(RequestContext& ctx);

}  // namespace

const RouteModule& op_log_routes() {
  static const RouteModule module{
      "op_logs", {{"GET", "/api/op_logs", Access::kAdmin, list_op_logs}}};
  return module;
}

namespace {

Response list_op_logs(RequestContext& ctx) {
  // Built once on the first call and reused for every request.
  static const Model model = op_log_query();
  auto query = ctx.query(model);
  PagedList list(" FROM op_logs o LEFT JOIN users u ON u.id = o.user_id");
  // q is matched against the detail, the target type and both names of the acting user.
  list.search({"o.detail", "o.target_type", "u.username", "u.display_name"}, query.text("q"),
              true);
  if (auto action = trim(query.text("action")); !action.empty()) {
    list.where("o.action = %s", {action});
  }
  list.order_by("o.id DESC");
  // The LEFT JOIN keeps entries whose user row is gone; COALESCE turns their missing names into
  // empty text instead of null.
  return list.page(ctx.db(),
                   "o.*, COALESCE(u.username, '') AS username, COALESCE(u.display_name, '') AS "
                   "display_name",
                   query);
}

}  // namespace

}  // namespace orvel
