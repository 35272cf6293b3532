// The village at a glance: houses, households and residents, the living by gender and age, the
// deaths of this year and month, flagged households, visits, disputes, each special register,
// party members by stage and branch, veterans by service. Every figure is counted by the
// database; a group of figures whose query fails reads as zeros and the rest still answer.

#include "features/register/stats.h"

#include <functional>

#include "base/clock.h"
#include "features/modules.h"
#include "features/register/age_structure.h"
#include "features/register/register_tags.h"
#include "features/register/special_kinds.h"
#include "features/village/party_counts.h"
#include "http/request_context.h"

namespace orvel {

namespace {

// Handler for the one route below; it only hands the connection and the local date to
// village_stats.
Response stats(RequestContext& ctx);

}  // namespace

// Built once on first use; the stats route needs only a logged-in user, not write access.
const RouteModule& stats_routes() {
  static const RouteModule module{"stats", {{"GET", "/api/stats", Access::kLoggedIn, stats}}};
  return module;
}

namespace {

// The figures of one group, or its fallback when the database refuses the group's query.
void group(Json& out, const std::function<void()>& figures, const std::function<void()>& fallback) {
  try {
    figures();
  } catch (const db::DatabaseError&) {
    fallback();
  }
}

// The counts here that are not wrapped in group are unguarded: if one of those queries fails, the
// whole of village_stats fails with it.
void add_people(db::Connection& conn, const Date& today, Json& out) {
  out["houses"] = count_of(conn, "SELECT COUNT(*) FROM houses");
  out["households"] = count_of(conn, "SELECT COUNT(*) FROM households WHERE deleted_at IS NULL");
  auto living = conn.query_one(
      "SELECT COUNT(*) AS total, SUM(CASE WHEN r.gender = '男' THEN 1 ELSE 0 END) AS male, "
      "SUM(CASE WHEN r.gender = '女' THEN 1 ELSE 0 END) AS female FROM residents r WHERE " +
      std::string(kLivingResident));
  int64_t total = living->integer("total");
  out["residents"] = total;
  out["male"] = living->integer("male");
  out["female"] = living->integer("female");
  // Any gender other than the two written values counts as unknown. For example, 100 living
  // residents with 48 male and 50 female give gender_unknown 2.
  out["gender_unknown"] = total - living->integer("male") - living->integer("female");
  // The order must match ages.bands index by index; the fifth slot holds the residents of unknown
  // age.
  const char* bands[] = {"age_0_17", "age_18_35", "age_36_59", "age_60_plus", "age_unknown"};
  group(
      out,
      [&] {
        AgeStructure ages = living_age_structure(conn, today);
        for (size_t i = 0; i < 5; ++i) out[bands[i]] = ages.bands[i];
        // The success path reads exactly five elderly counts, indexing kElderlyThresholds and
        // ages.elderly together.
        for (size_t i = 0; i < 5; ++i) {
          out["elderly_" + std::to_string(kElderlyThresholds[i])] = ages.elderly[i];
        }
      },
      [&] {
        // Without age figures, every living resident is reported as of unknown age: a total of 100
        // gives age_unknown 100 and 0 in the other four bands.
        for (size_t i = 0; i < 5; ++i) out[bands[i]] = i == 4 ? total : 0;
        for (int threshold : kElderlyThresholds) {
          out["elderly_" + std::to_string(threshold)] = 0;
        }
      });
  // These are the first days of the current year and month, so the counts below run from those
  // days onward with no upper bound.
  Date year{today.year, 1, 1}, month{today.year, today.month, 1};
  // COALESCE turns a missing death date into '', which compares below any date text. Such a
  // resident counts in total but in neither this_year nor this_month.
  auto deceased = conn.query_one(
      "SELECT COUNT(*) AS total, "
      "SUM(CASE WHEN COALESCE(r.death_date, '') >= %s THEN 1 ELSE 0 END) AS this_year, "
      "SUM(CASE WHEN COALESCE(r.death_date, '') >= %s THEN 1 ELSE 0 END) AS this_month "
      "FROM residents r WHERE r.deleted_at IS NULL AND r.life_status = '去世'",
      {format_date(year), format_date(month)});
  out["deceased"] = deceased->integer("total");
  out["deceased_year"] = deceased->integer("this_year");
  out["deceased_month"] = deceased->integer("this_month");
  // Only live households are counted; a household can be both vacant and separated and then counts
  // under each.
  auto flags = conn.query_one(
      "SELECT SUM(CASE WHEN is_vacant = 1 THEN 1 ELSE 0 END) AS vacant, "
      "SUM(CASE WHEN is_separated = 1 THEN 1 ELSE 0 END) AS separated FROM households "
      "WHERE deleted_at IS NULL");
  out["vacant_households"] = flags->integer("vacant");
  out["separated_households"] = flags->integer("separated");
}

void add_office_work(db::Connection& conn, const Date& today, Json& out) {
  Date year{today.year, 1, 1}, month{today.year, today.month, 1};
  group(
      out,
      [&] {
        // The placeholders follow the SQL order: the month bound comes first and the year bound
        // second.
        auto visits = conn.query_one(
            "SELECT COUNT(*) AS total, "
            "SUM(CASE WHEN visit_date >= %s THEN 1 ELSE 0 END) AS this_month, "
            "SUM(CASE WHEN visit_date >= %s THEN 1 ELSE 0 END) AS this_year FROM visit_records",
            {format_date(month), format_date(year)});
        out["visits_month"] = visits->integer("this_month");
        out["visits_year"] = visits->integer("this_year");
        out["visits_total"] = visits->integer("total");
      },
      [&] { out["visits_month"] = out["visits_year"] = out["visits_total"] = 0; });
  group(
      out,
      [&] {
        // A status outside both lists counts only in disputes_total, so open plus done can be less
        // than the total.
        auto disputes = conn.query_one(
            "SELECT COUNT(*) AS total, "
            "SUM(CASE WHEN status IN ('待处理', '处理中') THEN 1 ELSE 0 END) AS open_count, "
            "SUM(CASE WHEN status IN ('已办结', '已调解', '办结') THEN 1 ELSE 0 END) AS done "
            "FROM disputes");
        out["disputes_open"] = disputes->integer("open_count");
        out["disputes_done"] = disputes->integer("done");
        out["disputes_total"] = disputes->integer("total");
      },
      [&] { out["disputes_open"] = out["disputes_done"] = out["disputes_total"] = 0; });
}

// Each special register is queried in its own group, so a failing table zeroes only its own key.
// Each key is the register's table name.
void add_registers(db::Connection& conn, Json& out) {
  for (const auto& kind : special_kinds()) {
    group(
        out, [&] { out[kind->table] = count_of(conn, "SELECT COUNT(*) FROM " + kind->table); },
        [&] { out[kind->table] = 0; });
  }
  group(
      out,
      [&] {
        // The three stage conditions come from shared SQL fragments applied to the party_status
        // column; members matching none of them are not counted here.
        auto party = conn.query_one(
            "SELECT SUM(CASE WHEN " + party_full_condition("party_status") +
            " THEN 1 ELSE 0 END) AS full_members, SUM(CASE WHEN " +
            party_probation_condition("party_status") +
            " THEN 1 ELSE 0 END) AS probation, SUM(CASE WHEN " +
            party_activist_condition("party_status") +
            " THEN 1 ELSE 0 END) AS activist FROM party_members");
        out["party_full"] = party->integer("full_members");
        out["party_probation"] = party->integer("probation");
        out["party_activist"] = party->integer("activist");
      },
      [&] { out["party_full"] = out["party_probation"] = out["party_activist"] = 0; });
  group(
      out,
      [&] {
        Json branches = Json::array();
        // Branches come out ordered by sort_order and then id; if the query fails, the result is
        // an empty array.
        for (const auto& row :
             conn.query(party_branch_counts_sql() + " ORDER BY b.sort_order, b.id")) {
          branches.push_back({{"id", row.integer("id")},
                              {"name", row.text("name")},
                              {"member_count", row.integer("member_count")},
                              {"full_count", row.integer("full_count")},
                              {"probation_count", row.integer("probation_count")},
                              {"activist_count", row.integer("activist_count")}});
        }
        out["party_branches"] = std::move(branches);
      },
      [&] { out["party_branches"] = Json::array(); });
  group(
      out,
      [&] {
        auto veterans = conn.query_one(
            "SELECT COUNT(*) AS total, SUM(CASE WHEN service_status IN ('现役', '现役军人') "
            "THEN 1 ELSE 0 END) AS active FROM veterans");
        out["veterans_active"] = veterans->integer("active");
        // Retired means any service status other than the two active words. For example, 30
        // veterans with 4 active give 26 retired.
        out["veterans_retired"] = veterans->integer("total") - veterans->integer("active");
      },
      [&] {
        out["veterans_active"] = 0;
        // Falls back to the count already stored under "veterans", which add_registers sets when a
        // special register has that table name, and to 0 otherwise.
        out["veterans_retired"] = out.value("veterans", int64_t{0});
      });
}

Response stats(RequestContext& ctx) {
  return village_stats(ctx.db(), today_local());
}

}  // namespace

// The parts run in this order on one JSON object, and each part only adds its own keys. The
// veterans fallback relies on add_registers having run the special-register counts first.
Json village_stats(db::Connection& conn, const Date& today) {
  Json out = Json::object();
  add_people(conn, today, out);
  add_office_work(conn, today, out);
  add_registers(conn, out);
  return out;
}

}  // namespace orvel
