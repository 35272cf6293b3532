#pragma once
// The workbench's answer, shared by its route and the benchmark that compares the route with
// its reads.

#include "base/clock.h"
#include "base/json.h"
#include "db/connection.h"
#include "http/facilities.h"

namespace orvel {

// {"as_of", "stats", "todos" (total, summary, the first items), "my_grids" (of user),
// "notices", "roster"}.
Json workbench_answer(db::Connection& conn, const Date& today, const User& user);

}  // namespace orvel
