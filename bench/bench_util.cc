/*
 * Timing, load and reporting helpers for the benchmark programs. sample_us times each call of a
 * callable on the steady clock, and percentile reads a rank from a sorted copy of those samples.
 * http_load drives a loopback server from several threads until a shared deadline. serve builds
 * the API on an OS-chosen port, listens on its own thread and logs in as admin; Served's
 * destructor later stops that server and joins the thread. Memory readers use getrusage and
 * /proc/self/status, and Table pads UTF-8 cells into a pipe-delimited grid.
 */
#include "bench_util.h"

#include <httplib.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <thread>

#include "base/text.h"
#include "http/request_context.h"

namespace orvel::bench {

// Each sample covers one call through std::function, so the call overhead is part of every figure.
std::vector<double> sample_us(int calls, const std::function<void()>& fn) {
  std::vector<double> out;
  out.reserve(calls);
  for (int i = 0; i < calls; ++i) {
    auto start = Clock::now();
    fn();
    out.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  return out;
}

// Samples come by value, so sorting leaves the caller's vector alone. The index rounds
// p/100·(n−1): with 5 samples p=50 gives 2.5 → 2 (the middle) and p=99 gives 4.46 → 4. The min
// clamps p above 100; an empty set gives 0.
double percentile(std::vector<double> samples, double p) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  size_t i = static_cast<size_t>(p / 100.0 * (samples.size() - 1) + 0.5);
  return samples[std::min(i, samples.size() - 1)];
}

LoadResult http_load(int port, const std::string& path, const std::string& token, int clients,
                     std::chrono::milliseconds duration) {
  // Each thread fills its own vector and merges it under this mutex once at the end, so the lock
  // is taken once per client; failures is atomic because every thread bumps it mid-loop.
  std::mutex mutex;
  std::vector<double> latencies_ms;
  std::atomic<int> failures{0};
  auto deadline = Clock::now() + duration;
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    // Captures by reference are sound only because every thread is joined below before these
    // locals go out of scope.
    threads.emplace_back([&] {
      httplib::Client client("127.0.0.1", port);
      client.set_keep_alive(true);
      httplib::Headers headers;
      if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
      std::vector<double> mine;
      while (Clock::now() < deadline) {
        auto start = Clock::now();
        auto res = client.Get(path, headers);
        // A failed or non-200 request is still timed and pushed, so it counts in the latencies and
        // in requests per second.
        if (!res || res->status != 200) ++failures;
        mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      }
      std::lock_guard lock(mutex);
      latencies_ms.insert(latencies_ms.end(), mine.begin(), mine.end());
    });
  }
  for (auto& t : threads) t.join();
  LoadResult r;
  // Throughput divides by the requested duration, not the measured one; a request started just
  // before the deadline can finish after it.
  r.requests_per_second = latencies_ms.size() / std::chrono::duration<double>(duration).count();
  r.p50_ms = percentile(latencies_ms, 50);
  r.p99_ms = percentile(latencies_ms, 99);
  r.failures = failures;
  return r;
}

std::unique_ptr<App> static_answer_app(std::string body) {
  auto app = std::make_unique<App>();
  // body is captured by value, so the handler keeps its own copy after this function returns.
  app->add(RouteModule{"static", {{"GET", "/static", Access::kPublic, [body](RequestContext&) {
                                     return Response::bytes(body, "application/json");
                                   }}}});
  return app;
}

Served::~Served() {
  // stop comes first so listen() returns on the server thread; joining first would wait forever.
  server->stop();
  thread.join();
}

std::unique_ptr<Served> serve(Config config, const std::string& admin_password) {
  auto s = std::make_unique<Served>();
  s->app = build_server_app(std::move(config));
  s->server = std::make_unique<HttpServer>(*s->app->app);
  std::string error;
  // Port 0 lets the OS pick a free port, which server->port() then reports to the client below.
  if (!s->server->bind("127.0.0.1", 0, &error)) throw std::runtime_error(error);
  s->thread = std::thread([srv = s->server.get()] { srv->listen(); });
  httplib::Client client("127.0.0.1", s->server->port());
  auto login =
      client.Post("/api/login", Json{{"username", "admin"}, {"password", admin_password}}.dump(),
                  "application/json");
  // The login answer is read without checking it arrived; the token is the "token" member of its
  // JSON body.
  s->token = Json::parse(login->body)["token"];
  return s;
}

Input query_input(const std::string& query, const Model& model) {
  Request req;
  httplib::Params params;
  // httplib::Params is a multimap, so repeated keys survive and reach req.query in key order, not
  // the order typed.
  httplib::detail::parse_query_text(query, params);
  for (const auto& [k, v] : params) req.query.emplace_back(k, v);
  return parse_query(req, model);
}

double peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives MiB.
  return usage.ru_maxrss / 1024.0;
}

namespace {
double status_mib(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    // A line reads like "VmRSS:   12345 kB": atof skips the spaces after the colon and stops at "
    // kB", giving kB, then /1024 gives MiB. A field not found gives 0.
    if (line.rfind(field + ":", 0) == 0) return std::atof(line.c_str() + field.size() + 1) / 1024;
  }
  return 0;
}
}  // namespace

double status_peak_mib() {
  return status_mib("VmHWM");
}

void reset_peak_rss() {
  // Writing "5" to clear_refs resets the process's peak RSS (VmHWM) to the current RSS on Linux.
  std::ofstream("/proc/self/clear_refs") << "5";
}

double rss_mib() {
  return status_mib("VmRSS");
}

std::string fixed(double v, int decimals) {
  char buf[64];
  // "%.*f" takes the precision from decimals: 3.14159 with 2 gives "3.14".
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

void Table::print() const {
  // Widths count UTF-8 characters, so a Chinese cell counts one per character. Cells past the
  // header count are neither measured nor printed, and missing cells print blank.
  std::vector<size_t> widths(headers_.size(), 0);
  auto measure = [&](const std::vector<std::string>& cells) {
    for (size_t i = 0; i < cells.size() && i < widths.size(); ++i) {
      widths[i] = std::max(widths[i], utf8_length(cells[i]));
    }
  };
  measure(headers_);
  for (const auto& r : rows_) measure(r);
  auto print_row = [&](const std::vector<std::string>& cells) {
    std::string line = "|";
    for (size_t i = 0; i < widths.size(); ++i) {
      std::string cell = i < cells.size() ? cells[i] : "";
      line += " " + cell + std::string(widths[i] - utf8_length(cell), ' ') + " |";
    }
    std::cout << line << "\n";
  };
  print_row(headers_);
  std::string sep = "|";
  // w + 2 matches the one space padded on each side of every cell.
  for (auto w : widths) sep += std::string(w + 2, '-') + "|";
  std::cout << sep << "\n";
  for (const auto& r : rows_) print_row(r);
  std::cout.flush();
}

}  // namespace orvel::bench
