#pragma once
// The office's desk: the workbench, the to-do list, notices and the counts of the register
// (GET /api/stats). Every call blocks until the answer: run it on a worker (worker.h).

#include "base/json.h"
#include "client/core/api.h"
#include "client/core/calls/record_page.h"

namespace orvel::client {

Json read_workbench();
Json read_stats();

// The to-do list as a page: its items, total and counts by type.
RecordPage list_todos(const Params& query);

// One page of notices for the list's query parameters.
RecordPage list_notices(const Params& query);
void add_notice(const Json& body);
void update_notice(long long id, const Json& body);
void delete_notice(long long id);

}  // namespace orvel::client
