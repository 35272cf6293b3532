#pragma once
// The cadre teams (GET, POST, PUT and DELETE /api/committee_members...) and the grids a grid
// worker may be put on (GET /api/grids). Every call blocks until the answer: run it on a worker
// (worker.h).

#include "base/json.h"
#include "client/core/api.h"
#include "client/core/calls/record_page.h"

namespace orvel::client {

// One page of team members for the query (q, current_only, team_type, page, page_size).
RecordPage list_team_members(const Params& query);

// Creates a member from body; its new id.
long long create_team_member(const Json& body);

// Replaces the fields body names of member id.
void update_team_member(long long id, const Json& body);

void delete_team_member(long long id);

// Every grid (id, name, grid_name), up to 200 of them, not only the user's own.
std::vector<Json> list_all_grids();

}  // namespace orvel::client
