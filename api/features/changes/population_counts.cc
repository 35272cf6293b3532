#include "features/changes/population_counts.h"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "base/id_card.h"
#include "base/text.h"
#include "features/register/register_tags.h"
#include "features/village/grid_stats.h"

namespace orvel {

void PopulationCounts::add(const PopulationCounts& other) {
  total += other.total;
  male += other.male;
  female += other.female;
  other_gender += other.other_gender;
  for (size_t i = 0; i < bands.size(); ++i) bands[i] += other.bands[i];
}

namespace {

constexpr size_t kNoAge = 4;

// The expression with every digit removed: empty exactly when it held digits only. REPLACE reads
// the same in both database modes, where a pattern match would not.
std::string without_digits(std::string expression) {
  for (char digit = '0'; digit <= '9'; ++digit) {
    expression = "REPLACE(" + expression + ", '" + digit + "', '')";
  }
  return expression;
}

// The living residents outside the bin, grouped by what the counts need: the untrimmed building
// (trimmed here, where both modes trim alike), the gender class (1 男, 2 女, 0 other), the birth
// date's first ten characters and the date of birth an identity number of the accepted form
// carries (empty otherwise).
std::string grouped_residents_sql() {
  return "SELECT COALESCE(ho.building, '') AS building, "
         "CASE WHEN r.gender = '男' THEN 1 WHEN r.gender = '女' THEN 2 ELSE 0 END AS gender, "
         "SUBSTR(COALESCE(r.birth_date, ''), 1, 10) AS birth, "
         "CASE WHEN CHAR_LENGTH(r.id_card) = 18 AND " +
         without_digits("SUBSTR(r.id_card, 1, 17)") +
         " = '' THEN SUBSTR(r.id_card, 7, 8) ELSE '' END AS id_birth, "
         "COUNT(*) AS n FROM residents r "
         "LEFT JOIN households h ON h.id = r.household_id AND h.deleted_at IS NULL "
         "LEFT JOIN houses ho ON ho.id = h.house_id WHERE r.deleted_at IS NULL AND " +
         std::string(kAliveResident) + " GROUP BY 1, 2, 3, 4";
}

std::optional<Date> birth_of(const std::string& birth, const std::string& id_birth) {
  Date d;
  if (birth.size() == 10 && parse_iso_date(birth, &d)) return d;
  if (id_birth.size() == 8 &&
      parse_iso_date(
          id_birth.substr(0, 4) + "-" + id_birth.substr(4, 2) + "-" + id_birth.substr(6, 2), &d)) {
    return d;
  }
  return std::nullopt;
}

size_t band_of(const std::string& birth, const std::string& id_birth, const Date& reference) {
  auto born = birth_of(birth, id_birth);
  if (!born) return kNoAge;
  int age = std::max(0, full_years(*born, reference));
  return age < 18 ? 0 : age <= 35 ? 1 : age <= 59 ? 2 : 3;
}

// The counts of each trimmed building, from one grouped query. Many groups share their birth
// values, so each pair's band is worked out once.
std::map<std::string, PopulationCounts> counts_by_building(db::Connection& conn,
                                                           const Date& reference) {
  std::map<std::string, PopulationCounts> out;
  std::map<std::pair<std::string, std::string>, size_t> bands;
  for (const auto& row : conn.query(grouped_residents_sql())) {
    std::string birth = row.text("birth"), id_birth = row.text("id_birth");
    auto known = bands.find({birth, id_birth});
    if (known == bands.end()) {
      known = bands.emplace(std::pair{birth, id_birth}, band_of(birth, id_birth, reference)).first;
    }
    int64_t n = row.integer("n");
    PopulationCounts& counts = out[trim(row.text("building"))];
    counts.total += n;
    int64_t gender = row.integer("gender");
    (gender == 1 ? counts.male : gender == 2 ? counts.female : counts.other_gender) += n;
    counts.bands[known->second] += n;
  }
  return out;
}

PopulationCounts sum_of(const std::map<std::string, PopulationCounts>& counts) {
  PopulationCounts total;
  for (const auto& [building, c] : counts) total.add(c);
  return total;
}

// The names of the grids listing each building.
std::map<std::string, std::set<std::string>> grids_by_building(db::Connection& conn) {
  std::map<int64_t, std::string> names;
  for (const auto& row : conn.query("SELECT id, name FROM grids")) {
    names[row.integer("id")] = row.text("name");
  }
  std::map<std::string, std::set<std::string>> out;
  for (const auto& [grid, buildings] : grid_building_lists(conn)) {
    // Building rows of a deleted grid stay behind it (its deletion keeps them): no grid.
    auto name = names.find(grid);
    if (name == names.end()) continue;
    for (const auto& building : buildings) out[trim(building)].insert(name->second);
  }
  return out;
}

}  // namespace

PopulationGroups population_by_building(db::Connection& conn, const Date& reference) {
  PopulationGroups out;
  for (auto& [building, counts] : counts_by_building(conn, reference)) {
    out.groups[building.empty() ? "未填楼栋" : building].add(counts);
  }
  out.total = sum_of(out.groups);
  return out;
}

PopulationGroups population_by_grid(db::Connection& conn, const Date& reference) {
  auto buildings = counts_by_building(conn, reference);
  auto grids = grids_by_building(conn);
  PopulationGroups out;
  for (const auto& [building, counts] : buildings) {
    auto listed = building.empty() ? grids.end() : grids.find(building);
    if (listed == grids.end()) {
      out.groups[(building.empty() ? "未分楼栋" : building) + "（未入网格）"].add(counts);
      continue;
    }
    for (const auto& grid : listed->second) out.groups[grid].add(counts);
  }
  // A resident lives in one building: the buildings' counts hold each resident once, where the
  // grids' rows may hold him twice.
  out.total = sum_of(buildings);
  return out;
}

}  // namespace orvel
