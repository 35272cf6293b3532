// The dashboard (数据看板): totals, this month's movements, age and gender structure, the
// special-register counts and the grid heat table. Every figure is counted by the database
// (grouped queries and conditional sums); the whole answer is kept while its tables and the day
// are unchanged, since every clerk reads it at start.

#include "features/village/dashboard.h"

#include <array>

#include "base/clock.h"
#include "db/stored_time.h"
#include "features/modules.h"
#include "features/register/age_structure.h"
#include "features/register/register_tags.h"
#include "features/village/grid_stats.h"
#include "http/kept_results.h"
#include "http/request_context.h"

namespace orvel {

namespace {

Response dashboard(RequestContext& ctx);

}  // namespace

// One route, open to any logged-in user. The module is built once, on first call, and the same
// reference is returned each time.
const RouteModule& dashboard_routes() {
  static const RouteModule module{"dashboard",
                                  {{"GET", "/api/dashboard", Access::kLoggedIn, dashboard}}};
  return module;
}

namespace {

// Every table the answer reads.
constexpr std::array<std::string_view, 13> kTables = {
    "residents",        "households",       "houses",          "grids",    "grid_buildings",
    "change_logs",      "visit_records",    "disputes",        "veterans", "party_members",
    "dibao_households", "tekun_households", "disabled_persons"};

// Pairs a label with a table whose rows are counted in full, with no deleted filter.
struct Special {
  const char* label;
  const char* table;
};
// Each of these tables is also listed in kTables, so a change to any of them renews the kept
// answer.
constexpr Special kSpecials[] = {{"军人", "veterans"},
                                 {"党员", "party_members"},
                                 {"低保户", "dibao_households"},
                                 {"特困户", "tekun_households"},
                                 {"残疾人", "disabled_persons"}};

// Residents in the register of the deceased whose death falls between start and today: by the
// death date, or, without one, by a decease entry of the history since start. Each once.
int64_t deaths_since(db::Connection& conn, const Date& start, const Date& today) {
  // The CASE takes one branch per resident. If the death date is filled in, it must lie between
  // start and today as text dates. If it is empty, any decease change log created at or after the
  // stored start of the start day counts. The branches are never added together, so a resident is
  // counted at most once.
  return count_of(conn,
               "SELECT COUNT(*) FROM residents r WHERE r.deleted_at IS NULL AND "
               "r.life_status = '去世' AND (CASE WHEN COALESCE(r.death_date, '') <> '' THEN "
               "CASE WHEN r.death_date >= %s AND r.death_date <= %s THEN 1 ELSE 0 END "
               "WHEN EXISTS (SELECT 1 FROM change_logs c WHERE c.entity_type = 'resident' AND "
               "c.entity_id = r.id AND c.action = 'decease' AND c.created_at >= %s) THEN 1 "
               "ELSE 0 END) = 1",
               {format_date(start), format_date(today), db::stored_day_start(conn, start)});
}

// Age buckets and elderly counts of the living residents.
void add_ages(db::Connection& conn, const Date& today, Json& out) {
  // The five labels follow the order of ages.bands and are read by index 0 to 4.
  const char* labels[] = {"0-17", "18-35", "36-59", "60+", "未知"};
  AgeStructure ages = living_age_structure(conn, today);
  Json groups = Json::array(), stats = Json::array();
  for (size_t i = 0; i < 5; ++i) {
    groups.push_back({{"label", labels[i]}, {"count", ages.bands[i]}});
  }
  // This loop reads five thresholds and five elderly counts, pairing them by index.
  for (size_t i = 0; i < 5; ++i) {
    stats.push_back({{"label", std::to_string(kElderlyThresholds[i]) + "岁及以上"},
                     {"threshold", kElderlyThresholds[i]},
                     {"count", ages.elderly[i]}});
  }
  out["age_groups"] = std::move(groups);
  out["elderly_stats"] = std::move(stats);
}

Json movements(db::Connection& conn, const Date& month, int64_t deaths) {
  // created_at columns are compared with the month's first day in the connection's stored time
  // form. visit_date is compared with the plain formatted date instead.
  std::string since = db::stored_day_start(conn, month);
  Json out{{"new_residents", count_of(conn,
                                   "SELECT COUNT(*) FROM residents r WHERE " +
                                       std::string(kAliveResident) + " AND r.created_at >= %s",
                                   {since})},
           {"new_households",
            count_of(conn, "SELECT COUNT(*) FROM households WHERE created_at >= %s", {since})},
           {"move_in", 0},
           {"move_out", 0}};
  // move_in and move_out start at 0, so an action with no rows this month still appears; a grouped
  // row overwrites its own key.
  for (const auto& row :
       conn.query("SELECT action, COUNT(*) AS n FROM change_logs WHERE entity_type = 'resident' "
                  "AND action IN ('move_in', 'move_out') AND created_at >= %s GROUP BY action",
                  {since})) {
    out[row.text("action")] = row.integer("n");
  }
  // The month's deaths are passed in by the caller rather than counted again.
  out["decease"] = deaths;
  out["visits"] = count_of(conn, "SELECT COUNT(*) FROM visit_records WHERE visit_date >= %s",
                        {format_date(month)});
  return out;
}

// One item per grid, in id order. Each grid's figures are copied into its item beside id and name.
// operator[] supplies default figures for a grid missing from stats.
Json grid_heat(db::Connection& conn, const Date& month) {
  auto buildings = grid_building_lists(conn);
  auto stats = grid_statistics(conn, buildings, month);
  Json out = Json::array();
  for (const auto& row : conn.query("SELECT id, name FROM grids ORDER BY id")) {
    Json item{{"id", row.integer("id")}, {"name", row.text("name")}};
    Json figures = stats[row.integer("id")].to_json();
    for (auto& [key, value] : figures.items()) item[key] = value;
    out.push_back(std::move(item));
  }
  return out;
}

}  // namespace

// month and year are the first days of today's month and year. deaths_month is counted once and
// used both in death.month and in the month's movements.
std::string dashboard_body(db::Connection& conn, const Date& today) {
  Date month{today.year, today.month, 1}, year{today.year, 1, 1};
  int64_t living =
      count_of(conn, "SELECT COUNT(*) FROM residents r WHERE " + std::string(kLivingResident));
  // The deceased figure appears twice, in totals.deceased and death.total.
  int64_t deceased = count_of(conn,
                           "SELECT COUNT(*) FROM residents WHERE life_status = '去世' AND "
                           "deleted_at IS NULL");
  int64_t deaths_month = deaths_since(conn, month, today);
  Json out{{"as_of", format_date(today)},
           {"month_start", format_date(month)},
           {"year_start", format_date(year)}};
  out["totals"] = {
      {"houses", count_of(conn, "SELECT COUNT(*) FROM houses")},
      {"households", count_of(conn, "SELECT COUNT(*) FROM households WHERE deleted_at IS NULL")},
      {"residents", living},
      {"deceased", deceased},
      {"grids", count_of(conn, "SELECT COUNT(*) FROM grids")}};
  out["death"] = {
      {"month", deaths_month}, {"year", deaths_since(conn, year, today)}, {"total", deceased}};
  out["month"] = movements(conn, month, deaths_month);
  add_ages(conn, today, out);
  Json specials = Json::array();
  for (const auto& s : kSpecials) {
    int64_t n = count_of(conn, std::string("SELECT COUNT(*) FROM ") + s.table);
    // The ratio is a percentage of living residents with one decimal, for example 37 of 1,200
    // gives 3.1. It is 0 when no one is living.
    double ratio =
        living > 0 ? round_one_decimal(static_cast<double>(n) * 100.0 / static_cast<double>(living))
                   : 0.0;
    specials.push_back({{"label", s.label}, {"count", n}, {"ratio", ratio}});
  }
  out["specials"] = std::move(specials);
  Json gender = Json::array();
  for (const auto& row : conn.query("SELECT r.gender, COUNT(*) AS n FROM residents r WHERE " +
                                    std::string(kLivingResident) + " GROUP BY r.gender ORDER BY r.gender")) {
    std::string label = row.text("gender");
    gender.push_back({{"label", label.empty() ? "未知" : label}, {"count", row.integer("n")}});
  }
  out["gender"] = std::move(gender);
  Json disputes = Json::object();
  for (const auto& row :
       conn.query("SELECT status, COUNT(*) AS n FROM disputes GROUP BY status ORDER BY status")) {
    std::string status = row.text("status");
    // Counts are added rather than set, so all groups whose status reads as empty text share one
    // 未知 entry.
    disputes[status.empty() ? "未知" : status] =
        disputes.value(status.empty() ? "未知" : status, int64_t{0}) + row.integer("n");
  }
  out["disputes"] = std::move(disputes);
  out["grid_heat"] = grid_heat(conn, month);
  // Only the serialised text is returned, which is what kept_text stores.
  return Response(out).body;
}

namespace {

Response dashboard(RequestContext& ctx) {
  Date today = today_local();
  auto& conn = ctx.db();
  // The answer is kept under the name "dashboard" and today's date, against the tables in kTables.
  // The lambda builds it again only when kept_text needs a fresh body.
  auto body = kept_text(conn, "dashboard", {format_date(today)}, kTables,
                        [&] { return dashboard_body(conn, today); });
  // The kept text is sent as it stands, without being parsed or serialised again.
  return Response::bytes(*body, "application/json");
}

}  // namespace

}  // namespace orvel
