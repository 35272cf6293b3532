#pragma once
// The server's houses (GET and POST /api/houses). Every call blocks until the answer: run it
// on a worker (worker.h).

#include "base/json.h"
#include "client/core/api.h"
#include "client/core/calls/record_page.h"

namespace orvel::client {

// One page of houses for the list's query parameters.
RecordPage list_houses(const Params& query);

// Creates a house (building, unit, room_no, address, remark).
void create_house(const Json& body);

}  // namespace orvel::client
