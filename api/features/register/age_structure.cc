#include "features/register/age_structure.h"

#include <optional>
#include <string>

#include "features/register/register_tags.h"

namespace orvel {

namespace {

int completed_years(const Date& birth, const Date& today) {
  int age = today.year - birth.year;
  if (today.month * 100 + today.day < birth.month * 100 + birth.day) --age;
  return age;
}

// The age from the birth date, else from the number's date of birth (YYYYMMDD); nothing when
// neither is a real date.
std::optional<int> age_of(const std::string& birth, const std::string& id_birth,
                          const Date& today) {
  Date d;
  if (birth.size() >= 10 && parse_iso_date(birth.substr(0, 10), &d)) {
    return completed_years(d, today);
  }
  if (id_birth.size() != 8 ||
      !parse_iso_date(
          id_birth.substr(0, 4) + "-" + id_birth.substr(4, 2) + "-" + id_birth.substr(6, 2), &d)) {
    return std::nullopt;
  }
  int age = completed_years(d, today);
  if (age < 0 || age > 120) return std::nullopt;
  return age;
}

}  // namespace

// The living residents grouped by what their age is read from (a few tens of thousands of
// groups at county scale, never a row per resident); the age of each group worked out here, by
// the calendar, so that both database modes count alike.
AgeStructure living_age_structure(db::Connection& conn, const Date& today) {
  AgeStructure out;
  for (const auto& row : conn.query(
           "SELECT SUBSTR(COALESCE(r.birth_date, ''), 1, 10) AS birth, "
           "CASE WHEN CHAR_LENGTH(r.id_card) = 15 THEN SUBSTR(r.id_card, 7, 6) "
           "WHEN CHAR_LENGTH(r.id_card) >= 14 THEN SUBSTR(r.id_card, 7, 8) ELSE '' END AS "
           "id_birth, "
           "CASE WHEN CHAR_LENGTH(r.id_card) = 15 THEN 1 ELSE 0 END AS short_id, "
           "COUNT(*) AS n FROM residents r WHERE " +
           std::string(kLivingResident) + " GROUP BY 1, 2, 3")) {
    std::string id_birth = row.text("id_birth");
    if (row.integer("short_id") == 1) id_birth = "19" + id_birth;
    auto age = age_of(row.text("birth"), id_birth, today);
    int64_t n = row.integer("n");
    size_t band = !age ? 4 : *age < 18 ? 0 : *age <= 35 ? 1 : *age <= 59 ? 2 : 3;
    out.bands[band] += n;
    for (size_t i = 0; i < kElderlyThresholds.size(); ++i) {
      if (age && *age >= kElderlyThresholds[i]) out.elderly[i] += n;
    }
  }
  return out;
}

}  // namespace orvel
