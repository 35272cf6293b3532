#pragma once
// Timestamps the database fills in itself (the created_at defaults) are the server's local time
// in server mode but UTC in standalone mode (SQLite's CURRENT_TIMESTAMP). A bound compared with
// them is given in the same time, so the same instants count alike in both modes.

#include <string>

#include "base/clock.h"
#include "db/connection.h"

namespace orvel::db {

// The start of a local day as the connection's defaulted timestamps write it.
inline std::string stored_day_start(const Connection& conn, const Date& day) {
  return conn.is_sqlite() ? utc_text_of_local_midnight(day) : format_date(day) + " 00:00:00";
}

}  // namespace orvel::db
