#include "features/village/todos.h"

#include <algorithm>

#include "features/modules.h"
#include "features/register/register_tags.h"
#include "http/json_values.h"
#include "http/request_context.h"

namespace orvel {

namespace {

// Rows each source gives at most.
constexpr int kPerSource = 50;

Response todos(RequestContext& ctx);

}  // namespace

const RouteModule& todo_routes() {
  static const RouteModule module{"todos",
                                  {{"GET", "/api/todos", Access::kLoggedIn, todos}}};
  return module;
}

namespace {

// One to-do before conversion to JSON. type keys the summary count, a lower priority sorts
// earlier, ref_id is the row id in the source table, and go_to names the page the item leads to.
struct Todo {
  std::string type;
  int priority = 0;
  std::string title;
  int64_t ref_id = 0;
  Json extra;
  std::string go_to;
};

void add_disputes(db::Connection& conn, std::vector<Todo>& out) {
  for (const auto& row : conn.query(
           "SELECT id, title, status, occur_date FROM disputes WHERE status IN ('待处理', "
           "'处理中') ORDER BY id DESC LIMIT " +
           std::to_string(kPerSource))) {
    std::string title = row.text("title");
    if (title.empty()) title = "#" + row.text("id");
    // Disputes still at 待处理 get priority 2 and those at 处理中 get 3, so after sorting the unhandled
    // disputes come before the ones in progress.
    out.push_back({"dispute", row.text("status") == "待处理" ? 2 : 3, "调解诉求未办结：" + title,
                   row.integer("id"),
                   Json{{"status", row.text("status")},
                        {"occur_date", value_to_json(row["occur_date"], "")}},
                   "disputes"});
  }
}

void add_overdue_visits(db::Connection& conn, const Date& today, std::vector<Todo>& out) {
  // Overdue means the follow-up date is strictly before today, so a date equal to today is not
  // listed. Rows without a follow-up date are left out.
  for (const auto& row : conn.query(
           "SELECT v.id, v.next_follow_date, v.visit_type, v.reason, h.head_name, "
           "h.household_no FROM visit_records v LEFT JOIN households h ON h.id = v.household_id "
           "WHERE v.next_follow_date IS NOT NULL AND v.next_follow_date < %s "
           "ORDER BY v.next_follow_date, v.id LIMIT " +
               std::to_string(kPerSource),
           {format_date(today)})) {
    // The label falls back from the head's name to the household number, and then to "#" plus the
    // visit id.
    std::string who = row.text("head_name");
    if (who.empty()) who = row.text("household_no");
    if (who.empty()) who = "#" + row.text("id");
    out.push_back({"visit_overdue", 1, "走访跟进逾期：" + who, row.integer("id"),
                   Json{{"next_follow_date", row.text("next_follow_date")},
                        {"visit_type", row.text("visit_type")},
                        {"reason", row.text("reason")}},
                   "visits"});
  }
}

void add_headless_households(db::Connection& conn, std::vector<Todo>& out) {
  const std::string living = kLivingResident;
  // kLivingResident is spliced in as a condition on alias r. A household is listed when at least
  // one living resident exists and none of them has relation 户主. Deleted households are skipped.
  for (const auto& row : conn.query(
           "SELECT h.id, h.household_no, h.head_name FROM households h WHERE h.deleted_at IS "
           "NULL AND EXISTS (SELECT 1 FROM residents r WHERE r.household_id = h.id AND " +
           living +
           ") AND NOT EXISTS (SELECT 1 FROM residents r WHERE r.household_id = h.id AND " +
           living + " AND r.relation = '户主') ORDER BY h.id DESC LIMIT " +
           std::to_string(kPerSource))) {
    std::string head = row.text("head_name");
    out.push_back({"need_head", 1,
                   "待指定户主：户#" + row.text("id") + " " + row.text("household_no") +
                       "（登记户主 " + (head.empty() ? "-" : head) + "）",
                   row.integer("id"),
                   Json{{"household_no", row.text("household_no")}, {"head_name", head}},
                   "households"});
  }
}

Response todos(RequestContext& ctx) {
  return todo_list(ctx.db(), today_local());
}

}  // namespace

Json todo_list(db::Connection& conn, const Date& today) {
  std::vector<Todo> list;
  add_disputes(conn, list);
  add_overdue_visits(conn, today, list);
  add_headless_households(conn, list);
  // The stable sort keeps the read order within one priority and type, so disputes stay newest
  // first and visits stay oldest date first. Both need_head and visit_overdue have priority 1, and
  // need_head sorts first by name; both come before disputes at 2 and 3.
  std::stable_sort(list.begin(), list.end(), [](const Todo& a, const Todo& b) {
    return a.priority != b.priority ? a.priority < b.priority : a.type < b.type;
  });
  Json items = Json::array(), summary = Json::object();
  for (const auto& t : list) {
    // value returns 0 for a type not seen yet, so each type starts at 1 on its first item. Types
    // with no items get no key at all.
    summary[t.type] = summary.value(t.type, 0) + 1;
    items.push_back({{"type", t.type},
                     {"priority", t.priority},
                     {"title", t.title},
                     {"ref_id", t.ref_id},
                     {"extra", t.extra},
                     {"goto", t.go_to}});
  }
  // total counts every item, at most 3 × 50 = 150.
  return Json{{"total", items.size()}, {"summary", summary}, {"items", items}};
}

}  // namespace orvel
