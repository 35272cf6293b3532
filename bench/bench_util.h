#pragma once
// Small helpers of the benchmark programs: timing, percentiles, an HTTP load of keep-alive
// clients, and the printed table (each figure beside its baseline from the same run).

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "http/app.h"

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

// Peak resident memory of this process in MiB.
double peak_rss_mib();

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
