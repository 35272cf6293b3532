// How long GET /api/health takes while slow clients hold connections open: each slow client
// sends the first lines of a request and then one header line every 2 seconds, never finishing
// (the attack on the office LAN that needs no login). The baseline is the same health request
// with no slow client, in the same run.
//
// The slow clients come from many loopback addresses (127.0.1.x), so a bound per address
// does not turn them away and the workers must cope, and from one address (127.0.0.2), which
// the bound per address is for. The health requests come from 127.0.0.1.

#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <iostream>
#include <thread>

#include "app/server_app.h"
#include "bench_util.h"
#include "http/http_server.h"
#include "support/test_db.h"

using namespace orvel;
using namespace orvel::bench;

namespace {

constexpr auto kTrickleInterval = std::chrono::seconds(2);
constexpr auto kHealthTimeout = std::chrono::seconds(5);

// Opens `count` connections from the given source addresses (round robin) and keeps each
// trickling one header line per interval until stopped.
class SlowClients {
 public:
  SlowClients(int port, int count, const std::vector<std::string>& sources) {
    for (int i = 0; i < count; ++i) {
      int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in from{};
      from.sin_family = AF_INET;
      ::inet_pton(AF_INET, sources[i % sources.size()].c_str(), &from.sin_addr);
      ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_port = htons(static_cast<uint16_t>(port));
      ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
      if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        continue;
      }
      ::fcntl(fd, F_SETFL, O_NONBLOCK);
      send_line(fd, "GET /api/health HTTP/1.1\r\n");
      fds_.push_back(fd);
    }
    thread_ = std::thread([this] {
      int n = 0;
      while (!stop_) {
        for (int waited = 0; waited < 20 && !stop_; ++waited) {
          std::this_thread::sleep_for(kTrickleInterval / 20);
        }
        std::string line = "X-Slow-" + std::to_string(n++) + ": 1\r\n";
        for (int fd : fds_) send_line(fd, line);
      }
    });
  }
  ~SlowClients() {
    stop_ = true;
    thread_.join();
    for (int fd : fds_) ::close(fd);
  }
  size_t opened() const { return fds_.size(); }

 private:
  static void send_line(int fd, const std::string& line) {
    [[maybe_unused]] auto n = ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
  }
  std::vector<int> fds_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct HealthFigures {
  double p50_ms = 0, max_ms = 0;
  int failures = 0;
};

// Ten health requests, each on a fresh connection as a new client would open it.
HealthFigures time_health(int port) {
  std::vector<double> ms;
  int failures = 0;
  for (int i = 0; i < 10; ++i) {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(kHealthTimeout);
    client.set_read_timeout(kHealthTimeout);
    auto start = Clock::now();
    auto res = client.Get("/api/health");
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (!res || res->status != 200) ++failures;
  }
  return {percentile(ms, 50), percentile(ms, 100), failures};
}

std::vector<std::string> many_sources(int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    out.push_back("127.0.1." + std::to_string(1 + i % 250));
  }
  return out;
}

}  // namespace

int main() {
  testing::TestDb db(testing::Backend::kSqlite);
  auto server_app = build_server_app(db.config());
  HttpServer server(*server_app->app);
  std::string error;
  if (!server.bind("127.0.0.1", 0, &error)) {
    std::cerr << error << "\n";
    return 1;
  }
  std::thread serving([&] { server.listen(); });
  int port = server.port();

  Table table({"slow connections", "from", "opened", "health p50 ms", "health max ms",
               "health failures (of 10)", "baseline p50 ms"});
  auto baseline = time_health(port);
  struct Scenario {
    int count;
    std::string from;
    std::vector<std::string> sources;
  };
  const Scenario scenarios[] = {
      {40, "many addresses", many_sources(40)},
      {200, "many addresses", many_sources(200)},
      {200, "one address", {"127.0.0.2"}},
  };
  for (const auto& s : scenarios) {
    SlowClients slow(port, s.count, s.sources);
    // Let every slow client reach the server and send a line or two.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    auto figures = time_health(port);
    table.row({std::to_string(s.count), s.from, std::to_string(slow.opened()),
               fixed(figures.p50_ms), fixed(figures.max_ms), std::to_string(figures.failures),
               fixed(baseline.p50_ms)});
  }
  table.print();
  std::cout << "\nslow client: a request line, then one header line every "
            << kTrickleInterval.count() << " s; health time-out " << kHealthTimeout.count()
            << " s\n";
  server.stop();
  serving.join();
  return 0;
}
