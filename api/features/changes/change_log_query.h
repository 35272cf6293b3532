#pragma once
// The change history listing's query: its model of query parameters and its paged list, built
// from bound values only. Shared by the route and the benchmark that measures it.

#include <vector>

#include "db/connection.h"
#include "http/paged_list.h"
#include "http/validation.h"

namespace orvel {

// entity_type, entity_id, action, q, online, page, page_size (1-200, default 50).
const Model& change_log_list_model();

// Entries matching the filters, newest first; counts and pages of ids kept while the history and
// the accounts are unchanged. `plain` tells whether the user sees identity numbers and phones in
// full: otherwise q matches the values of such entries only whole.
PagedList change_log_list(const Input& query, bool plain);

// The page's entries with the acting user's username and display_name.
std::vector<db::Row> change_log_page(db::Connection& conn, const PagedList& list,
                                     const Input& query);

}  // namespace orvel
