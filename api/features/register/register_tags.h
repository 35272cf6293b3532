#pragma once
// Per-page values of the register lists, computed for a whole page at once with one query per
// register table (never one query per row).

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "db/connection.h"

namespace orvel {

// Household id -> "低保户、特困户" (whichever apply). A failing register query leaves its tag out.
std::map<int64_t, std::string> household_special_tags(db::Connection& conn,
                                                      const std::vector<int64_t>& ids);

// Household flags as text: "空挂", "人户分离", joined by "、".
std::string household_flag_tags(int64_t is_vacant, int64_t is_separated);

// The ids of a page: positive whole numbers, duplicates removed, first-seen order kept.
std::vector<int64_t> page_ids(const std::vector<db::Row>& rows, const std::string& column);
// Rows read by their ids ("WHERE id IN (...)"), put in the order of those ids.
std::vector<db::Row> in_order_of(std::vector<db::Row> rows, const std::vector<int64_t>& ids);


// A resident counts as alive unless marked deceased ("去世"); empty and null count as alive.
inline constexpr const char kAliveResident[] =
    "(r.life_status IS NULL OR r.life_status = '' OR r.life_status = '在世')";
// Alive and not in the recycle bin: the living population every figure counts.
inline constexpr const char kLivingResident[] =
    "(r.life_status IS NULL OR r.life_status = '' OR r.life_status = '在世') AND "
    "r.deleted_at IS NULL";

// The whole number a counting query gives; 0 when it gives none.
inline int64_t count_of(db::Connection& conn, const std::string& sql,
                        const db::Params& args = {}) {
  return db::to_int(conn.scalar(sql, args)).value_or(0);
}

}  // namespace orvel
