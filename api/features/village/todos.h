#pragma once
// The to-do list computed from the data: disputes not yet closed, overdue visit follow-ups,
// households without a head.

#include "base/clock.h"
#include "base/json.h"
#include "db/connection.h"

namespace orvel {

// The whole list, most urgent first: {"total", "summary" (type → count), "items"}.
Json todo_list(db::Connection& conn, const Date& today);

}  // namespace orvel
