#pragma once
// The server's houses (GET /api/houses). Blocks until the answer: run it on a worker
// (worker.h).

#include "client/core/api.h"
#include "client/core/calls/record_page.h"

namespace orvel::client {

// One page of houses for the list's query parameters.
RecordPage list_houses(const Params& query);

}  // namespace orvel::client
