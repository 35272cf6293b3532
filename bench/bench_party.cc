// The party roster at county scale: the generated county's party members spread over 60
// branches, the roster pages through HTTP beside the same count and page queries run on a
// connection of their own, in both database modes.

#include <httplib.h>

#include <iostream>

#include "bench_util.h"
#include "db/schema_steps.h"
#include "support/test_db.h"
#include "tools/gen/village_generator.h"

using namespace orvel;
using namespace orvel::bench;

namespace {

// Only the printed message uses this constant. The update below writes its own id % 60.
constexpr int kBranches = 60;

void measure(testing::Backend backend, const gen::Options& options, Table& table, int repeats) {
  testing::TestDb db(backend);
  int64_t branch = 0;
  {
    auto conn = db.connect();
    auto s = gen::generate(*conn, options);
    // The first upgrade brings the generated register up to the schema before the branch names are
    // rewritten.
    db::upgrade_schema(*conn);
    // The generator's four branch names per village become sixty; the schema step files them.
    conn->execute(conn->is_sqlite() ? "UPDATE party_members SET party_branch = '第' || (id % 60) "
                                      "|| '党支部', party_branch_id = NULL"
                                    : "UPDATE party_members SET party_branch = CONCAT('第', id "
                                      "% 60, '党支部'), party_branch_id = NULL");
    // Removing the stored version makes the second upgrade_schema run its steps again over the
    // renamed rows.
    conn->execute("DELETE FROM app_settings WHERE k='schema_version'");
    conn->commit();
    db::upgrade_schema(*conn);
    // The smallest id among branches named 第7党支部 is used, or 0 when none exists.
    branch = db::to_int(conn->scalar("SELECT MIN(id) FROM party_branches WHERE name='第7党支部'"))
                 .value_or(0);
    std::cout << testing::backend_name(backend) << ": " << s.party_members << " party members in "
              << kBranches << " branches\n";
  }
  auto served = serve(db.config(), testing::kAdminPassword);
  httplib::Client client("127.0.0.1", served->port());
  client.set_keep_alive(true);
  httplib::Headers auth{{"Authorization", "Bearer " + served->token}};
  auto raw_conn = db.connect();
  struct Case {
    std::string label, query, where;
  };
  // The branch case matches filed rows by id and unfiled rows, with a null or 0 id, by their
  // trimmed name.
  const Case cases[] = {
      {"roster page 1 of 50", "", ""},
      {"roster, one branch", "branch_id=" + std::to_string(branch),
       " WHERE (party_branch_id = " + std::to_string(branch) +
           " OR ((party_branch_id IS NULL OR party_branch_id = 0) AND TRIM(party_branch) = "
           "'第7党支部'))"},
      {"roster, probationers", "status=预备党员", " WHERE party_status IN ('预备', '预备党员')"},
  };
  for (const auto& c : cases) {
    // There is no warm-up request here, so the first sample counts too.
    auto http = sample_us(repeats, [&] { client.Get("/api/party/members?" + c.query, auth); });
    auto raw = sample_us(repeats, [&] {
      raw_conn->scalar("SELECT COUNT(*) FROM party_members" + c.where);
      // The page is ordered by branch, then status, then newest id first, 50 rows from offset 0.
      raw_conn->query("SELECT * FROM party_members" + c.where +
                      " ORDER BY party_branch, party_status, id DESC LIMIT 50 OFFSET 0");
    });
    double raw50 = percentile(raw, 50);
    table.row({testing::backend_name(backend) + ": " + c.label + ", p50 ms",
               fixed(percentile(http, 50) / 1000, 3), fixed(raw50 / 1000, 3) + " (raw SQL)",
               fixed(percentile(http, 50) / raw50, 2) + "x"});
  }
  // The branch list is timed through HTTP only, so its row has no baseline or ratio.
  auto branches = sample_us(repeats, [&] { client.Get("/api/party-branches", auth); });
  table.row({testing::backend_name(backend) + ": branch list with counts, p50 ms",
             fixed(percentile(branches, 50) / 1000, 3), "", ""});
}

}  // namespace

int main(int argc, char** argv) {
  gen::Options options;
  gen::preset(argc > 1 ? argv[1] : "county", &options);
  Table table({"measure", "value", "baseline", "ratio"});
  // SQLite takes 200 repeats and MariaDB 100.
  measure(testing::Backend::kSqlite, options, table, 200);
  if (testing::test_mysql_server()) {
    measure(testing::Backend::kMysql, options, table, 100);
  } else {
    std::cout << "MariaDB rows skipped: run through `make bench` to start a server\n";
  }
  std::cout << "\n";
  table.print();
  return 0;
}
