/*
 * Builds the per-page helpers of the register lists: ids collected from rows, rows read by id put
 * back in the order of those ids, and household tag text built with one query per special register
 * rather than one per row.
 */
#include "features/register/register_tags.h"

#include <set>
#include <unordered_map>

#include "db/sql_text.h"
#include "features/register/special_kinds.h"

namespace orvel {

std::vector<int64_t> page_ids(const std::vector<db::Row>& rows, const std::string& column) {
  std::vector<int64_t> out;
  std::set<int64_t> seen;
  for (const auto& row : rows) {
    auto id = db::to_int(row[column]);
    // Null, zero, negative and repeated ids are skipped; for example, ids 5, 0, 5 and 3 give [5,
    // 3].
    if (!id || *id <= 0 || !seen.insert(*id).second) continue;
    out.push_back(*id);
  }
  return out;
}

std::vector<db::Row> in_order_of(std::vector<db::Row> rows, const std::vector<int64_t>& ids) {
  // Each row's id read once, not once per comparison of a sort.
  std::unordered_map<int64_t, db::Row*> by_id;
  // emplace keeps the first row of a repeated id, and the erase below hands each row out only
  // once; an id with no row is simply left out.
  for (auto& row : rows) by_id.emplace(row.integer("id"), &row);
  std::vector<db::Row> out;
  out.reserve(rows.size());
  for (int64_t id : ids) {
    if (auto it = by_id.find(id); it != by_id.end()) {
      out.push_back(std::move(*it->second));
      by_id.erase(it);
    }
  }
  return out;
}

std::map<int64_t, std::string> household_special_tags(db::Connection& conn,
                                                      const std::vector<int64_t>& ids) {
  std::map<int64_t, std::string> tags;
  if (ids.empty()) return tags;
  db::Params args(ids.begin(), ids.end());
  // Each special kind is queried once for the whole id list, and its tag is appended in the order
  // the kinds come back.
  for (const auto& kind : household_register_kinds(SpecialOwner::kHousehold)) {
    try {
      auto rows = conn.query("SELECT DISTINCT household_id FROM " + kind->table +
                                 " WHERE household_id IN (" + placeholders(ids.size()) + ")",
                             args);
      for (const auto& row : rows) {
        auto& tag = tags[row.integer("household_id")];
        // A household in two registers gets both tags joined by "、", such as "A、B".
        tag += (tag.empty() ? "" : "、") + kind->tag;
      }
    } catch (const db::DatabaseError&) {
      // A register that cannot be read only loses its tag.
    }
  }
  return tags;
}

std::string household_flag_tags(int64_t is_vacant, int64_t is_separated) {
  std::string out;
  if (is_vacant) out = "空挂";
  // The separator is added only when the vacant tag came first, so both flags give "空挂、人户分离" and
  // only separation gives "人户分离".
  if (is_separated) out += (out.empty() ? "" : "、") + std::string("人户分离");
  return out;
}

}  // namespace orvel
