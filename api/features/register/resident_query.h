#pragma once
// The resident list's query: its model of query parameters and its paged list, built from
// bound values only. Shared by the route and the benchmarks that measure it.

#include <string>
#include <vector>

#include "base/clock.h"
#include "db/connection.h"
#include "db/value.h"
#include "http/kept_results.h"
#include "http/paged_list.h"
#include "http/validation.h"

namespace orvel {

// online, life_status, q, gender, building, relation, group_id, special, age_min, age_max,
// age_mode, death_from, death_to, page, page_size (1-5000).
const Model& resident_list_model();

// The list: filters combined with AND; residents in the recycle bin never appear; the order
// keeps a household's residents together, head first; counts and pages kept while the register
// is unchanged. `today` fixes the age filter's reference date; `plain` tells whether the user
// sees identity numbers and phones in full, which `q` may then match in part.
PagedList resident_list(const Input& query, const Date& today, bool plain);

// The list's answer body, {"total", "items", "online"}, kept between requests while the
// register is unchanged (http/kept_results.h): the same filter and page, for a viewer who sees
// numbers the same way, on the same day, give the same answer.
KeptText resident_list_body(db::Connection& conn, const PagedList& list, const Input& query,
                            bool plain, const Date& today);

// The residents of ids in that order, with every column the list shows (their household,
// house, group, and the household they last lived in).
std::vector<db::Row> read_page_rows(db::Connection& conn, const std::vector<int64_t>& ids);

// "SELECT" with the resident's own columns (`own`) and those of its household, house and group.
std::string resident_columns(std::string_view own = "r.*");
extern const char kResidentJoins[];

}  // namespace orvel
