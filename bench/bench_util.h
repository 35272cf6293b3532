#pragma once
// Small helpers of the benchmark programs: timing, percentiles, an HTTP load of keep-alive
// clients, and the printed table (each figure beside its baseline from the same run).

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/server_app.h"
#include "http/app.h"
#include "http/http_server.h"
#include "http/validation.h"

namespace orvel::bench {

using Clock = std::chrono::steady_clock;

// Microseconds per call of fn, one sample per call.
std::vector<double> sample_us(int calls, const std::function<void()>& fn);
double percentile(std::vector<double> samples, double p);

struct LoadResult {
  double requests_per_second = 0;
  double p50_ms = 0, p99_ms = 0;
  int failures = 0;
};
// `clients` threads, each on one keep-alive connection, send GET path for the given time.
LoadResult http_load(int port, const std::string& path, const std::string& token, int clients,
                     std::chrono::milliseconds duration);

// An App answering GET /static with the body, as JSON: the ceiling the API is compared with.
std::unique_ptr<App> static_answer_app(std::string body);

// The API over a database on a loopback port, with the token of "admin" logged in with the
// given password.
struct Served {
  std::unique_ptr<ServerApp> app;
  std::unique_ptr<HttpServer> server;
  std::thread thread;
  std::string token;
  int port() const { return server->port(); }
  ~Served();
};
std::unique_ptr<Served> serve(Config config, const std::string& admin_password);

// Query parameters ("a=1&b=x") through a route's model, as the route would receive them.
Input query_input(const std::string& query, const Model& model);

// Peak resident memory of this process in MiB.
double peak_rss_mib();
// The peak of the /proc status (VmHWM), which reset_peak_rss() brings down to the memory in use
// now (Linux), so that the peak of one phase can be read; the resident memory now (VmRSS).
double status_peak_mib();
void reset_peak_rss();
double rss_mib();

class Table {
 public:
  explicit Table(std::vector<std::string> headers) : headers_(std::move(headers)) {}
  void row(std::vector<std::string> cells) { rows_.push_back(std::move(cells)); }
  void print() const;

 private:
  std::vector<std::string> headers_;
  std::vector<std::vector<std::string>> rows_;
};

std::string fixed(double v, int decimals = 2);

}  // namespace orvel::bench
