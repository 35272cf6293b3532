// Requests per second and latency of GET /api/me with 16 keep-alive clients, beside the same
// HTTP server answering a static body of the same size: the per-request cost of the API core
// (token check, one user read on a fresh connection) against the bare HTTP ceiling.

#include <httplib.h>

#include <iostream>
#include <thread>

#include "app/server_app.h"
#include "bench_util.h"
#include "http/http_server.h"
#include "support/test_db.h"

using namespace orvel;
using namespace orvel::bench;

namespace {

// The listening thread runs listen, so the server is stopped first and only then joined.
struct Running {
  std::unique_ptr<HttpServer> server;
  std::thread thread;
  ~Running() {
    server->stop();
    thread.join();
  }
};

// Port 0 lets the system pick a free port, which is read back through port(). The thread holds a
// raw pointer to the server, and Running owns that server until after the join.
std::unique_ptr<Running> serve(const App& app) {
  auto r = std::make_unique<Running>();
  r->server = std::make_unique<HttpServer>(app);
  std::string error;
  if (!r->server->bind("127.0.0.1", 0, &error)) throw std::runtime_error(error);
  r->thread = std::thread([s = r->server.get()] { s->listen(); });
  return r;
}

void measure(testing::Backend backend, Table& table) {
  testing::TestDb db(backend);
  auto server_app = build_server_app(db.config());
  auto api = serve(*server_app->app);
  httplib::Client client("127.0.0.1", api->server->port());
  auto login = client.Post(
      "/api/login", Json{{"username", "admin"}, {"password", testing::kAdminPassword}}.dump(),
      "application/json");
  std::string token = Json::parse(login->body)["token"];
  auto me = client.Get("/api/me", {{"Authorization", "Bearer " + token}});

  // The static server answers with the body of one real /api/me reply, so both servers send the
  // same bytes.
  auto static_app = static_answer_app(me->body);
  // This server is declared after static_app, so it is stopped before the app it serves is
  // destroyed. api and server_app are ordered the same way.
  auto ceiling = serve(*static_app);

  auto duration = std::chrono::milliseconds(3000);
  auto api_load = http_load(api->server->port(), "/api/me", token, 16, duration);
  auto static_load = http_load(ceiling->server->port(), "/static", "", 16, duration);
  // Share of static is the API rate over the static rate, in percent: 6000 against 24000 req/s
  // prints 25.0 %.
  table.row({"GET /api/me (" + testing::backend_name(backend) + ")",
             fixed(api_load.requests_per_second, 0), fixed(api_load.p50_ms), fixed(api_load.p99_ms),
             fixed(static_load.requests_per_second, 0), fixed(static_load.p50_ms),
             fixed(100 * api_load.requests_per_second / static_load.requests_per_second, 1) + " %",
             std::to_string(api_load.failures)});
}

}  // namespace

int main() {
  Table table({"route (16 keep-alive clients)", "req/s", "p50 ms", "p99 ms", "static req/s",
               "static p50 ms", "share of static", "failures"});
  measure(testing::Backend::kSqlite, table);
  // The MariaDB row is measured only when a test server is reachable.
  if (testing::test_mysql_server()) measure(testing::Backend::kMysql, table);
  table.print();
  std::cout << "\nbody size: one /api/me answer; static = the same bytes from the same HTTP core\n";
  return 0;
}
