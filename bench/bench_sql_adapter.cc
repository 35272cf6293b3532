// What the MySQL -> SQLite rewrite costs per statement, beside SQLite's own prepare of the
// rewritten statement and a simple indexed select run end to end.

#include <sqlite3.h>

#include <iostream>

#include "bench_util.h"
#include "db/connection.h"
#include "db/sql_adapter.h"
#include "db/sqlite_connection.h"
#include "support/temp_dir.h"

using namespace orvel;
using namespace orvel::bench;

int main() {
  testing::TempDir dir("orvel-bench");
  std::string path = (dir / "bench.db").string();
  {
    // The block scopes this connection, so it is released after its commit, before the raw SQLite
    // handle below opens the same file.
    auto conn = db::connect_sqlite(path);
    conn->execute(
        "CREATE TABLE residents (id INTEGER PRIMARY KEY, household_id INTEGER, name TEXT, "
        "relation TEXT, id_card TEXT)");
    conn->execute("CREATE INDEX residents_household ON residents (household_id)");
    std::vector<db::Params> rows;
    // household_id = i/4 makes 5000 households of four rows; i%4 == 0 is "户主", the rest "子". For
    // example i=5 goes to household 1 as "子".
    for (int i = 0; i < 20000; ++i) {
      rows.push_back({int64_t{i / 4}, std::string("居民"), std::string(i % 4 ? "子" : "户主"),
                      std::string("430102199001011234")});
    }
    conn->executemany(
        "INSERT INTO residents (household_id, name, relation, id_card) VALUES (%s, %s, %s, %s)",
        rows);
    // Committing here makes the rows durable in the file that the raw handle and the later
    // connection read.
    conn->commit();
  }

  // Pairs of a row label and a MySQL-style statement. The upsert names app_settings, which only
  // the raw handle below creates, so its rewritten text can prepare.
  const std::pair<const char*, const char*> statements[] = {
      {"simple select", "SELECT id, name FROM residents WHERE household_id=%s"},
      {"head first (FIELD)",
       "SELECT id, name FROM residents WHERE household_id=%s ORDER BY FIELD(relation,'户主'), id"},
      {"settings upsert",
       "INSERT INTO app_settings (k, v) VALUES (%s, %s) ON DUPLICATE KEY UPDATE v=VALUES(v)"},
      {"group_concat",
       "SELECT household_id, GROUP_CONCAT(DISTINCT name ORDER BY name SEPARATOR '、') FROM "
       "residents "
       "WHERE household_id=%s GROUP BY household_id"},
  };

  sqlite3* raw = nullptr;
  // A raw handle outside the layer, so the prepare column measures SQLite alone.
  sqlite3_open(path.c_str(), &raw);
  sqlite3_exec(raw, "CREATE TABLE app_settings (k TEXT PRIMARY KEY, v TEXT)", nullptr, nullptr,
               nullptr);

  const int kCalls = 20000;
  Table table({"statement", "adapt_sql µs (p50)", "sqlite prepare µs (p50)", "rewrite / prepare"});
  for (const auto& [name, sql] : statements) {
    // Rewritten once outside the timing, so the prepare loop times SQLite on the final text only.
    std::string adapted = db::adapt_sql(sql);
    auto rewrite = sample_us(kCalls, [&] {
      // volatile keeps the result in use, so the rewrite call cannot be dropped as dead code.
      volatile auto s = db::adapt_sql(sql).size();
      (void)s;
    });
    auto prepare = sample_us(kCalls, [&] {
      sqlite3_stmt* stmt = nullptr;
      // Length −1 makes SQLite read up to the terminating NUL; each statement is finalized so none
      // pile up across 20000 calls.
      sqlite3_prepare_v2(raw, adapted.c_str(), -1, &stmt, nullptr);
      sqlite3_finalize(stmt);
    });
    // The last column is rewrite over prepare: 2 µs against 8 µs prints 0.25.
    double r = percentile(rewrite, 50), p = percentile(prepare, 50);
    table.row({name, fixed(r), fixed(p), fixed(r / p)});
  }

  // The reference the rewrite must stay well below: a whole indexed select through the layer.
  auto conn = db::connect_sqlite(path);
  int64_t key = 0;
  // key++ % 5000 cycles through the 5000 households inserted above, so every query hits existing
  // rows through the index.
  auto whole = sample_us(kCalls, [&] {
    conn->query("SELECT id, name FROM residents WHERE household_id=%s", {key++ % 5000});
  });
  auto rewrite_simple = sample_us(kCalls, [&] {
    volatile auto s = db::adapt_sql("SELECT id, name FROM residents WHERE household_id=%s").size();
    (void)s;
  });
  sqlite3_close(raw);
  table.print();
  // The share is 100 × rewrite p50 / whole p50: 1.5 µs of 30 µs prints 5.0 %.
  std::cout << "\nindexed select through the layer: " << fixed(percentile(whole, 50))
            << " µs p50; its rewrite is "
            << fixed(100 * percentile(rewrite_simple, 50) / percentile(whole, 50), 1)
            << " % of it (target below 10 %)\n";
  return 0;
}
