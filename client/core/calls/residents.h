#pragma once
// The server's residents (GET and DELETE /api/residents...). Every call blocks until the
// answer: run it on a worker (worker.h).

#include "client/core/api.h"
#include "client/core/calls/record_page.h"

namespace orvel::client {

// One page of residents for the list's query parameters.
RecordPage list_residents(const Params& query);

// Moves the resident to the recycle bin.
void delete_resident(long long id);

}  // namespace orvel::client
