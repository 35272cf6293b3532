#pragma once
// The special registers hung on residents and households (GET and POST /api/{register}) and
// the party branches. Every call blocks until the answer: run it on a worker (worker.h).

#include <string>

#include "base/json.h"
#include "client/core/api.h"
#include "client/core/calls/record_page.h"

namespace orvel::client {

// One page of each register for the list's query parameters.
RecordPage list_veterans(const Params& query);
RecordPage list_dibao_households(const Params& query);
RecordPage list_tekun_households(const Params& query);
RecordPage list_disabled_persons(const Params& query);

// Adds a row to the register kind ("veterans", "dibao_households", ...).
void add_to_register(const std::string& kind, const Json& body);

// The party branches ({id, name}), up to 200.
Json party_branches();

}  // namespace orvel::client
