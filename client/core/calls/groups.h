#pragma once
// The villager groups (GET /api/groups/options). Blocks until the answer: run it on a worker
// (worker.h).

#include "base/json.h"

namespace orvel::client {

// The groups offered as choices: the answer's items, each with id and name; an empty list when
// the answer has none.
Json group_options();

}  // namespace orvel::client
