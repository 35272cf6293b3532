#pragma once
// The organisation record (GET and PUT /api/org): title, village name, code, introduction and
// the office position shown on the login screen, the sidebar and the workbench. Readable before
// login. Blocks until the answer: run it on a worker (worker.h).

#include "base/json.h"

namespace orvel::client {

Json read_org();

// Saves village_name, village_code, village_intro, office_lat and office_lng (both null clears
// the position); the organisation record as saved.
Json update_org(const Json& body);

}  // namespace orvel::client
