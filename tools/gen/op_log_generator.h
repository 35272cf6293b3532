#pragma once
// An operation log as years of office work leave it: logins, record changes, exports and
// backups by the office's accounts, oldest first (ids and times ascend together).

#include <cstdint>

#include "db/connection.h"

namespace orvel::gen {

// Adds `count` entries by the accounts the database holds; the number written.
int64_t generate_op_logs(db::Connection& conn, int64_t count, uint64_t seed, int batch);

}  // namespace orvel::gen
