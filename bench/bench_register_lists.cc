// The register at county scale (~60,000 households, ~200,000 residents): the resident list
// through HTTP beside the same SQL run in-process, throughput beside a static answer of the
// same size, the household dossier, the list on MariaDB beside the raw MariaDB query, the start
// of orvel-server on the county database, and peak memory.

#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <fstream>
#include <iostream>
#include <thread>

#include "base/clock.h"
#include "base/paths.h"
#include "bench_util.h"
#include "resident_list_timing.h"
#include "http/http_server.h"
#include "support/test_db.h"
#include "tools/gen/village_generator.h"

// The inherited environment, copied in full into the spawned server's environment before the three
// settings it needs are added.
extern char** environ;

using namespace orvel;
using namespace orvel::bench;

namespace {

// One resident-list case: the label names the row in the table, and the query is appended to
// /api/residents? unchanged, with non-ASCII values already percent-encoded.
struct ListCase {
  std::string label, query;
};

// Shared by list_rows, which adds an identity-number case to its own copy, and by
// start_to_healthy, which sends each query once to the spawned server so its peak memory covers
// these lists.
const std::vector<ListCase> kCases = {
    {"page 1 of 20", "page_size=20"},
    {"page 1 of 500", "page_size=500"},
    {"q=张 (20)", "q=%E5%BC%A0&page_size=20"},
    {"q=张伟 (20)", "q=%E5%BC%A0%E4%BC%9F&page_size=20"},
    {"q=0101 digits (20)", "q=0101&page_size=20"},
    {"group_id (20)", "group_id=37&page_size=20"},
    {"gender=女 (20)", "gender=%E5%A5%B3&page_size=20"},
    {"relation=户主 (20)", "relation=%E6%88%B7%E4%B8%BB&page_size=20"},
    {"life_status=去世 (20)", "life_status=%E5%8E%BB%E4%B8%96&page_size=20"},
    {"special=party (20)", "special=party&page_size=20"},
    {"age 60-70 (20)", "age_min=60&age_max=70&page_size=20"},
    {"page 200 of 20", "page=200&page_size=20"},
};

// Kept counts and pages answer the warm requests; "after a write" changes the register before
// every request, so each one counts and orders again. The raw baseline is the page's SQL run
// in-process: its count and its ordered page of ids. The last column holds "after a write"
// against the raw group_id page, a walk of 20 index entries: the floor of any list.
// Returns the raw group_id page, the floor the other lists are held against.
double list_rows(Served& served, const testing::TestDb& db, const std::string& mode, Table& table,
                 int repeats) {
  httplib::Client client("127.0.0.1", served.port());
  client.set_keep_alive(true);
  httplib::Headers auth{{"Authorization", "Bearer " + served.token}};
  auto conn = db.connect();
  std::vector<std::vector<std::string>> rows;
  std::vector<double> after_write;
  double floor = 0;
  // A clerk's most common search: a living resident's whole identity number.
  auto cases = kCases;
  // The 18-character identity number of a living resident, taken at OFFSET 1000 in id order so the
  // search does not hit the first rows inserted.
  std::string number = db::to_text(conn->scalar(
      "SELECT id_card FROM residents WHERE deleted_at IS NULL AND (life_status IS NULL OR "
      "life_status IN ('', '在世')) AND CHAR_LENGTH(id_card) = 18 ORDER BY id LIMIT 1 OFFSET 1000"));
  cases.push_back({"q=identity number (20)", "q=" + number + "&page_size=20"});
  for (const auto& c : cases) {
    std::string path = "/api/residents?" + c.query;
    // One untimed request first, so the timed requests that follow measure the warm answer.
    client.Get(path, auth);  // warm
    auto http = sample_us(repeats, [&] { client.Get(path, auth); });
    // Fewer after-a-write samples than warm ones, because each one writes first: 30 repeats give
    // 11 samples, and MariaDB's 10 give 4.
    auto [cold, raw] = time_resident_list(client, auth, *conn, c.query, repeats / 3 + 1, repeats);
    double h50 = percentile(http, 50) / 1000, r50 = percentile(raw, 50) / 1000;
    // rfind at position 0 is a prefix test, so only the "group_id (20)" case sets the floor, from
    // its raw SQL p50.
    if (c.label.rfind("group_id", 0) == 0) floor = r50;
    after_write.push_back(percentile(cold, 50) / 1000);
    rows.push_back({mode, c.label, fixed(h50), fixed(percentile(http, 99) / 1000),
                    fixed(after_write.back()), fixed(r50), fixed(percentile(raw, 99) / 1000),
                    fixed(h50 / r50) + "x"});
  }
  // The floor is only known after the group_id case has run, and earlier cases come before it, so
  // the last column is added once every case has been timed.
  for (size_t i = 0; i < rows.size(); ++i) {
    rows[i].push_back(fixed(after_write[i] / floor, 1) + "x");
    table.row(rows[i]);
  }
  return floor;
}

// The household and house lists right after a write to their tables, against the same floor.
void other_lists(Served& served, const testing::TestDb& db, const std::string& mode,
                 double floor, Table& table) {
  httplib::Client client("127.0.0.1", served.port());
  client.set_keep_alive(true);
  httplib::Headers auth{{"Authorization", "Bearer " + served.token}};
  auto conn = db.connect();
  const std::pair<const char*, const char*> lists[] = {
      {"household list page 1 of 20", "/api/households?page_size=20"},
      {"household list q=张 (20)", "/api/households?q=%E5%BC%A0&page_size=20"},
      {"house list page 1 of 20", "/api/houses?page_size=20"},
      {"house list q=12 (20)", "/api/houses?q=12&page_size=20"},
  };
  for (const auto& [label, path] : lists) {
    // Each of the ten samples includes the two updates and the commit as well as the GET, so the
    // p50 covers the write and the list that follows it.
    auto after_write = sample_us(10, [&] {
      // Setting remark to itself writes to row 1 without changing its value, so every sample sees
      // the same register.
      conn->execute("UPDATE households SET remark = remark WHERE id = 1");
      conn->execute("UPDATE houses SET remark = remark WHERE id = 1");
      conn->commit();
      client.Get(path, auth);
    });
    double p50 = percentile(after_write, 50) / 1000;
    table.row({mode + ", " + label + ", after a write p50 ms", fixed(p50),
               fixed(floor) + " (raw group_id page)", fixed(p50 / floor, 1) + "x"});
  }
}

// Returns the seconds from spawn to the first 200 from /api/health, or -1 if the spawn fails or no
// 200 arrives within 20 s; the server's peak resident memory in MiB goes to *child_peak_mib.
double start_to_healthy(const std::filesystem::path& db_path, double* child_peak_mib) {
  std::string exe = (executable_dir() / "orvel-server").string();
  // A port from 20000 to 39999 derived from the pid, so runs in separate processes are less likely
  // to collide.
  int port = 20000 + static_cast<int>(getpid() % 20000);
  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) env_strings.emplace_back(*e);
  env_strings.push_back("ORVEL_DB_MODE=sqlite");
  env_strings.push_back("ORVEL_SQLITE_PATH=" + db_path.string());
  env_strings.push_back("ORVEL_ADMIN_INITIAL_PASSWORD=not-used-here");
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string port_text = std::to_string(port);
  std::string host = "127.0.0.1";
  // posix_spawn takes char* const[], so the literals are cast and the strings give their own
  // buffers.
  char* argv[] = {exe.data(),       const_cast<char*>("--host"),
                  host.data(),      const_cast<char*>("--port"),
                  port_text.data(), nullptr};
  auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
  httplib::Client client("127.0.0.1", port);
  // A 100 ms connect timeout (0 s, 100000 µs), so each refused attempt returns quickly while the
  // server is still starting.
  client.set_connection_timeout(0, 100000);
  double seconds = -1;
  while (Clock::now() - start < std::chrono::seconds(20)) {
    auto res = client.Get("/api/health");
    if (res && res->status == 200) {
      seconds = std::chrono::duration<double>(Clock::now() - start).count();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The server's own high-water mark after it served the county lists (the rusage of a spawned
  // child would include the parent's pages it started from).
  auto login = client.Post(
      "/api/login", Json{{"username", "admin"}, {"password", testing::kAdminPassword}}.dump(),
      "application/json");
  // If login fails, the peak below is read without the lists having been served.
  if (login && login->status == 200) {
    httplib::Headers auth{
        {"Authorization", "Bearer " + Json::parse(login->body)["token"].get<std::string>()}};
    for (const auto& c : kCases) client.Get("/api/residents?" + c.query, auth);
  }
  // VmHWM is given in kB: "VmHWM:  204800 kB" parses to 204800, stopping at " kB", which gives
  // 200.0 MiB. If no such line is found, *child_peak_mib keeps the caller's value.
  std::ifstream status_file("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status_file, line)) {
    if (line.rfind("VmHWM:", 0) == 0) *child_peak_mib = std::stod(line.substr(6)) / 1024.0;
  }
  kill(pid, SIGTERM);
  int status = 0;
  // The child is reaped after SIGTERM, so it is no longer running when the function returns.
  waitpid(pid, &status, 0);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  gen::Options options;
  gen::preset(argc > 1 ? argv[1] : "county", &options);
  // SQLite uses all 30 repeats; MariaDB below gets a third of them.
  const int repeats = 30;

  testing::TestDb sqlite(testing::Backend::kSqlite);
  {
    auto conn = sqlite.connect();
    auto t0 = Clock::now();
    auto s = gen::generate(*conn, options);
    std::cout << "SQLite county: " << s.households << " households, " << s.residents
              << " residents, generated in "
              << fixed(std::chrono::duration<double>(Clock::now() - t0).count(), 1) << " s\n\n";
  }

  Table lists({"mode", "resident list", "HTTP p50 ms", "HTTP p99 ms", "after a write p50 ms",
               "raw SQL p50 ms", "raw SQL p99 ms", "HTTP / raw",
               "after a write / raw group_id page"});
  Table other({"measure", "value", "baseline", "ratio"});
  {
    auto served = serve(sqlite.config(), testing::kAdminPassword);
    // The floor returned here is the baseline for the household and house lists that follow.
    double floor = list_rows(*served, sqlite, "sqlite", lists, repeats);
    other_lists(*served, sqlite, "sqlite", floor, other);

    httplib::Client client("127.0.0.1", served->server->port());
    const std::pair<const char*, const char*> loads[] = {
        {"req/s, 16 keep-alive clients, page 1 of 20", "/api/residents?page_size=20"},
        {"req/s, 16 keep-alive clients, group_id (20)", "/api/residents?group_id=37&page_size=20"}};
    for (const auto& [label, list_path] : loads) {
      auto body = client.Get(list_path, {{"Authorization", "Bearer " + served->token}})->body;
      // A server that answers /static with the same bytes as the list, so its throughput is the
      // ceiling for a payload of that size.
      auto static_app = static_answer_app(body);
      HttpServer ceiling(*static_app);
      std::string error;
      // Port 0 lets the system pick a free port; ceiling.port() reads it back.
      ceiling.bind("127.0.0.1", 0, &error);
      std::thread ceiling_thread([&] { ceiling.listen(); });
      auto api =
          http_load(served->server->port(), list_path, served->token, 16, std::chrono::seconds(3));
      auto flat = http_load(ceiling.port(), "/static", "", 16, std::chrono::seconds(3));
      // The static server is stopped and its thread joined before the next load case builds its
      // own.
      ceiling.stop();
      ceiling_thread.join();
      // Throughput is shown as a percentage of the static ceiling: 4,000 against 20,000 req/s
      // shows "20.0 %".
      other.row({label, fixed(api.requests_per_second, 0),
                 fixed(flat.requests_per_second, 0) + " (static, same size)",
                 fixed(100 * api.requests_per_second / flat.requests_per_second, 1) + " %"});
    }

    auto conn = sqlite.connect();
    // The first 50 live households in id order; each dossier is fetched once, without a warm
    // request, and timed in milliseconds.
    auto ids =
        conn->query("SELECT id FROM households WHERE deleted_at IS NULL ORDER BY id LIMIT 50");
    std::vector<double> dossier;
    for (const auto& row : ids) {
      std::string path = "/api/households/" + row.text("id") + "/dossier";
      auto start = Clock::now();
      client.Get(path, {{"Authorization", "Bearer " + served->token}});
      dossier.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    other.row({"household dossier p50 ms", fixed(percentile(dossier, 50)), "", ""});
  }

  if (testing::test_mysql_server()) {
    testing::TestDb mysql(testing::Backend::kMysql);
    {
      auto conn = mysql.connect();
      auto t0 = Clock::now();
      gen::generate(*conn, options);
      std::cout << "MariaDB county generated in "
                << fixed(std::chrono::duration<double>(Clock::now() - t0).count(), 1) << " s\n\n";
    }
    auto t0 = Clock::now();
    // This timing covers the server's start on the freshly generated MariaDB register, which
    // includes every schema step's fill.
    auto served = serve(mysql.config(), testing::kAdminPassword);
    std::cout << "MariaDB county's first start, with every schema step's fill: "
              << fixed(std::chrono::duration<double>(Clock::now() - t0).count(), 1) << " s\n\n";
    double floor = list_rows(*served, mysql, "mariadb", lists, repeats / 3);
    other_lists(*served, mysql, "mariadb", floor, other);
  } else {
    std::cout << "MariaDB rows skipped: run through `make bench` to start a server\n\n";
  }

  // Read before the server is spawned, so this figure covers only this process's own serving.
  double own_peak = peak_rss_mib();
  double child_peak = 0;
  double started = start_to_healthy(sqlite.sqlite_path(), &child_peak);
  // The start time is divided by the 0.3 s target: 0.150 s shows "0.50x".
  other.row({"orvel-server start to healthy answer (s)", fixed(started, 3), "0.300 (target)",
             fixed(started / 0.3, 2) + "x"});
  other.row({"peak memory, orvel-server after serving the county lists (MiB)", fixed(child_peak, 1),
             "", ""});
  other.row({"peak memory, this process serving the lists (MiB)", fixed(own_peak, 1), "", ""});

  lists.print();
  std::cout << "\n";
  other.print();
  return 0;
}
