// Pinyin search at county scale (~60,000 households, ~200,000 residents), in both database
// modes: the start-up fill of the keys of a register made before they existed, beside one
// plain read of every name it files; the resident list searched by initials (q=zs) beside the
// same list searched by a character (q=张), both after a write (nothing kept), through HTTP and
// as the page's SQL in-process; and the plan that serves the key lookup.

#include <httplib.h>

#include <iostream>

#include "base/clock.h"
#include "bench_util.h"
#include "resident_list_timing.h"
#include "db/schema_steps.h"
#include "support/test_db.h"
#include "tools/gen/village_generator.h"

using namespace orvel;
using namespace orvel::bench;

namespace {

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// How the database finds the names of a key range: the index, or a scan.
std::string key_lookup_plan(db::Connection& conn) {
  std::string lookup = "SELECT name FROM name_pinyin WHERE pinyin >= 'zs' AND pinyin < 'zs{'";
  std::string plan;
  if (conn.is_sqlite()) {
    for (const auto& row : conn.query("EXPLAIN QUERY PLAN " + lookup)) plan += row.text("detail");
  } else {
    for (const auto& row : conn.query("EXPLAIN " + lookup)) {
      plan += "type=" + row.text("type") + " key=" + row.text("key");
    }
  }
  return plan;
}

void measure(testing::Backend backend, const gen::Options& options, Table& fill, Table& lists,
             int repeats) {
  std::string mode = testing::backend_name(backend);
  testing::TestDb db(backend);
  {
    // The generator writes a register of the base schema, as an older version left it.
    auto conn = db.connect();
    auto s = gen::generate(*conn, options);
    std::cout << mode << ": " << s.households << " households, " << s.residents << " residents\n";
    auto read_start = Clock::now();
    size_t names = conn->query("SELECT id, name FROM residents").size() +
                   conn->query("SELECT id, head_name FROM households").size();
    double read = seconds_since(read_start);
    auto start = Clock::now();
    db::upgrade_schema(*conn);
    double upgraded = seconds_since(start);
    int64_t keys = db::to_int(conn->scalar("SELECT COUNT(*) FROM name_pinyin")).value_or(0);
    fill.row({mode, std::to_string(names), std::to_string(keys), fixed(upgraded, 1), fixed(read, 2),
              fixed(upgraded / read, 0) + "x"});
  }

  auto served = serve(db.config(), testing::kAdminPassword);
  httplib::Client client("127.0.0.1", served->port());
  client.set_keep_alive(true);
  httplib::Headers auth{{"Authorization", "Bearer " + served->token}};
  auto conn = db.connect();
  struct Case {
    std::string label, query;
  };
  const Case cases[] = {{"q=张 (20)", "q=%E5%BC%A0&page_size=20"},
                        {"q=zs (20)", "q=zs&page_size=20"},
                        {"q=zhangsan (20)", "q=zhangsan&page_size=20"}};
  double baseline = 0;
  for (const auto& c : cases) {
    std::string path = "/api/residents?" + c.query;
    auto total = Json::parse(client.Get(path, auth)->body)["total"].get<int64_t>();
    auto [http, raw] = time_resident_list(client, auth, *conn, c.query, repeats, repeats);
    double h50 = percentile(http, 50) / 1000;
    if (baseline == 0) baseline = h50;
    lists.row({mode, c.label, std::to_string(total), fixed(h50), fixed(percentile(http, 99) / 1000),
               fixed(percentile(raw, 50) / 1000), fixed(h50 / baseline, 2) + "x"});
  }
  std::cout << mode << " key lookup: " << key_lookup_plan(*conn) << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  gen::Options options;
  gen::preset(argc > 1 ? argv[1] : "county", &options);
  const int repeats = 30;
  Table fill({"mode", "residents + households", "keys filed", "start-up schema upgrade s",
              "one read of their names s", "ratio"});
  Table lists({"mode", "resident list, after a write", "total", "HTTP p50 ms", "HTTP p99 ms",
               "raw SQL p50 ms", "p50 / q=张"});
  measure(testing::Backend::kSqlite, options, fill, lists, repeats);
  if (testing::test_mysql_server()) {
    measure(testing::Backend::kMysql, options, fill, lists, repeats / 3);
  } else {
    std::cout << "MariaDB rows skipped: run through `make bench` to start a server\n";
  }
  std::cout << "\n";
  fill.print();
  std::cout << "\n";
  lists.print();
  return 0;
}
