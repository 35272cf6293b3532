#pragma once
// Grids and what they cover. A grid lists buildings (its grid_buildings rows, or the buildings
// text it was saved with when it has none); a household belongs to every grid listing the
// building of its house, so a household in a building of two grids counts in both and grid
// figures never add up to a village total.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/json.h"
#include "db/connection.h"

namespace orvel {

// Building names from a request: a list (its items as text) or one text ("，" read as ","),
// trimmed, blanks dropped, in order; null gives none.
std::vector<std::string> normalize_buildings(const Json& value);

// The buildings of every grid (or of the one grid given) by grid id: the grid_buildings rows by
// building name, else the grid's buildings text split at "," and "，".
std::map<int64_t, std::vector<std::string>> grid_building_lists(
    db::Connection& conn, std::optional<int64_t> only = std::nullopt);

struct GridStats {
  int64_t households = 0, visits_month = 0, visited_households = 0;
  int64_t disputes_total = 0, disputes_open = 0;
  double visit_rate = 0.0;
  Json to_json() const;
};

// The figures of each grid for the month starting at month_start, from three grouped queries
// (per building) whatever the number of grids.
std::map<int64_t, GridStats> grid_statistics(
    db::Connection& conn, const std::map<int64_t, std::vector<std::string>>& buildings,
    const Date& month_start);

// x rounded to one decimal, halves to even.
double round_one_decimal(double x);

}  // namespace orvel
