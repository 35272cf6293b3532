#pragma once
// The dashboard's answer, made from the database's own counts (also run by the benchmark as
// the baseline of the route).

#include <string>

#include "base/clock.h"
#include "db/connection.h"

namespace orvel {

// The JSON text of GET /api/dashboard for the day.
std::string dashboard_body(db::Connection& conn, const Date& today);

}  // namespace orvel
