// The dispute and petition ledger (矛盾调解 / 诉求反映台账): entries tied, when known, to a
// household, a resident and a grid.

#include "base/text.h"
#include "features/modules.h"
#include "http/json_values.h"
#include "http/paged_list.h"
#include "http/request_context.h"

namespace orvel {

namespace {

// A TEXT column holds 65,535 bytes: 16,000 characters fit whatever their width.
constexpr size_t kLongText = 16000;

// title is required and at most 200 characters; content and result are capped at kLongText. Blank
// dates take their default.
const Model kDisputeBody = {
    text("title").required().max_len(200),
    column_text("category", 64).def("矛盾调解"),
    column_text("status", 32).def("待处理"),
    id_ref("household_id"),
    id_ref("resident_id"),
    id_ref("grid_id"),
    column_text("contact_name", 64),
    column_text("contact_phone", 32),
    text("content").def("").max_len(kLongText),
    text("result").def("").max_len(kLongText),
    column_text("handler_name", 64),
    column_text("remark", 500),
    date("occur_date").blank_as_default(),
    date("close_date").blank_as_default(),
};

Model dispute_list_query() {
  return paged({text("q").def(""), text("status").def(""), text("category").def(""),
                boolean("mine").def(false)},
               50, 200);
}

Response list_disputes(RequestContext& ctx);
Response create_dispute(RequestContext& ctx);
Response update_dispute(RequestContext& ctx);
Response delete_dispute(RequestContext& ctx);

}  // namespace

// Reading needs only a login; creating, editing and deleting need write access.
const RouteModule& dispute_routes() {
  static const RouteModule module{
      "disputes",
      {
          {"GET", "/api/disputes", Access::kLoggedIn, list_disputes},
          {"POST", "/api/disputes", Access::kWrite, create_dispute},
          {"PUT", "/api/disputes/{did}", Access::kWrite, update_dispute},
          {"DELETE", "/api/disputes/{did}", Access::kWrite, delete_dispute},
      }};
  return module;
}

namespace {

Response list_disputes(RequestContext& ctx) {
  static const Model model = dispute_list_query();
  auto query = ctx.query(model);
  const User& user = ctx.user();
  PagedList list(
      " FROM disputes d LEFT JOIN households h ON h.id = d.household_id "
      "LEFT JOIN grids g ON g.id = d.grid_id LEFT JOIN residents r ON r.id = d.resident_id");
  // Searching always runs with the plain flag set to true, unlike the member list, which decides
  // it per user.
  list.search({"d.title", "d.content", "d.handler_name", "h.head_name"}, query.text("q"), true,
              {"d.handler_name", "h.head_name"});
  if (auto status = trim(query.text("status")); !status.empty()) {
    list.where("d.status = %s", {status});
  }
  if (auto category = trim(query.text("category")); !category.empty()) {
    list.where("d.category = %s", {category});
  }
  // With mine, users other than admin see only disputes they created or disputes in a grid they
  // are on the staff of in grid_staff. An admin sees every dispute either way.
  if (query.boolean("mine") && user.role != "admin") {
    list.where(
        "(d.user_id = %s OR d.grid_id IN (SELECT grid_id FROM grid_staff WHERE user_id = %s))",
        {user.id, user.id});
  }
  list.order_by("d.id DESC");
  return list.page(ctx.db(),
                   "d.*, h.head_name, h.household_no, g.name AS grid_name, "
                   "r.name AS resident_name",
                   query);
}

// The body's values in column order; blank category and status take their defaults.
db::Params dispute_values(const Input& body) {
  // A missing or unusable id is stored as NULL, and so is a null date.
  auto id_or_null = [&](const char* name) {
    auto id = json_id(body[name]);
    return id ? db::Value(*id) : db::Value();
  };
  auto date_or_null = [&](const char* name) {
    return body.is_null(name) ? db::Value() : db::Value(body.text(name));
  };
  std::string category = trim(body.text("category")), status = trim(body.text("status"));
  // The order must match both the INSERT columns and the UPDATE SET list. create_dispute reads
  // index 0 as the title and index 10 as the handler.
  return {trim(body.text("title")),           category.empty() ? "矛盾调解" : category,
          status.empty() ? "待处理" : status, id_or_null("household_id"),
          id_or_null("resident_id"),          id_or_null("grid_id"),
          trim(body.text("contact_name")),    trim(body.text("contact_phone")),
          trim(body.text("content")),         trim(body.text("result")),
          trim(body.text("handler_name")),    trim(body.text("remark")),
          date_or_null("occur_date"),         date_or_null("close_date")};
}

void require_dispute(db::Connection& conn, int64_t id) {
  if (!conn.query_one("SELECT id FROM disputes WHERE id=%s", {id})) fail(404, "记录不存在");
}

Response create_dispute(RequestContext& ctx) {
  auto body = ctx.body(kDisputeBody);
  auto values = dispute_values(body);
  std::string title = db::to_text(values[0]);
  // The title was trimmed first, so a title of spaces alone is refused here.
  if (title.empty()) fail(400, "请填写标题");
  const User& user = ctx.user();
  // A blank handler becomes the current user's display name, or their username when that is empty.
  if (db::to_text(values[10]).empty()) {
    values[10] = user.display_name.empty() ? user.username : user.display_name;
  }
  // The creator's id is appended as the 15th value, only on create, so an update keeps the
  // original creator.
  values.emplace_back(user.id);
  int64_t id = ctx.db()
                   .execute(
                       "INSERT INTO disputes (title, category, status, household_id, "
                       "resident_id, grid_id, contact_name, contact_phone, content, result, "
                       "handler_name, remark, occur_date, close_date, user_id) VALUES (%s, %s, "
                       "%s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s)",
                       values)
                   .lastrowid.value_or(0);
  ctx.log("create", "dispute", id, title);
  return Json{{"id", id}};
}

Response update_dispute(RequestContext& ctx) {
  int64_t id = ctx.path_id("did");
  auto body = ctx.body(kDisputeBody);
  auto& conn = ctx.db();
  // The 404 check runs before the body is used, so editing a missing entry writes nothing.
  require_dispute(conn, id);
  auto values = dispute_values(body);
  std::string title = db::to_text(values[0]);
  // The id is appended last to fill the WHERE placeholder.
  values.emplace_back(id);
  conn.execute(
      "UPDATE disputes SET title=%s, category=%s, status=%s, household_id=%s, resident_id=%s, "
      "grid_id=%s, contact_name=%s, contact_phone=%s, content=%s, result=%s, handler_name=%s, "
      "remark=%s, occur_date=%s, close_date=%s WHERE id=%s",
      values);
  ctx.log("update", "dispute", id, title);
  return Json{{"ok", true}};
}

Response delete_dispute(RequestContext& ctx) {
  int64_t id = ctx.path_id("did");
  auto& conn = ctx.db();
  require_dispute(conn, id);
  conn.execute("DELETE FROM disputes WHERE id=%s", {id});
  // Nothing about the row is read, so the log entry carries no title.
  ctx.log("delete", "dispute", id);
  return Json{{"ok", true}};
}

}  // namespace

}  // namespace orvel
