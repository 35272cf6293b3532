#pragma once
// Facts of a database that, once true, stay true while the process runs (a table or column a
// schema step added): looked up until seen once, then known without a query. Commits ask them
// every time, so they must not cost a round trip each.

#include <functional>
#include <string>

#include "db/connection.h"

namespace orvel::db {

// True when probe() was true once for this fact of conn's database; probes again while false.
bool known_true(Connection& conn, const std::string& fact, const std::function<bool()>& probe);

}  // namespace orvel::db
