// The operation log at 1,000,000 entries: its pages through HTTP beside the same count and page
// queries run on a connection of their own, in both database modes.

#include <httplib.h>

#include <iostream>

#include "bench_util.h"
#include "db/schema_steps.h"
#include "support/test_db.h"
#include "tools/gen/op_log_generator.h"

using namespace orvel;
using namespace orvel::bench;

namespace {

void measure(testing::Backend backend, int64_t entries, Table& table, int repeats) {
  testing::TestDb db(backend);
  {
    auto conn = db.connect();
    // The schema is brought up to date before the entries are generated into it.
    db::upgrade_schema(*conn);
    gen::generate_op_logs(*conn, entries, 1, 400);
  }
  auto served = serve(db.config(), testing::kAdminPassword);
  httplib::Client client("127.0.0.1", served->port());
  client.set_keep_alive(true);
  client.set_read_timeout(120, 0);
  httplib::Headers auth{{"Authorization", "Bearer " + served->token}};
  auto raw_conn = db.connect();
  // The count and the page queries share this FROM, so each case's WHERE applies to both alike.
  const std::string from = " FROM op_logs o LEFT JOIN users u ON u.id = o.user_id";
  struct Case {
    std::string label, query, where;
  };
  // query is what the HTTP case sends and where is its in-process equivalent. Page 1 has neither.
  const Case cases[] = {
      {"page 1", "", ""},
      {"action=login", "action=login", " WHERE o.action = 'login'"},
      {"q=李12 (a search of every entry)", "q=%E6%9D%8E12",
       " WHERE (o.detail LIKE '%李12%' OR o.target_type LIKE '%李12%' OR u.username LIKE "
       "'%李12%' OR u.display_name LIKE '%李12%')"},
  };
  for (const auto& c : cases) {
    // There is no warm-up request here, so the first sample counts too.
    auto http = sample_us(repeats, [&] { client.Get("/api/op_logs?" + c.query, auth); });
    auto raw = sample_us(repeats, [&] {
      raw_conn->scalar("SELECT COUNT(*)" + from + c.where);
      // The page shows the newest first, 50 rows from offset 0.
      raw_conn->query("SELECT o.*, u.username, u.display_name" + from + c.where +
                      " ORDER BY o.id DESC LIMIT 50 OFFSET 0");
    });
    double raw50 = percentile(raw, 50);
    table.row({testing::backend_name(backend) + ": " + c.label + ", p50 ms",
               fixed(percentile(http, 50) / 1000, 2), fixed(raw50 / 1000, 2) + " (raw SQL)",
               fixed(percentile(http, 50) / raw50, 2) + "x"});
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The entry count comes from the first argument through atoll, with 1,000,000 by default.
  int64_t entries = argc > 1 ? std::atoll(argv[1]) : 1000000;
  std::cout << entries << " operation-log entries\n";
  Table table({"measure", "value", "baseline", "ratio"});
  measure(testing::Backend::kSqlite, entries, table, 30);
  if (testing::test_mysql_server()) {
    // MariaDB gets half of SQLite's 30 repeats.
    measure(testing::Backend::kMysql, entries, table, 15);
  } else {
    std::cout << "MariaDB rows skipped: run through `make bench` to start a server\n";
  }
  table.print();
  return 0;
}
