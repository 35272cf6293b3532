#pragma once
// The resident list timed the two ways the list benches compare: through HTTP right after a
// write (the register changes before every request, so no kept result answers), and its SQL
// run in-process (the count and the ordered page of ids).

#include <httplib.h>

#include <string>
#include <vector>

#include "db/connection.h"

namespace orvel::bench {

struct ListTimes {
  std::vector<double> after_write, raw;  // microseconds
};

ListTimes time_resident_list(httplib::Client& client, const httplib::Headers& auth,
                             db::Connection& conn, const std::string& query,
                             int after_write_calls, int raw_calls);

}  // namespace orvel::bench
