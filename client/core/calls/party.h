#pragma once
// The party file: branches (GET, POST, PUT and DELETE /api/party-branches...), the summary
// (GET /api/party/summary), the roster (GET /api/party/members), the members' records
// (PUT and DELETE /api/party_members/{id}) and the awards (GET, POST and DELETE
// /api/party-awards...). Every call blocks until the answer: run it on a worker (worker.h).

#include "base/json.h"
#include "client/core/api.h"
#include "client/core/calls/record_page.h"

namespace orvel::client {

// branches, members_total, full_members, probationers, activists, awards_this_year.
Json party_summary();

// The branches whose name or code holds q (id, name, code, secretary_name, phone, address,
// remark, full_count, probation_count, activist_count).
RecordPage list_party_branches(const Params& query);
long long create_party_branch(const Json& body);
void update_party_branch(long long id, const Json& body);
void delete_party_branch(long long id);

// One page of the roster for the query (q, status, branch_id, page, page_size, online).
RecordPage list_party_roster(const Params& query);

// Replaces the party-member record id with body.
void update_party_member(long long id, const Json& body);
void delete_party_member(long long id);

// One page of the awards for the query (q, year, page, page_size).
RecordPage list_party_awards(const Params& query);
long long create_party_award(const Json& body);
void delete_party_award(long long id);

}  // namespace orvel::client
