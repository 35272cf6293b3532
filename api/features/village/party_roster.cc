// The party roster: the party register read by stage (正式党员, 预备党员, 入党积极分子) and by
// branch, with the stage dates, masked as the user's role requires.

#include "base/text.h"
#include "db/sql_text.h"
#include "features/modules.h"
#include "features/register/special_registers.h"
#include "http/paged_list.h"
#include "http/request_context.h"

namespace orvel {

namespace {

Model roster_query() {
  return paged({text("q").def(""), text("status").def(""), text("branch_id").def(""),
                boolean("online").def(true)},
               50, 500);
}

Response party_roster(RequestContext& ctx);

}  // namespace

const RouteModule& party_roster_routes() {
  static const RouteModule module{
      "party_roster",
      {
          {"GET", "/api/party/members", Access::kLoggedIn, party_roster},
      }};
  return module;
}

namespace {

Response party_roster(RequestContext& ctx) {
  static const Model model = roster_query();
  auto query = ctx.query(model);
  bool plain = Facilities::can_see_plain(ctx.user(), query.boolean("online"));
  auto& conn = ctx.db();
  PagedList list(" FROM party_members");
  list.search({"name", "id_card", "phone", "party_branch", "duty", "introducer"}, query.text("q"),
              plain, {"name"});
  if (auto status = trim(query.text("status")); !status.empty() && status != "全部") {
    // The stored texts of the status; a stored null matches none of them.
    auto texts = party_status_texts(normalize_party_status(status));
    list.where("party_status IN (" + placeholders(texts.size()) + ")",
               db::Params(texts.begin(), texts.end()));
  }
  if (auto branch = trim(query.text("branch_id")); is_all_digits(branch)) {
    auto id = db::to_int(db::Value(branch)).value_or(0);
    if (auto found = conn.query_one("SELECT name FROM party_branches WHERE id=%s", {id})) {
      list.where(
          "(party_branch_id = %s OR ((party_branch_id IS NULL OR party_branch_id = 0) AND "
          "TRIM(party_branch) = %s))",
          {id, found->text("name")});
    } else {
      list.where("party_branch_id = %s", {id});
    }
  }
  list.order_by("party_branch, party_status, id DESC");
  return list.masked_page(conn, "*", query, plain, [](const db::Row& row, Json& item) {
    item["party_status"] = normalize_party_status(row.text("party_status"));
  });
}

}  // namespace

}  // namespace orvel
