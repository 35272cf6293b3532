/*
 * Low-level resident writes shared by moves and death registration. They look up a resident row,
 * set household and relation together, compose the death history text, and mark a death. None of
 * them records history or checks that the row exists; callers do both within their transaction.
 */
#include "features/changes/resident_changes.h"

namespace orvel {

std::string id_text(std::optional<int64_t> id) {
  return id ? std::to_string(*id) : std::string();
}

std::optional<db::Row> find_resident(db::Connection& conn, int64_t id) {
  return conn.query_one(
      "SELECT name, relation, household_id, last_household_id, life_status FROM residents "
      "WHERE id=%s",
      {id});
}

void set_resident_household(db::Connection& conn, int64_t id, std::optional<int64_t> target,
                            const std::string& relation) {
  conn.execute("UPDATE residents SET household_id=%s, relation=%s WHERE id=%s",
               {target ? db::Value(*target) : db::Value(), relation, id});
}

std::string death_detail(const std::string& lead, const Death& death,
                         std::optional<int64_t> household) {
  std::string detail = lead + " " + death.date;
  if (!death.cause.empty()) detail += "；原因：" + death.cause;
  if (household) detail += "；已从户籍户#" + std::to_string(*household) + "移出";
  return detail;
}

void mark_deceased(db::Connection& conn, int64_t id, const Death& death,
                   std::optional<int64_t> household) {
  // household_id is cleared while last_household_id keeps the household left (NULL when there was
  // none); revive reads it back. The relation column is not touched.
  conn.execute(
      "UPDATE residents SET life_status='去世', death_date=%s, death_cause=%s, death_remark=%s, "
      "last_household_id=%s, household_id=NULL WHERE id=%s",
      {death.date, death.cause, death.remark, household ? db::Value(*household) : db::Value(), id});
}

}  // namespace orvel
