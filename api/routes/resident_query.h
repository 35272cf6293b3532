#pragma once
// The resident list's query: its model of query parameters and the SQL of its count and page,
// built from bound values only. Shared by the route and the benchmarks that measure it.

#include <string>

#include "core/clock.h"
#include "core/kept_results.h"
#include "core/validation.h"
#include "db/connection.h"
#include "db/value.h"

namespace orvel {

// online, life_status, q, gender, building, relation, group_id, special, age_min, age_max,
// age_mode, death_from, death_to, page, page_size (1-5000).
const Model& resident_list_model();

struct ResidentListSql {
  std::string count;
  db::Params count_args;
  std::string page_ids;  // the ids of the page, in order
  db::Params page_ids_args;
};

// Filters combined with AND; residents in the recycle bin never appear; the order keeps a
// household's residents together, head first. `today` fixes the age filter's reference date;
// `plain` tells whether the user sees identity numbers and phones in full, which `q` may then
// match in part.
ResidentListSql resident_list_sql(const Input& query, const Date& today, bool plain);

// The list's answer body, {"total", "items", "online"}. The body, the count and the page's ids
// are kept between requests while the register is unchanged (core/kept_results.h): the same
// filter and page, for a viewer who sees numbers the same way, on the same day, give the same
// answer.
KeptText resident_list_body(db::Connection& conn, const ResidentListSql& sql, bool plain,
                            const Date& today);

// The resident's own columns with those of its household, house and group, for one record.
extern const char kResidentColumns[];
extern const char kResidentJoins[];

}  // namespace orvel
