// The change history (变更历史): every recorded change of a resident or a household, newest
// first, with who made it and the field's label.

#include "features/changes/change_entries.h"
#include "features/changes/change_log_query.h"
#include "features/changes/field_labels.h"
#include "features/modules.h"
#include "http/json_values.h"
#include "http/request_context.h"

namespace orvel {

namespace {

Response list_change_logs(RequestContext& ctx);

}  // namespace

const RouteModule& change_log_routes() {
  static const RouteModule module{
      "change_logs",
      {
          {"GET", "/api/change_logs", Access::kLoggedIn, list_change_logs},
      }};
  return module;
}

namespace {

Response list_change_logs(RequestContext& ctx) {
  auto query = ctx.query(change_log_list_model());
  bool plain = Facilities::can_see_plain(ctx.user(), query.boolean("online"));
  auto& conn = ctx.db();
  auto list = change_log_list(query, plain);
  int64_t total = list.count(conn);
  Json items = Json::array();
  for (const auto& row : change_log_page(conn, list, query)) {
    Json entry = change_entry_json(row, plain);
    entry["field_label"] = field_label(row.text("field_name"));
    items.push_back(std::move(entry));
  }
  return page_json(total, std::move(items));
}

}  // namespace

}  // namespace orvel
