#pragma once
// Serves an App over HTTP/1.1 on a pool of worker threads, with the cross-origin policy of the
// API (every origin, with credentials, every method and header) and body limits.

#include <atomic>
#include <memory>
#include <string>

#include "core/http.h"

namespace orvel {

struct ServerOptions {
  size_t worker_threads = 32;  // keep-alive clients each hold a worker while connected
  size_t json_body_limit = 16u << 20;
  size_t upload_body_limit = 210u << 20;  // backups up to 200 MB plus the form around them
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
