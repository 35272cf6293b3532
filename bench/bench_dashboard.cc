// The dashboard, the statistics, the to-do list, the population report by grid and the grid
// list at county scale (~60,000 households, ~225,000 residents) with 200 grids over its
// buildings: through HTTP beside the same queries run in-process on a connection of their own,
// in both database modes. Warm answers are kept results; "after a write" changes the register
// before every request, so every request counts again.

#include <httplib.h>

#include <iostream>

#include "base/clock.h"
#include "bench_util.h"
#include "features/changes/population_counts.h"
#include "features/register/stats.h"
#include "features/village/dashboard.h"
#include "features/village/grid_stats.h"
#include "features/village/todos.h"
#include "features/village/workbench.h"
#include "storage/xlsx_writer.h"
#include "support/test_db.h"
#include "tools/gen/village_generator.h"

using namespace orvel;
using namespace orvel::bench;

namespace {

// 200 grids, each over a run of the register's buildings (neighbouring grids share one).
void make_grids(db::Connection& conn) {
  // The buildings are distinct and non-empty, and sorted so each grid covers a contiguous run.
  std::vector<std::string> buildings;
  for (const auto& row :
       conn.query("SELECT DISTINCT building FROM houses WHERE building <> '' ORDER BY building")) {
    buildings.push_back(row.text("building"));
  }
  const size_t grids = 200;
  // For example, 1,000 buildings give per = 5. Grid g then takes indexes 5g through 5g+5, six
  // buildings, sharing the last with the next grid. Below 200 buildings per is 1, so grid g takes
  // g and g+1, and grids past the end get none.
  size_t per = std::max<size_t>(buildings.size() / grids, 1);
  for (size_t g = 0; g < grids; ++g) {
    int64_t id =
        conn.execute("INSERT INTO grids (name) VALUES (%s)", {"网格" + std::to_string(g + 1)})
            .lastrowid.value();
    for (size_t i = g * per; i <= (g + 1) * per && i < buildings.size(); ++i) {
      conn.execute("INSERT INTO grid_buildings (grid_id, building) VALUES (%s, %s)",
                   {id, buildings[i]});
    }
  }
  // The commit makes the grids visible to the server's own connections before it starts.
  conn.commit();
}

std::string ms(const std::vector<double>& us, double p) {
  return us.empty() ? "" : fixed(percentile(us, p) / 1000, 3);
}

void measure(testing::Backend backend, const gen::Options& options, Table& table, int repeats) {
  testing::TestDb db(backend);
  {
    auto conn = db.connect();
    auto s = gen::generate(*conn, options);
    make_grids(*conn);
    std::cout << testing::backend_name(backend) << " register: " << s.households << " households, "
              << s.residents << " residents, 200 grids\n";
  }
  auto served = serve(db.config(), testing::kAdminPassword);
  httplib::Client client("127.0.0.1", served->port());
  client.set_keep_alive(true);
  client.set_read_timeout(120, 0);
  httplib::Headers auth{{"Authorization", "Bearer " + served->token}};
  auto conn = db.connect();
  std::string mode = testing::backend_name(backend);
  // One unmeasured request precedes the samples so they time kept answers.
  auto get = [&](const std::string& path) {
    client.Get(path, auth);
    return sample_us(repeats, [&] { client.Get(path, auth); });
  };
  // No warm-up is needed here because every sample starts with a committed no-op update. The
  // update's cost is included in the figure.
  auto after_write = [&](const std::string& path) {
    return sample_us(repeats, [&] {
      conn->execute("UPDATE residents SET remark = remark WHERE id = 1");
      conn->commit();
      client.Get(path, auth);
    });
  };
  // Unlike the history bench, the columns here give the warm p50 and then both percentiles of the
  // "after a write" run.
  auto row = [&](const std::string& label, const std::vector<double>& http,
                 const std::vector<double>& cold, const std::vector<double>& raw) {
    double raw50 = percentile(raw, 50);
    table.row({mode, label, ms(http, 50), ms(cold, 50), ms(cold, 99), ms(raw, 50),
               fixed(percentile(http, 50) / raw50, 2) + "x / " +
                   fixed(percentile(cold, 50) / raw50, 2) + "x"});
  };
  // The date is taken once so every in-process call counts against the same day.
  Date today = today_local();
  row("GET /api/dashboard", get("/api/dashboard"), after_write("/api/dashboard"),
      sample_us(repeats, [&] { dashboard_body(*conn, today); }));
  row("GET /api/stats", get("/api/stats"), after_write("/api/stats"),
      sample_us(repeats, [&] { village_stats(*conn, today); }));
  row("GET /api/todos", get("/api/todos"), after_write("/api/todos"),
      sample_us(repeats, [&] { todo_list(*conn, today); }));
  // workbench_answer takes a user, and the in-process run has no login, so an admin with id 1 is
  // filled in by hand.
  User admin;
  admin.id = 1;
  admin.username = "admin";
  admin.role = "admin";
  row("GET /api/workbench", get("/api/workbench"), after_write("/api/workbench"),
      sample_us(repeats, [&] { workbench_answer(*conn, today, admin); }));
  // The report's counts plus the writer alone writing a workbook of the same rows.
  row("GET /api/reports/population?group_by=grid", get("/api/reports/population?group_by=grid"),
      after_write("/api/reports/population?group_by=grid"), sample_us(repeats, [&] {
        auto groups = population_by_grid(*conn, today);
        XlsxBook book;
        book.add_sheet("分组明细");
        int r = 0;
        // The rows are numbered from 0, one per group, and carry the key, the total and the male
        // count.
        for (const auto& [key, counts] : groups.groups) {
          book.write_row(r++, {key, std::to_string(counts.total), std::to_string(counts.male)});
        }
        book.finish();
      }));
  row("GET /api/grids (200 grids)", get("/api/grids"), after_write("/api/grids"),
      sample_us(repeats, [&] {
        // The statistics are asked for the first day of the current month.
        grid_statistics(*conn, grid_building_lists(*conn), {today.year, today.month, 1});
      }));
}

}  // namespace

int main(int argc, char** argv) {
  gen::Options options;
  gen::preset(argc > 1 ? argv[1] : "county", &options);
  // Both backends use 15 repeats here.
  const int repeats = 15;
  Table table({"mode", "measure", "HTTP p50 ms (kept)", "after a write p50 ms",
               "after a write p99 ms", "raw SQL p50 ms", "HTTP / raw (kept / after a write)"});
  measure(testing::Backend::kSqlite, options, table, repeats);
  if (testing::test_mysql_server()) {
    measure(testing::Backend::kMysql, options, table, repeats);
  } else {
    std::cout << "MariaDB rows skipped: run through `make bench` to start a server\n";
  }
  std::cout << "\n";
  table.print();
  return 0;
}
