/*
 * Decides whether a disability level is grade 1 or 2 and keeps the holder's two subsidy records in
 * resident_benefits in line with that answer. is_grade_one_or_two strips blanks with
 * without_blanks and then tries the written marks, the exact short forms and a scan for a lone 1
 * or 2. sync_disability_subsidies picks one key for the holder, asks the grade test once, and then
 * handles each subsidy type on its own: it closes the current records, updates the first current
 * one, or inserts a new one.
 */
#include "features/register/disability_subsidies.h"

#include "base/clock.h"
#include "base/text.h"

namespace orvel {

namespace {

// A subsidy as stored: `type` goes into benefit_type, the column the current records are looked up
// by, and `label` into benefit_label.
struct SubsidyType {
  const char* type;
  const char* label;
};
constexpr SubsidyType kNursing{"disabled_nursing", "护理补贴"};
constexpr SubsidyType kLiving{"disabled_living", "生活补贴"};

// The unit written with every amount, on update and on insert alike.
constexpr const char* kUnit = "元/月";

std::string without_blanks(std::string_view s) {
  constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == ' ' || (c >= '\t' && c <= '\r')) continue;
    if (s.substr(i, kIdeographicSpace.size()) == kIdeographicSpace) {
      // Moves past the rest of the three-byte sequence; the loop's ++i steps over its last byte.
      i += kIdeographicSpace.size() - 1;
      continue;
    }
    out += c;
  }
  return out;
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

bool is_grade_one_or_two(std::string_view level) {
  std::string s = without_blanks(level);
  // A level that is blank or only blanks is never granted, so both subsidies end in the sync.
  if (s.empty()) return false;
  for (const char* mark :
       {"一级", "二级", "1级", "2级", "一等", "二等", "壹级", "贰级", "Ⅰ级", "Ⅱ级"}) {
    if (s.find(mark) != std::string::npos) return true;
  }
  for (const char* whole : {"一", "二", "1", "2", "Ⅰ", "Ⅱ", "I", "II"}) {
    if (s == whole) return true;
  }
  constexpr std::string_view kGrade = "级";
  // Scan for a standalone ASCII 1 or 2: "残疾2级" is accepted (2 followed by 级), and so is "等级2" (2
  // at the end). "12级" is refused, because the 2 follows a digit and the 1 is followed by "2"
  // rather than 级.
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '1' && s[i] != '2') continue;
    if (i > 0 && is_digit(s[i - 1])) continue;
    std::string_view rest = std::string_view(s).substr(i + 1);
    if (rest.empty() || rest.substr(0, kGrade.size()) == kGrade) return true;
  }
  return false;
}

void sync_disability_subsidies(db::Connection& conn, const SubsidyHolder& holder,
                               const std::string& level, double nursing_amount,
                               double living_amount, const std::string& source_ref) {
  std::string holder_condition;
  db::Value holder_key;
  // The resident id wins even when an identity number is also given; with neither, nothing is
  // written or ended at all.
  if (holder.resident_id) {
    holder_condition = "resident_id=%s";
    holder_key = *holder.resident_id;
  } else if (!trim(holder.id_card).empty()) {
    holder_condition = "id_card=%s";
    holder_key = holder.id_card;
  } else {
    return;
  }
  // The WHERE shared by the lookups of current records: the holder's key, the type, and no end
  // date.
  const std::string current = " FROM resident_benefits WHERE " + holder_condition +
                              " AND benefit_type=%s AND end_date IS NULL";
  // Decided once, so both types are always granted or ended together.
  bool granted = is_grade_one_or_two(level);
  std::string today = today_local_text();
  // NULL when no household is given, so an insert writes a NULL household_id.
  db::Value household = holder.household_id ? db::Value(*holder.household_id) : db::Value();

  for (const auto& [type, amount] :
       {std::pair{kNursing, nursing_amount}, std::pair{kLiving, living_amount}}) {
    // Every current record of the type gets today as its end date; records that already ended keep
    // theirs.
    if (!granted) {
      // Every current record of the type ends: a level below grade 2 has no such subsidy.
      conn.execute("UPDATE resident_benefits SET end_date=%s WHERE " + holder_condition +
                       " AND benefit_type=%s AND end_date IS NULL",
                   {today, holder_key, std::string(type.type)});
      continue;
    }
    // Only the lowest-id current record is updated; any further current records of the type stay
    // as they are.
    auto found = conn.query_one("SELECT id" + current + " ORDER BY id LIMIT 1",
                                {holder_key, std::string(type.type)});
    if (found) {
      std::string sql =
          "UPDATE resident_benefits SET benefit_label=%s, category=%s, amount=%s, unit=%s, "
          "name=%s, id_card=%s, source_ref=%s";
      db::Params params = {
          std::string(type.label), level,     amount, std::string(kUnit), holder.name,
          holder.id_card,          source_ref};
      // Without a household the update leaves the stored household_id untouched rather than
      // clearing it.
      if (holder.household_id) {
        sql += ", household_id=%s";
        params.push_back(household);
      }
      params.push_back(found->integer("id"));
      conn.execute(sql + " WHERE id=%s", params);
      continue;
    }
    // A new record starts today with a NULL end date and year, source 'system' and an empty
    // remark; resident_id is NULL when the holder is known only by identity number.
    conn.execute(
        "INSERT INTO resident_benefits (resident_id, household_id, id_card, name, benefit_type, "
        "benefit_label, category, amount, unit, start_date, end_date, year, source, source_ref, "
        "remark) VALUES (%s, %s, %s, %s, %s, %s, %s, %s, %s, %s, NULL, NULL, 'system', %s, '')",
        {holder.resident_id ? db::Value(*holder.resident_id) : db::Value(), household,
         holder.id_card, holder.name, std::string(type.type), std::string(type.label), level,
         amount, std::string(kUnit), today, source_ref});
  }
}

}  // namespace orvel
