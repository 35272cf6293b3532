#pragma once
// The population-structure counts of the living residents outside the recycle bin, by
// building or by grid, with gender and age bands at a reference date. The database groups the
// residents (by building, gender class and what the age is read from), so the work grows with
// the number of distinct groups, never with a query per resident.

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "base/clock.h"
#include "db/connection.h"

namespace orvel {

// 人数, 男, 女, 未知性别, then the age bands 0-17, 18-35, 36-59, 60+, 未知年龄. The age comes
// from the birth date when its text begins with a real YYYY-MM-DD date, else from an identity
// number of exactly 18 characters whose first 17 are digits and whose characters 7-14 are a real
// date; completed years at the reference date, a negative age counting as 0. A 15-character
// number gives no age.
struct PopulationCounts {
  int64_t total = 0, male = 0, female = 0, other_gender = 0;
  std::array<int64_t, 5> bands{};

  void add(const PopulationCounts& other);
};

inline constexpr std::array<const char*, 5> kAgeBandLabels = {"0-17", "18-35", "36-59", "60+",
                                                              "未知年龄"};

struct PopulationGroups {
  // By group key, in code-point order.
  std::map<std::string, PopulationCounts> groups;
  // Every resident once, also when grids overlap and a resident is in two groups.
  PopulationCounts total;
};

// Groups by the trimmed building of the resident's household's house ("未填楼栋" when none).
PopulationGroups population_by_building(db::Connection& conn, const Date& reference);

// Groups by the name of every grid listing the resident's building, so that a building of two
// grids counts in both; a building of no grid is "{building}（未入网格）", "未分楼栋" standing for
// no building.
PopulationGroups population_by_grid(db::Connection& conn, const Date& reference);

}  // namespace orvel
