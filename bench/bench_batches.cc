// Batch death registration at county scale: one request of the most residents a batch takes
// (200) through HTTP, beside the same writes (the residents' rows and their two history
// entries) run raw in one transaction on a connection of their own, in both database modes.

#include <httplib.h>

#include <iostream>

#include "bench_util.h"
#include "support/test_db.h"
#include "tools/gen/village_generator.h"

using namespace orvel;
using namespace orvel::bench;

namespace {

constexpr int kBatch = 200;

// The next living residents with a household, not yet used by an earlier round.
std::vector<int64_t> living(db::Connection& conn, int64_t after) {
  std::vector<int64_t> ids;
  for (const auto& row : conn.query(
           "SELECT id FROM residents WHERE id > %s AND deleted_at IS NULL AND household_id IS NOT "
           "NULL AND (life_status IS NULL OR life_status <> '去世') ORDER BY id LIMIT " +
               std::to_string(kBatch),
           {after})) {
    ids.push_back(row.integer("id"));
  }
  return ids;
}

// Replays, for each resident, what a batch decease writes. The resident row is marked dead and
// moved out of its household into last_household_id, then one resident log and one household log
// naming the resident are added. The household id is read before the update clears it. Everything
// is committed once at the end, so 200 residents cost one commit.
void raw_decease(db::Connection& conn, const std::vector<int64_t>& ids) {
  for (int64_t id : ids) {
    auto r = conn.query_one("SELECT name, household_id, life_status FROM residents WHERE id=%s",
                            {id});
    conn.execute(
        "UPDATE residents SET life_status='去世', death_date=%s, death_cause='', death_remark='', "
        "last_household_id=household_id, household_id=NULL WHERE id=%s",
        {"2026-01-02", id});
    conn.execute(
        "INSERT INTO change_logs (entity_type, entity_id, action, field_name, old_value, "
        "new_value, detail, user_id) VALUES ('resident', %s, 'decease', 'life_status', '在世', "
        "'去世', 'x', 1)",
        {id});
    conn.execute(
        "INSERT INTO change_logs (entity_type, entity_id, action, field_name, old_value, "
        "new_value, detail, user_id) VALUES ('household', %s, 'decease', 'member', %s, "
        "'移出已故库', 'x', 1)",
        {(*r)["household_id"], r->text("name")});
  }
  conn.commit();
}

void measure(testing::Backend backend, const gen::Options& options, Table& table, int rounds) {
  testing::TestDb db(backend);
  {
    auto conn = db.connect();
    gen::generate(*conn, options);
  }
  auto served = serve(db.config(), testing::kAdminPassword);
  httplib::Client client("127.0.0.1", served->port());
  client.set_read_timeout(600, 0);
  httplib::Headers auth{{"Authorization", "Bearer " + served->token}};
  // This connection is separate from the server's and is used both for picking residents and for
  // the raw writes.
  auto conn = db.connect();
  std::vector<double> http, raw;
  int64_t after = 0;
  // Each round takes a fresh batch for HTTP and the next one for raw SQL, so neither side ever
  // writes residents who are already deceased.
  for (int round = 0; round < rounds; ++round) {
    auto ids = living(*conn, after);
    after = ids.back();
    auto start = Clock::now();
    auto res = client.Post("/api/residents/batch-decease", auth,
                           Json{{"resident_ids", ids}, {"death_date", "2026-01-02"}}.dump(),
                           "application/json");
    http.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (!res || res->status != 200) std::cerr << "batch failed\n";
    ids = living(*conn, after);
    after = ids.back();
    start = Clock::now();
    raw_decease(*conn, ids);
    raw.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  // The ratio is the HTTP p50 over the raw p50: 80 ms against 20 ms prints 4.00x.
  double raw50 = percentile(raw, 50);
  table.row({testing::backend_name(backend) + ": batch decease of " + std::to_string(kBatch) +
                 " residents, p50 ms",
             fixed(percentile(http, 50), 1), fixed(raw50, 1) + " (raw SQL)",
             fixed(percentile(http, 50) / raw50, 2) + "x"});
}

}  // namespace

int main(int argc, char** argv) {
  gen::Options options;
  gen::preset(argc > 1 ? argv[1] : "county", &options);
  Table table({"measure", "value", "baseline", "ratio"});
  // SQLite gets seven rounds and MariaDB five. Each round uses 400 residents, so the preset must
  // hold that many living residents with a household.
  measure(testing::Backend::kSqlite, options, table, 7);
  if (testing::test_mysql_server()) {
    measure(testing::Backend::kMysql, options, table, 5);
  } else {
    std::cout << "MariaDB rows skipped: run through `make bench` to start a server\n";
  }
  table.print();
  return 0;
}
