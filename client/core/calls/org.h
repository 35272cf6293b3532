#pragma once
// The organisation record (GET /api/org): title, village name and subtitle shown on the login
// screen and the sidebar. Readable before login. Blocks until the answer: run it on a worker
// (worker.h).

#include "base/json.h"

namespace orvel::client {

Json read_org();

}  // namespace orvel::client
