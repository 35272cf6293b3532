#pragma once
// The special registers hung on residents and households (GET /api/{register}). Every call
// blocks until the answer: run it on a worker (worker.h).

#include "client/core/api.h"
#include "client/core/calls/record_page.h"

namespace orvel::client {

// One page of each register for the list's query parameters.
RecordPage list_veterans(const Params& query);
RecordPage list_dibao_households(const Params& query);
RecordPage list_tekun_households(const Params& query);
RecordPage list_disabled_persons(const Params& query);

}  // namespace orvel::client
