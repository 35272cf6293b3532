// The workbench (工作台), the start page of every login: the key figures, the to-dos, the user's
// grids, the latest notices and the village's cadre roster with its group leaders.

#include "features/village/workbench.h"

#include "base/clock.h"
#include "base/text.h"
#include "features/modules.h"
#include "features/register/register_tags.h"
#include "features/village/todos.h"
#include "http/request_context.h"

namespace orvel {

namespace {

// Caps only the items sent to the page; the to-do total and summary still cover the whole list.
constexpr int kTodosShown = 30;
constexpr int kGridsShown = 8;
constexpr int kNoticesShown = 8;
// Team keys of the roster, each matched against committee_members.team_type. The committee list
// also takes rows whose team_type is null or empty.
constexpr const char* kTeams[] = {"committee", "stationed", "finance", "grid"};

Response workbench(RequestContext& ctx);

}  // namespace

const RouteModule& workbench_routes() {
  static const RouteModule module{"workbench",
                                  {{"GET", "/api/workbench", Access::kLoggedIn, workbench}}};
  return module;
}

namespace {

// visits_month counts visits dated on or after day 1 of today's year and month. A visit with any
// later date is counted, including one in a following month.
Json figures(db::Connection& conn, const Date& today) {
  // A single aggregate row gives total, vacant and separated together, counting only households
  // that are not deleted.
  auto households = conn.query_one(
      "SELECT COUNT(*) AS total, SUM(CASE WHEN is_vacant = 1 THEN 1 ELSE 0 END) AS vacant, "
      "SUM(CASE WHEN is_separated = 1 THEN 1 ELSE 0 END) AS separated FROM households "
      "WHERE deleted_at IS NULL");
  return Json{
      {"living_residents",
       count_of(conn, "SELECT COUNT(*) FROM residents r WHERE " + std::string(kLivingResident))},
      {"households", households->integer("total")},
      {"visits_month", count_of(conn, "SELECT COUNT(*) FROM visit_records WHERE visit_date >= %s",
                             {format_date({today.year, today.month, 1})})},
      {"disputes_open",
       count_of(conn, "SELECT COUNT(*) FROM disputes WHERE status IN ('待处理', '处理中')")},
      {"vacant_households", households->integer("vacant")},
      {"separated_households", households->integer("separated")}};
}

// The first grids of an administrator, or those the user works in, with their buildings (from
// the building rows) and the households living in them.
Json my_grids(db::Connection& conn, const User& user) {
  // Admins see the first kGridsShown grids by id. Everyone else sees only the grids that
  // grid_staff links to their user id, with the same cap.
  std::vector<db::Row> grids =
      user.role == "admin"
          ? conn.query("SELECT id, name FROM grids ORDER BY id LIMIT " +
                       std::to_string(kGridsShown))
          : conn.query("SELECT g.id, g.name FROM grids g WHERE EXISTS (SELECT 1 FROM grid_staff s "
                       "WHERE s.grid_id = g.id AND s.user_id = %s) ORDER BY g.id LIMIT " +
                           std::to_string(kGridsShown),
                       {user.id});
  Json out = Json::array();
  for (const auto& grid : grids) {
    Json buildings = Json::array();
    for (const auto& row :
         conn.query("SELECT building FROM grid_buildings WHERE grid_id = %s ORDER BY building",
                    {grid["id"]})) {
      buildings.push_back(row.text("building"));
    }
    // Each household is matched through its house's building against the grid's buildings.
    // Households without a matching house, or in buildings not assigned to the grid, are not
    // counted.
    int64_t households = count_of(
        conn,
        "SELECT COUNT(*) FROM households h JOIN houses ho ON ho.id = h.house_id WHERE "
        "h.deleted_at IS NULL AND ho.building IN (SELECT building FROM grid_buildings WHERE "
        "grid_id = %s)",
        {grid["id"]});
    out.push_back({{"id", grid.integer("id")},
                   {"name", grid.text("name")},
                   {"households", households},
                   {"buildings", std::move(buildings)}});
  }
  return out;
}

// Only notices with status 1 are read, pinned ones first and then newest by id. author_name is
// empty when the user row is missing or has no display name.
Json latest_notices(db::Connection& conn) {
  Json out = Json::array();
  for (const auto& row : conn.query(
           "SELECT n.id, n.title, n.content, n.is_pinned, n.created_at, "
           "COALESCE(u.display_name, '') AS author_name FROM notices n LEFT JOIN users u ON "
           "u.id = n.user_id WHERE n.status = 1 ORDER BY n.is_pinned DESC, n.id DESC LIMIT " +
           std::to_string(kNoticesShown))) {
    out.push_back({{"id", row.integer("id")},
                   {"title", row.text("title")},
                   {"content", row.text("content")},
                   {"is_pinned", row.integer("is_pinned")},
                   {"created_at", row.text("created_at")},
                   {"author_name", row.text("author_name")}});
  }
  return out;
}

// A list the page can do without: empty when its read fails.
template <typename Read>
Json optional_list(Read read) {
  // Only db::DatabaseError is turned into an empty list; any other exception still propagates out
  // of the workbench answer.
  try {
    return read();
  } catch (const db::DatabaseError&) {
    return Json::array();
  }
}

// Each team list and the group leaders are read separately through optional_list. A failing read
// therefore empties only its own list, and the other lists are still returned.
Json roster(db::Connection& conn) {
  Json out = Json::object();
  for (const char* team : kTeams) {
    out[team] = optional_list([&] {
      Json members = Json::array();
      // The committee condition has no placeholder, so args stays empty for it. Every other team
      // binds its key as the single parameter.
      std::string same_team = std::string(team) == "committee"
                                  ? "(team_type = 'committee' OR COALESCE(team_type, '') = '')"
                                  : "team_type = %s";
      db::Params args;
      if (std::string(team) != "committee") args.push_back(std::string(team));
      for (const auto& row : conn.query(
               "SELECT name, role_title, duty_desc FROM committee_members WHERE is_current = 1 "
               "AND " + same_team + " ORDER BY sort_order, id",
               args)) {
        std::string name = trim(row.text("name"));
        // Rows whose name is blank after trimming are dropped.
        if (name.empty()) continue;
        members.push_back({{"name", name},
                           {"role_title", trim(row.text("role_title"))},
                           {"duty_desc", trim(row.text("duty_desc"))}});
      }
      return members;
    });
  }
  out["group_leaders"] = optional_list([&] {
    Json leaders = Json::array();
    for (const auto& row : conn.query(
             "SELECT name, leader_name, phone FROM village_groups ORDER BY sort_order, id")) {
      std::string group = trim(row.text("name")), leader = trim(row.text("leader_name"));
      // A group is kept when either its name or its leader's name is non-blank after trimming.
      if (group.empty() && leader.empty()) continue;
      leaders.push_back({{"group", group}, {"leader", leader}, {"phone", trim(row.text("phone"))}});
    }
    return leaders;
  });
  return out;
}

// Answers for the local date and the logged-in user.
Response workbench(RequestContext& ctx) {
  return workbench_answer(ctx.db(), today_local(), ctx.user());
}

}  // namespace

// Reads the full to-do list once and passes its total and summary through unchanged, trimming only
// the items. For example, 45 items give total 45 with 30 items sent.
Json workbench_answer(db::Connection& conn, const Date& today, const User& user) {
  Json todos = todo_list(conn, today);
  Json first = Json::array();
  for (size_t i = 0; i < todos["items"].size() && i < kTodosShown; ++i) {
    first.push_back(todos["items"][i]);
  }
  // The parts are read one after another on the same connection. A DatabaseError from figures,
  // my_grids or latest_notices is not caught here, unlike the ones inside roster.
  return Json{{"as_of", format_date(today)},
              {"stats", figures(conn, today)},
              {"todos", {{"total", todos["total"]}, {"summary", todos["summary"]}, {"items", first}}},
              {"my_grids", my_grids(conn, user)},
              {"notices", latest_notices(conn)},
              {"roster", roster(conn)}};
}

}  // namespace orvel
