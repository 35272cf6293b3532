#pragma once
// Serves an App over HTTP/1.1, with the cross-origin policy of the API (every origin, with
// credentials, every method and header). A hostile client on the LAN cannot take it down: the
// bytes of a body are bounded whatever its framing, a slow client gets a fixed time to send
// its request, each client address may hold only so many connections, and the workers grow
// with the open connections.

#include <atomic>
#include <memory>
#include <string>

#include "http/app.h"

namespace orvel {

struct ServerOptions {
  size_t min_workers = 8;
  size_t max_workers = 512;  // every open connection holds a worker while it lasts
  size_t max_connections_per_address = 64;
  int header_time_ms = 10'000;          // for the whole request head
  int transfer_grace_ms = 10'000;       // for a body or an answer, plus time by its size
  size_t min_transfer_rate = 16 << 10;  // bytes per second a body or an answer must keep up
  int keep_alive_idle_ms = 5'000;
};

class HttpServer {
 public:
  explicit HttpServer(const App& app, ServerOptions options = {});
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds host:port (port 0: any free port). Returns false with the reason in *error.
  bool bind(const std::string& host, int port, std::string* error);
  int port() const { return port_; }
  // Serves until stop(); returns false when serving failed.
  bool listen();
  // Ends listen(), also when it is called before listen() has started; waits until it returned.
  void stop();
  bool is_running() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
  std::atomic<bool> stop_requested_{false};
  std::atomic<bool> listening_{false};
};

}  // namespace orvel
