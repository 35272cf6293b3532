// The server's memory under a day's mix at county scale: 16 keep-alive clients for a while
// (60 s unless given) send lists with random filters and pages, dossiers, and 10 % writes, to
// orvel-server running as its own process. Prints its resident memory idle, its peak under the
// load (sampled, and the kernel's high-water mark), and the requests served.
//
//   bench_mixed_load [preset] [seconds]

#include <httplib.h>

#include <atomic>
#include <fstream>
#include <iostream>
#include <mutex>
#include <random>
#include <thread>

#include "bench_util.h"
#include "support/server_process.h"
#include "support/test_db.h"
#include "tools/gen/village_generator.h"

using namespace orvel;
using namespace orvel::bench;

namespace {

// A field of /proc/<pid>/status in MiB ("VmRSS", "VmHWM").
double status_mib(pid_t pid, const std::string& field) {
  // The status file gives these fields in kB. For example, "VmRSS:   65536 kB" parses to 65536 and
  // returns 64.0. stod skips the leading spaces and stops at " kB". A missing field or file
  // returns 0.
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) / 1024.0;
  }
  return 0;
}

// These are live ids gathered before the server starts, from which the mix picks its targets at
// random.
struct Ids {
  std::vector<int64_t> residents, households, groups;
};

// One request of the mix, by the roll of a hundred-sided die.
std::string list_path(std::mt19937_64& random, const Ids& ids) {
  static const char* const surnames[] = {"%E5%BC%A0", "%E6%9D%8E", "%E7%8E%8B", "%E5%88%98"};
  static const char* const specials[] = {"party", "veteran", "disabled", "dibao", "tekun"};
  auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
  // The page number runs from 1 to 50, with 20 rows per page.
  std::string page = "&page=" + std::to_string(1 + pick(50)) + "&page_size=20";
  // Eight list kinds are equally likely, the default being case 7, plain pages 1–200. Case 1 takes
  // a group modulo the group count, so the register needs at least one village group.
  switch (pick(8)) {
    case 0: return "/api/residents?q=" + std::string(surnames[pick(4)]) + page;
    case 1:
      return "/api/residents?group_id=" + std::to_string(ids.groups[pick(ids.groups.size())]) +
             page;
    case 2: return "/api/residents?special=" + std::string(specials[pick(5)]) + page;
    case 3: return "/api/residents?age_min=60&age_max=" + std::to_string(65 + pick(30)) + page;
    case 4: return "/api/residents?gender=%E5%A5%B3" + page;
    case 5: return "/api/households?page=" + std::to_string(1 + pick(50)) + "&page_size=20";
    case 6: return "/api/houses?page=" + std::to_string(1 + pick(50)) + "&page_size=20";
    default: return "/api/residents?page=" + std::to_string(1 + pick(200)) + "&page_size=20";
  }
}

std::string token_of(int port) {
  httplib::Client client("127.0.0.1", port);
  auto login = client.Post(
      "/api/login", Json{{"username", "admin"}, {"password", testing::kAdminPassword}}.dump(),
      "application/json");
  // A failed login returns an empty token rather than stopping the run.
  if (!login || login->status != 200) return "";
  return Json::parse(login->body)["token"].get<std::string>();
}

}  // namespace

int main(int argc, char** argv) {
  gen::Options options;
  gen::preset(argc > 1 ? argv[1] : "county", &options);
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
  const int clients = 16;
  // A fresh seed is drawn and printed each run. Thread c draws from seed + c, so the streams
  // differ and a printed seed replays them.
  const uint64_t seed = std::random_device{}();
  std::cout << "seed " << seed << "\n";

  testing::TestDb db(testing::Backend::kSqlite);
  Ids ids;
  {
    auto conn = db.connect();
    auto made = gen::generate(*conn, options);
    std::cout << "SQLite " << (argc > 1 ? argv[1] : "county") << ": " << made.households
              << " households, " << made.residents << " residents\n\n";
    for (const auto& row : conn->query("SELECT id FROM residents WHERE deleted_at IS NULL"))
      ids.residents.push_back(row.integer("id"));
    for (const auto& row : conn->query("SELECT id FROM households WHERE deleted_at IS NULL"))
      ids.households.push_back(row.integer("id"));
    for (const auto& row : conn->query("SELECT id FROM village_groups"))
      ids.groups.push_back(row.integer("id"));
  }

  testing::TempDir home("orvel-load");
  testing::ServerProcess server(home.path(), db.config());
  // A port of 0 is how the process helper reports that the server never listened.
  if (server.port() == 0) {
    std::cerr << "orvel-server did not start\n";
    return 1;
  }
  std::string token = token_of(server.port());
  // Idle memory is read after login and before any load.
  double idle = status_mib(server.pid(), "VmRSS");
  // The generated register is brought up to the schema at start, with a large page cache for
  // its fills: that peak is the start's, not the mix's. Writing 5 to clear_refs starts the
  // kernel's high-water mark again.
  double start_peak = status_mib(server.pid(), "VmHWM");
  std::ofstream(std::string("/proc/") + std::to_string(server.pid()) + "/clear_refs") << "5";

  std::atomic<bool> running = true;
  // The read-then-store below is not one atomic step, but only the sampler thread writes the
  // value.
  std::atomic<double> sampled_peak = idle;
  // The sampler polls every 50 ms until running is cleared. It can catch short peaks between the
  // kernel's reset and the end.
  std::thread sampler([&] {
    while (running) {
      double now = status_mib(server.pid(), "VmRSS");
      if (now > sampled_peak) sampled_peak = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });

  // Each thread keeps its own latencies and merges them once under the mutex at exit, so the timed
  // loop takes no lock.
  std::mutex mutex;
  std::vector<double> latencies_ms;
  std::atomic<int> failures = 0, writes = 0;
  auto deadline = Clock::now() + std::chrono::seconds(seconds);
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      std::mt19937_64 random(seed + c);
      httplib::Client client("127.0.0.1", server.port());
      client.set_keep_alive(true);
      httplib::Headers auth{{"Authorization", "Bearer " + token}};
      std::vector<double> mine;
      while (Clock::now() < deadline) {
        // A roll of 0–9 is a write (10 %), 10–24 a dossier (15 %), 25–39 a resident (15 %) and
        // 40–99 a list (60 %).
        int roll = static_cast<int>(random() % 100);
        auto start = Clock::now();
        auto res = [&] {
          if (roll < 10) {
            ++writes;
            Json body{{"name", "负载" + std::to_string(writes.load())},
                      {"household_id", ids.households[random() % ids.households.size()]}};
            return client.Post("/api/residents", auth, body.dump(), "application/json");
          }
          if (roll < 25) {
            return client.Get("/api/households/" +
                                  std::to_string(ids.households[random() % ids.households.size()]) +
                                  "/dossier",
                              auth);
          }
          if (roll < 40) {
            return client.Get(
                "/api/residents/" + std::to_string(ids.residents[random() % ids.residents.size()]),
                auth);
          }
          return client.Get(list_path(random, ids), auth);
        }();
        // A request counts as failed when it gets no response or any status but 200. Its latency
        // is still recorded.
        if (!res || res->status != 200) ++failures;
        mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      }
      std::lock_guard lock(mutex);
      latencies_ms.insert(latencies_ms.end(), mine.begin(), mine.end());
    });
  }
  for (auto& t : threads) t.join();
  // The sampler is stopped only after every client has joined, so its samples cover the whole
  // load.
  running = false;
  sampler.join();
  // clear_refs reset the mark before the load, so this high-water mark covers the load period.
  double high_water = status_mib(server.pid(), "VmHWM");

  Table table({"measure", "value", "baseline", "ratio"});
  table.row({"requests per second (" + std::to_string(clients) + " clients, " +
                 std::to_string(seconds) + " s, " + std::to_string(writes.load()) + " writes)",
             fixed(latencies_ms.size() / static_cast<double>(seconds), 0), "", ""});
  table.row({"request p50 / p99 ms",
             fixed(percentile(latencies_ms, 50)) + " / " + fixed(percentile(latencies_ms, 99)),
             "", ""});
  table.row({"failed requests", std::to_string(failures.load()), "", ""});
  table.row({"orvel-server peak resident memory during its start, the schema brought up to "
             "date (MiB)",
             fixed(start_peak, 1), "", ""});
  table.row({"orvel-server resident memory idle (MiB)", fixed(idle, 1), "", ""});
  // The peak is the larger of the sampled RSS and the kernel's mark. For example, 80 MiB against
  // the 64 MiB target prints "1.25x".
  table.row({"orvel-server peak resident memory under the mix (MiB)",
             fixed(std::max<double>(sampled_peak, high_water), 1), "64 (target)",
             fixed(std::max<double>(sampled_peak, high_water) / 64.0, 2) + "x"});
  table.print();
  return 0;
}
