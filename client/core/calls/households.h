#pragma once
// The server's registered households (GET and DELETE /api/households...). Every call blocks
// until the answer: run it on a worker (worker.h).

#include "client/core/api.h"
#include "client/core/calls/record_page.h"

namespace orvel::client {

// One page of households for the list's query parameters.
RecordPage list_households(const Params& query);

// Moves the household to the recycle bin.
void delete_household(long long id);

}  // namespace orvel::client
