// The notice board (通知公告): published notices for everyone, drafts for the writers.

#include "base/text.h"
#include "features/modules.h"
#include "http/paged_list.h"
#include "http/request_context.h"

namespace orvel {

namespace {

// A TEXT column holds 65,535 bytes: 16,000 characters fit whatever their width.
constexpr size_t kLongText = 16000;

// Status defaults to 1, the only value the list shows to everyone. Any nonzero status is stored as
// 1, and zero keeps a draft.
const Model kNoticeBody = {
    text("title").required().max_len(200),
    text("content").def("").max_len(kLongText),
    boolean("is_pinned").def(false),
    integer("status").def(1),
};

// include_draft asks for drafts as well. 20 rows per page by default, at most 100.
Model notice_query() {
  return paged({text("q").def(""), boolean("include_draft").def(false)}, 20, 100);
}

Response list_notices(RequestContext& ctx);
Response create_notice(RequestContext& ctx);
Response update_notice(RequestContext& ctx);
Response delete_notice(RequestContext& ctx);

}  // namespace

// Reading needs a login. Every change needs write access.
const RouteModule& notice_routes() {
  static const RouteModule module{
      "notices",
      {
          {"GET", "/api/notices", Access::kLoggedIn, list_notices},
          {"POST", "/api/notices", Access::kWrite, create_notice},
          {"PUT", "/api/notices/{nid}", Access::kWrite, update_notice},
          {"DELETE", "/api/notices/{nid}", Access::kWrite, delete_notice},
      }};
  return module;
}

namespace {

Response list_notices(RequestContext& ctx) {
  static const Model model = notice_query();
  auto query = ctx.query(model);
  const std::string& role = ctx.user().role;
  // The LEFT JOIN keeps notices whose author row is gone. Their author fields then read as "".
  PagedList list(" FROM notices n LEFT JOIN users u ON u.id = n.user_id");
  list.search({"n.title", "n.content"}, query.text("q"), true);
  // Drafts are shown only to admin or staff users who ask for them. Everyone else, and any request
  // without include_draft, sees status 1 only.
  bool drafts = query.boolean("include_draft") && (role == "admin" || role == "staff");
  if (!drafts) list.where("n.status = 1");
  // Pinned notices first, then the newest.
  list.order_by("n.is_pinned DESC, n.id DESC");
  return list.page(ctx.db(),
                   "n.*, COALESCE(u.display_name, '') AS author_name, "
                   "COALESCE(u.username, '') AS author_username",
                   query);
}

// Title, content, pinned flag and status of the body; a blank title refused.
db::Params notice_values(const Input& body) {
  std::string title = trim(body.text("title"));
  if (title.empty()) fail(400, "标题不能为空");
  // The title is trimmed, but the content is stored exactly as sent.
  return {title, body.text("content"), int64_t{body.boolean("is_pinned") ? 1 : 0},
          int64_t{body.integer("status") != 0 ? 1 : 0}};
}

void require_notice(db::Connection& conn, int64_t id) {
  if (!conn.query_one("SELECT id FROM notices WHERE id=%s", {id})) fail(404, "通知不存在");
}

Response create_notice(RequestContext& ctx) {
  auto values = notice_values(ctx.body(kNoticeBody));
  // The author is the logged-in user, appended after status to match the column list. An update
  // never changes it.
  values.push_back(ctx.user().id);
  int64_t id = ctx.db()
                   .execute(
                       "INSERT INTO notices (title, content, is_pinned, status, user_id) VALUES "
                       "(%s, %s, %s, %s, %s)",
                       values)
                   .lastrowid.value_or(0);
  ctx.log("create", "notice", id, db::to_text(values[0]));
  return Json{{"id", id}};
}

Response update_notice(RequestContext& ctx) {
  // The body is checked before the notice, so a bad body gives 400 even for an unknown id.
  auto values = notice_values(ctx.body(kNoticeBody));
  int64_t id = ctx.path_id("nid");
  auto& conn = ctx.db();
  require_notice(conn, id);
  values.push_back(id);
  conn.execute("UPDATE notices SET title=%s, content=%s, is_pinned=%s, status=%s WHERE id=%s",
               values);
  ctx.log("update", "notice", id, db::to_text(values[0]));
  return Json{{"ok", true}};
}

Response delete_notice(RequestContext& ctx) {
  int64_t id = ctx.path_id("nid");
  auto& conn = ctx.db();
  require_notice(conn, id);
  conn.execute("DELETE FROM notices WHERE id=%s", {id});
  ctx.log("delete", "notice", id);
  return Json{{"ok", true}};
}

}  // namespace

}  // namespace orvel
