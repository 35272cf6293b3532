/*
 * Works out per-grid figures by building: households, this month's visits and visited households,
 * and disputes in total and still open. A grid's buildings come from its grid_buildings rows or,
 * failing those, from the grid's own buildings text, which normalize_buildings splits into names.
 * grid_statistics runs three queries grouped by building once, then adds them up over each grid's
 * distinct buildings. Callers build the building lists first and pass them in, as the dashboard's
 * grid heat table does.
 */
#include "features/village/grid_stats.h"

#include <algorithm>
#include <cmath>

#include "base/text.h"

namespace orvel {

// An array gives each non-null item as text. A string is split on ASCII or full-width commas. Any
// other JSON type gives nothing. Pieces are trimmed and empty ones dropped, so "1栋，2栋, ,3栋" gives
// ["1栋", "2栋", "3栋"].
std::vector<std::string> normalize_buildings(const Json& value) {
  std::vector<std::string> pieces;
  if (value.is_array()) {
    for (const auto& item : value) {
      if (!item.is_null()) pieces.push_back(json_text(item));
    }
  } else if (value.is_string()) {
    std::string text = value.get<std::string>();
    // 3 is the byte length of the full-width comma in UTF-8, so each one becomes a single ASCII
    // comma before the split.
    for (size_t at; (at = text.find("，")) != std::string::npos;) text.replace(at, 3, ",");
    for (auto piece : split(text, ',')) pieces.emplace_back(piece);
  }
  std::vector<std::string> out;
  for (const auto& piece : pieces) {
    std::string name = trim(piece);
    if (!name.empty()) out.push_back(std::move(name));
  }
  return out;
}

// Every grid read from grids (or only the one asked for) gets an entry, even an empty list. The
// same args serve both queries, since each has at most the one placeholder.
std::map<int64_t, std::vector<std::string>> grid_building_lists(db::Connection& conn,
                                                                std::optional<int64_t> only) {
  db::Params args;
  if (only) args.emplace_back(*only);
  std::map<int64_t, std::vector<std::string>> out;
  for (const auto& row :
       conn.query(std::string("SELECT grid_id, building FROM grid_buildings") +
                      (only ? " WHERE grid_id = %s" : "") + " ORDER BY grid_id, building",
                  args)) {
    out[row.integer("grid_id")].push_back(row.text("building"));
  }
  for (const auto& row : conn.query(std::string("SELECT id, buildings FROM grids") +
                                        (only ? " WHERE id = %s" : "") + " ORDER BY id",
                                    args)) {
    auto& list = out[row.integer("id")];
    // The grid's text column is used only when the grid has no grid_buildings rows; wrapping it in
    // Json sends it down the string branch.
    if (list.empty()) list = normalize_buildings(Json(row.text("buildings")));
  }
  return out;
}

Json GridStats::to_json() const {
  return Json{{"households", households},
              {"visits_month", visits_month},
              {"visited_households", visited_households},
              {"visit_rate", visit_rate},
              {"disputes_total", disputes_total},
              {"disputes_open", disputes_open}};
}

// std::nearbyint uses the current rounding mode; under the default, ties go to even. For example,
// 3.0833 becomes 30.833, rounds to 31 and gives 3.1.
double round_one_decimal(double x) {
  return std::nearbyint(x * 10.0) / 10.0;
}

namespace {

// Per building: the values of the grouped query's columns after the building.
using PerBuilding = std::map<std::string, std::vector<int64_t>>;

// The value columns must be named n0, n1 and so on. Values are added rather than set, so result
// rows whose building reads as the same text are merged into one entry.
PerBuilding per_building(db::Connection& conn, const std::string& sql, const db::Params& args,
                         size_t columns) {
  PerBuilding out;
  for (const auto& row : conn.query(sql, args)) {
    auto& values = out[row.text("building")];
    values.resize(columns);
    for (size_t i = 0; i < columns; ++i) values[i] += row.integer("n" + std::to_string(i));
  }
  return out;
}

}  // namespace

std::map<int64_t, GridStats> grid_statistics(
    db::Connection& conn, const std::map<int64_t, std::vector<std::string>>& buildings,
    const Date& month_start) {
  // A household lies in one building, so a grid's distinct households are the sum over its
  // (distinct) buildings.
  auto households = per_building(conn,
                                 "SELECT hs.building, COUNT(*) AS n0 FROM households h "
                                 "JOIN houses hs ON hs.id = h.house_id GROUP BY hs.building",
                                 {}, 1);
  // n0 counts visits since month_start and n1 counts distinct visited households. Summing n1 over
  // buildings stays distinct because each household lies in one building.
  auto visits = per_building(conn,
                             "SELECT hs.building, COUNT(*) AS n0, COUNT(DISTINCT v.household_id) "
                             "AS n1 FROM visit_records v JOIN households h ON h.id = "
                             "v.household_id JOIN houses hs ON hs.id = h.house_id WHERE "
                             "v.visit_date >= %s GROUP BY hs.building",
                             {format_date(month_start)}, 2);
  // n1 counts only the open statuses 待处理 and 处理中. The inner join leaves out disputes with no
  // household.
  auto disputes = per_building(conn,
                               "SELECT hs.building, COUNT(*) AS n0, SUM(CASE WHEN d.status IN "
                               "('待处理', '处理中') THEN 1 ELSE 0 END) AS n1 FROM disputes d "
                               "JOIN households h ON h.id = d.household_id JOIN houses hs ON "
                               "hs.id = h.house_id GROUP BY hs.building",
                               {}, 2);
  // A building with no rows in a table counts as 0.
  auto value = [](const PerBuilding& table, const std::string& building, size_t column) {
    auto it = table.find(building);
    return it == table.end() ? int64_t{0} : it->second[column];
  };
  std::map<int64_t, GridStats> out;
  for (const auto& [grid, list] : buildings) {
    GridStats s;
    // Duplicates are removed so that a building listed twice for a grid is counted once.
    std::vector<std::string> distinct = list;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    for (const auto& b : distinct) {
      s.households += value(households, b, 0);
      s.visits_month += value(visits, b, 0);
      s.visited_households += value(visits, b, 1);
      s.disputes_total += value(disputes, b, 0);
      s.disputes_open += value(disputes, b, 1);
    }
    // With no households, visit_rate keeps the value GridStats starts with. Otherwise, for
    // example, 12 visited of 40 households gives 30.0.
    if (s.households > 0) {
      s.visit_rate = round_one_decimal(static_cast<double>(s.visited_households) * 100.0 /
                                       static_cast<double>(s.households));
    }
    out[grid] = s;
  }
  return out;
}

}  // namespace orvel
