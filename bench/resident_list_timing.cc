/*
 * Times one resident-list query two ways and returns both sample sets in ListTimes. The HTTP way
 * commits a write before every GET of /api/residents. The in-process way runs the list's count and
 * its ordered page of ids, built by resident_list from the same parsed query.
 */
#include "resident_list_timing.h"

#include "base/clock.h"
#include "bench_util.h"
#include "features/register/resident_query.h"

namespace orvel::bench {

ListTimes time_resident_list(httplib::Client& client, const httplib::Headers& auth,
                             db::Connection& conn, const std::string& query,
                             int after_write_calls, int raw_calls) {
  std::string path = "/api/residents?" + query;
  ListTimes times;
  times.after_write = sample_us(after_write_calls, [&] {
    // Setting phone to itself still commits a write on row 1 before each request.
    conn.execute("UPDATE residents SET phone = phone WHERE id = 1");
    conn.commit();
    client.Get(path, auth);
  });
  auto input = query_input(query, resident_list_model());
  auto list = resident_list(input, today_local(), true);
  times.raw = sample_us(raw_calls, [&] {
    conn.scalar(list.count_sql(conn), list.args());
    conn.query(list.page_ids_sql("r.id"), list.page_args(input));
  });
  return times;
}

}  // namespace orvel::bench
