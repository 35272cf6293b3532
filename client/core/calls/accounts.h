#pragma once
// The office's accounts (GET, POST and PUT /api/users...) and the operation log
// (GET /api/op_logs). Administrators only. Every call blocks until the answer: run it on a
// worker (worker.h).

#include <set>

#include "base/json.h"
#include "client/core/api.h"
#include "client/core/calls/record_page.h"

namespace orvel::client {

// One page of accounts (id, username, display_name, role, cadre_label, committee_member_id,
// is_reimburse_clerk, has_portal_pin, status, created_at).
RecordPage list_users(const Params& query);

// The ids of the cadres bound to any account, read page by page.
std::set<long long> bound_cadre_ids();

// Creates an account from body; its new id.
long long create_user(const Json& body);

// Changes what body names of account id (display_name, role, status, password,
// is_reimburse_clerk, portal_pin, committee_member_id).
void update_user(long long id, const Json& body);

// One page of the operation log, newest first (created_at, display_name, username, action,
// target_type, target_id, detail).
RecordPage list_op_logs(const Params& query);

}  // namespace orvel::client
