#pragma once
// The office's own registers: inspection visits, the change history, disputes, the recycle bin,
// grids and the building tree. Every call blocks until the answer: run it on a worker
// (worker.h).

#include <atomic>
#include <string>
#include <vector>

#include "base/json.h"
#include "client/core/api.h"
#include "client/core/calls/record_page.h"

namespace orvel::client {

// One page of each register for the list's query parameters.
RecordPage list_visits(const Params& query);
RecordPage list_change_logs(const Params& query);
RecordPage list_disputes(const Params& query);
RecordPage list_recycle(const Params& query);
// The households of the grid named by the parameter grid_id (taken out of the query).
RecordPage list_grid_households(const Params& query);

// A new dispute or petition, and a changed one.
void add_dispute(const Json& body);
void update_dispute(long long id, const Json& body);

// Restores or purges the records ids of entity_type ("resident" or "household") in one request,
// given up once cancelled becomes true; the number restored or purged.
long long restore_from_bin(const std::string& entity_type, const std::vector<long long>& ids,
                           const std::atomic<bool>* cancelled);
long long purge_from_bin(const std::string& entity_type, const std::vector<long long>& ids,
                         const std::atomic<bool>* cancelled);

// The grids ({"items": [...]}) with their statistics and staff; mine: those of this user.
Json list_grids(bool mine);
void add_grid(const Json& body);
void assign_grid_staff(long long grid_id, long long user_id, bool is_leader);

// Buildings with their units, rooms and households.
Json building_tree();

// A report workbook: GET path with query, given up once cancelled becomes true.
std::string report_workbook(const std::string& path, const Params& query,
                            const std::atomic<bool>* cancelled);

}  // namespace orvel::client
