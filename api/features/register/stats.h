#pragma once
// The village's figures at a glance (GET /api/stats), counted by the database; also run by the
// benchmark as the baseline of the route.

#include "base/clock.h"
#include "base/json.h"
#include "db/connection.h"

namespace orvel {

Json village_stats(db::Connection& conn, const Date& today);

}  // namespace orvel
