// The party-building file: the overview's counts and the party branches as records of their
// own (the members themselves are the party register, edited there).

#include "base/clock.h"
#include "base/text.h"
#include "db/sql_text.h"
#include "features/modules.h"
#include "features/register/special_registers.h"
#include "features/village/party_counts.h"
#include "http/json_values.h"
#include "http/request_context.h"

namespace orvel {

namespace {

// Every field has a default, so the name is enforced by branch_values rather than here.
const Model kBranchBody = {
    text("name").def(""),    text("code").def(""),    text("secretary_name").def(""),
    text("phone").def(""),   text("address").def(""), text("remark").def(""),
    integer("sort_order").def(0),
};

// Branches a page at a time; a default page holds every branch of a village.
Model branch_list_query() {
  return paged({text("q").def("")}, 200, 500);
}

Response party_summary(RequestContext& ctx);
Response list_branches(RequestContext& ctx);
Response create_branch(RequestContext& ctx);
Response update_branch(RequestContext& ctx);
Response delete_branch(RequestContext& ctx);

}  // namespace

// Reading needs a login. Every change needs write access.
const RouteModule& party_branch_routes() {
  static const RouteModule module{
      "party_branches",
      {
          {"GET", "/api/party/summary", Access::kLoggedIn, party_summary},
          {"GET", "/api/party-branches", Access::kLoggedIn, list_branches},
          {"POST", "/api/party-branches", Access::kWrite, create_branch},
          {"PUT", "/api/party-branches/{bid}", Access::kWrite, update_branch},
          {"DELETE", "/api/party-branches/{bid}", Access::kWrite, delete_branch},
      }};
  return module;
}

namespace {

// "a, b" of the texts as quoted literals: they are this program's own words, never input.
std::string literal_list(const std::vector<std::string>& texts) {
  std::string out;
  // For example, {"a", "b"} gives "'a', 'b'".
  for (const auto& text : texts) out += (out.empty() ? "'" : ", '") + text + "'";
  return out;
}

Response party_summary(RequestContext& ctx) {
  auto& conn = ctx.db();
  // One pass over party_members counts all members, plus those whose trimmed status is any alias
  // of 预备党员 or of 入党积极分子.
  auto counts = conn.query_one(
      "SELECT COUNT(*) AS total, "
      "SUM(CASE WHEN TRIM(COALESCE(party_status, '')) IN (" +
      literal_list(party_status_texts("预备党员")) +
      ") THEN 1 ELSE 0 END) AS probationers, "
      "SUM(CASE WHEN TRIM(COALESCE(party_status, '')) IN (" +
      literal_list(party_status_texts("入党积极分子")) +
      ") THEN 1 ELSE 0 END) AS activists FROM party_members");
  int64_t total = counts->integer("total");
  int64_t probationers = counts->integer("probationers");
  int64_t activists = counts->integer("activists");
  // The local calendar year, the same year award_of fills in for year 0.
  int year = today_local().year;
  auto awards = conn.query_one(
      "SELECT COUNT(*) AS total, SUM(CASE WHEN award_year=%s THEN 1 ELSE 0 END) AS this_year "
      "FROM party_excellent_awards",
      {int64_t{year}});
  Json statuses = Json::array();
  // The fixed list of party statuses, passed to the client.
  for (auto status : kPartyStatuses) statuses.push_back(status);
  // Counts of branches, members and awards in one answer. For example, 10 members with 2
  // probationers and 1 activist give 7 full members.
  return Json{
      {"branches", db::to_int(conn.scalar("SELECT COUNT(*) FROM party_branches")).value_or(0)},
      {"members_total", total},
      // Every text that is no alias of the other two reads as a full member.
      {"full_members", total - probationers - activists},
      {"probationers", probationers},
      {"activists", activists},
      {"awards_this_year", awards->integer("this_year")},
      {"awards_total", awards->integer("total")},
      {"statuses", statuses}};
}

Response list_branches(RequestContext& ctx) {
  static const Model model = branch_list_query();
  auto query = ctx.query(model);
  // The where and the order are appended straight to this SQL, whose branch table is aliased b
  // like the search columns.
  std::string sql = party_branch_counts_sql();
  std::string where;
  db::Params args;
  if (auto q = trim(query.text("q")); !q.empty()) {
    auto search = search_condition({"b.name", "b.code", "b.secretary_name", "b.phone"}, q,
                                   true, {"b.secretary_name"});
    where = " WHERE " + search.sql;
    args.assign(search.args.begin(), search.args.end());
  }
  auto& conn = ctx.db();
  // The total uses the same condition on the bare table, so it matches the listed rows without
  // computing their counts.
  int64_t total = db::to_int(conn.scalar("SELECT COUNT(*) FROM party_branches b" + where, args))
                      .value_or(0);
  // Adds the limit and offset after the search args, matching LIMIT %s OFFSET %s at the end of the
  // text.
  push_page_window(query, &args);
  // Ordered by sort_order and then id.
  Json items = rows_to_json(
      conn.query(sql + where + " ORDER BY b.sort_order, b.id LIMIT %s OFFSET %s", args));
  return Json{{"items", std::move(items)}, {"total", total}};
}

struct BranchValues {
  std::string name, code, secretary, phone, address, remark;
  int64_t sort_order = 0;
};

// Every text is trimmed, and a blank name is refused before any query.
BranchValues branch_values(const Input& body) {
  BranchValues v{trim(body.text("name")),    trim(body.text("code")),
                 trim(body.text("secretary_name")), trim(body.text("phone")),
                 trim(body.text("address")), trim(body.text("remark")),
                 body.integer("sort_order")};
  if (v.name.empty()) fail(400, "请填写党支部名称");
  return v;
}

// Checked in the request's transaction; the unique index catches a save at the same moment.
void refuse_taken_name(db::Connection& conn, const std::string& name,
                       std::optional<int64_t> except) {
  // On an update the branch's own id is left out, so saving it under its current name passes.
  auto row = except ? conn.query_one("SELECT id FROM party_branches WHERE name=%s AND id<>%s",
                                     {name, *except})
                    : conn.query_one("SELECT id FROM party_branches WHERE name=%s", {name});
  if (row) fail(400, "党支部名称已存在");
}

db::Row require_branch(db::Connection& conn, int64_t id) {
  auto row = conn.query_one("SELECT id, name FROM party_branches WHERE id=%s", {id});
  if (!row) fail(404, "党支部不存在");
  return *row;
}

Response create_branch(RequestContext& ctx) {
  BranchValues v = branch_values(ctx.body(kBranchBody));
  auto& conn = ctx.db();
  // nullopt because a new branch has no id of its own to leave out.
  refuse_taken_name(conn, v.name, std::nullopt);
  std::string now = now_local_text();
  int64_t id = 0;
  try {
    id = conn.execute(
                 "INSERT INTO party_branches (name, code, secretary_name, phone, address, remark, "
                 "sort_order, created_at, updated_at) VALUES (%s, %s, %s, %s, %s, %s, %s, %s, %s)",
                 {v.name, v.code, v.secretary, v.phone, v.address, v.remark, v.sort_order, now,
                  now})
             .lastrowid.value_or(0);
  } catch (const db::IntegrityError&) {
    // Any integrity error from the insert is reported as the duplicate-name message.
    fail(400, "党支部名称已存在");
  }
  ctx.log("create", "party_branches", id, v.name);
  return Json{{"id", id}};
}

Response update_branch(RequestContext& ctx) {
  BranchValues v = branch_values(ctx.body(kBranchBody));
  auto& conn = ctx.db();
  // An unknown id answers 404 before the name check and the write.
  int64_t id = require_branch(conn, ctx.path_id("bid")).integer("id");
  refuse_taken_name(conn, v.name, id);
  try {
    conn.execute(
        "UPDATE party_branches SET name=%s, code=%s, secretary_name=%s, phone=%s, address=%s, "
        "remark=%s, sort_order=%s, updated_at=%s WHERE id=%s",
        {v.name, v.code, v.secretary, v.phone, v.address, v.remark, v.sort_order,
         now_local_text(), id});
  } catch (const db::IntegrityError&) {
    fail(400, "党支部名称已存在");
  }
  // Members linked by party_branch_id have their stored branch name rewritten, so the text they
  // show follows a rename.
  conn.execute("UPDATE party_members SET party_branch=%s WHERE party_branch_id=%s", {v.name, id});
  ctx.log("update", "party_branches", id, v.name);
  return Json{{"ok", true}};
}

Response delete_branch(RequestContext& ctx) {
  auto& conn = ctx.db();
  db::Row branch = require_branch(conn, ctx.path_id("bid"));
  int64_t id = branch.integer("id");
  // One linked member is enough to refuse, hence LIMIT 1. The branch is then left unchanged.
  if (conn.query_one("SELECT 1 FROM party_members WHERE party_branch_id=%s LIMIT 1", {id})) {
    fail(400, "支部下仍有党员/积极分子，请先调整后再删除");
  }
  conn.execute("DELETE FROM party_branches WHERE id=%s", {id});
  ctx.log("delete", "party_branches", id, branch.text("name"));
  return Json{{"ok", true}};
}

}  // namespace

}  // namespace orvel
