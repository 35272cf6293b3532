#pragma once
// The villager groups (GET, POST, PUT and DELETE /api/groups...). Every call blocks until the
// answer: run it on a worker (worker.h).

#include "base/json.h"
#include "client/core/api.h"
#include "client/core/calls/record_page.h"

namespace orvel::client {

// One page of groups for the list's query parameters, each with its household_count.
RecordPage list_groups(const Params& query);

// The groups offered as choices: the answer's items, each with id and name; an empty list when
// the answer has none.
Json group_options();

// Creates a group from body (name, code, leader_name, phone, remark, sort_order); its new id.
long long create_group(const Json& body);

// Replaces the six fields of group id with those of body.
void update_group(long long id, const Json& body);

// Deletes group id; refused while households outside the recycle bin belong to it.
void delete_group(long long id);

// The group's households, newest first, up to 200 of them (id, household_no, head_name,
// house_address, ...); total counts them all.
RecordPage group_households(long long id);

}  // namespace orvel::client
