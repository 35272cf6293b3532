#include "http/http_server.h"

#include <httplib.h>
#include <malloc.h>
#include <poll.h>
#include <spdlog/spdlog.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "base/text.h"
#include "http/http_connection.h"
#include "http/worker_pool.h"

namespace orvel {

namespace {

// The request line and headers; a body is read by read_body, for the routes that take one.
Request convert(const httplib::Request& in) {
  Request out;
  out.method = in.method;
  out.path = in.path;
  out.remote_addr = in.remote_addr;
  for (const auto& [k, v] : in.headers) out.headers.emplace(to_lower_ascii(k), v);
  for (const auto& [k, v] : in.params) out.query.emplace_back(k, v);
  return out;
}

void add_cors(const httplib::Request& req, httplib::Response& res) {
  auto origin = req.get_header_value("Origin");
  if (origin.empty()) return;
  // Credentials forbid "*": the requesting origin is echoed instead.
  res.set_header("Access-Control-Allow-Origin", origin);
  res.set_header("Access-Control-Allow-Credentials", "true");
  res.set_header("Vary", "Origin");
}

// Moves the body: a downloaded workbook may be tens of megabytes.
void write(Response r, httplib::Response& res) {
  res.status = r.status;
  for (const auto& [k, v] : r.headers) res.set_header(k, v);
  res.body = std::move(r.body);
  res.headers.erase("Content-Type");
  res.set_header("Content-Type", r.content_type);
}

constexpr const char kBodyTooLarge[] = "请求内容过大";
constexpr const char kMalformed[] = "请求格式错误";

Response refusal(int status, const char* detail) {
  close_connection_after_answer();
  return Response(Json{{"detail", detail}}, status);
}

// A multipart form where JSON is expected reads, to the JSON parser, as text that is no value.
Response not_json_refusal() {
  close_connection_after_answer();
  Json error = {{"loc", Json::array({"body", 0})},
                {"msg", "Expecting value: line 1 column 1 (char 0)"},
                {"type", "value_error.jsondecode"}};
  return Response(Json{{"detail", Json::array({error})}}, 422);
}

bool is_multipart(const httplib::Request& in) {
  return to_lower_ascii(in.get_header_value("Content-Type")).rfind("multipart/", 0) == 0;
}

// Reads the body of a request the route accepts, counting the bytes as they arrive (chunked,
// compressed or multipart alike), and stops at the route's bound. Returns the refusal when the
// body is not one the route takes.
std::optional<Response> read_body(const httplib::Request& in, const httplib::ContentReader& reader,
                                  BodyRule rule, Request* req) {
  bool multipart = is_multipart(in);
  if (multipart && !rule.file_limit) return not_json_refusal();
  size_t limit = multipart ? rule.file_limit : kJsonBodyLimit;
  if (in.has_header("Content-Length") &&
      std::strtoull(in.get_header_value("Content-Length").c_str(), nullptr, 10) > limit) {
    return refusal(413, kBodyTooLarge);
  }
  size_t total = 0;
  bool too_large = false;
  auto count = [&](size_t n) {
    total += n;
    too_large = total > limit;
    return !too_large;
  };
  std::vector<httplib::MultipartFormData> parts;
  bool ok;
  if (multipart) {
    ok = reader(
        [&](const httplib::MultipartFormData& header) {
          parts.push_back(header);
          return true;
        },
        [&](const char* data, size_t n) {
          if (!count(n) || parts.empty()) return false;
          parts.back().content.append(data, n);
          return true;
        });
  } else {
    ok = reader([&](const char* data, size_t n) {
      if (!count(n)) return false;
      req->body.append(data, n);
      return true;
    });
  }
  if (too_large) return refusal(413, kBodyTooLarge);
  if (!ok) return refusal(400, kMalformed);
  for (auto& part : parts) {
    if (part.filename.empty() && part.content_type.empty()) {
      req->form[part.name] = std::move(part.content);
    } else {
      req->files[part.name] =
          UploadedFile{part.filename, part.content_type, std::move(part.content)};
    }
  }
  return std::nullopt;
}

// Serves each connection itself, below the library's HTTP parser: deadlines, the bound per
// address and a quick stop come from here.
class GuardedServer : public httplib::Server {
 public:
  explicit GuardedServer(const ServerOptions& o) {
    limits_.header_time = std::chrono::milliseconds(o.header_time_ms);
    limits_.transfer_grace = std::chrono::milliseconds(o.transfer_grace_ms);
    limits_.min_rate = std::max<size_t>(o.min_transfer_rate, 1);
    limits_.keep_alive_idle = std::chrono::milliseconds(o.keep_alive_idle_ms);
    limits_.max_per_address = o.max_connections_per_address;
  }

  void close_connections() { registry_.shut_down_all(); }

  // The library listens with a queue of 5 connections still to accept; a burst of clients
  // beyond that waits seconds for its connection. Listening again on the bound socket widens
  // the queue.
  void widen_accept_queue() {
    int sock = svr_sock_;
    if (sock != INVALID_SOCKET) ::listen(sock, SOMAXCONN);
  }

 private:
  bool process_and_close_socket(int sock) override {
    std::string address = peer_address(sock);
    bool served = false;
    if (registry_.admit(sock, address, limits_.max_per_address)) {
      served = serve(sock);
      registry_.release(sock, address);
    } else {
      refuse_busy(sock);
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return served;
  }

  bool serve(int sock) {
    ConnectionStream stream(sock, limits_);
    bool served = false;
    for (size_t count = 0; count < keep_alive_max_count_; ++count) {
      if (svr_sock_ == INVALID_SOCKET) break;
      if (count > 0 && !stream.wait_for_request(limits_.keep_alive_idle)) break;
      stream.begin_request();
      reset_connection_close();
      bool closed = false;
      served = process_request(stream, count + 1 == keep_alive_max_count_, closed, {});
      if (connection_must_close()) {
        drain_before_close(sock);
        break;
      }
      if (!served || closed) break;
    }
    return served;
  }

  // After an answer sent without reading the whole body: closing at once, with unread bytes
  // waiting, would reset the connection and could cost the client the answer. So the sending
  // side closes first and what is still coming is read and dropped, for a short while.
  static void drain_before_close(int sock) {
    ::shutdown(sock, SHUT_WR);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    char sink[16384];
    for (size_t dropped = 0; dropped < (size_t{4} << 20);) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          until - std::chrono::steady_clock::now());
      pollfd p{sock, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return;
      ssize_t n = ::recv(sock, sink, sizeof sink, MSG_DONTWAIT);
      if (n <= 0) return;
      dropped += static_cast<size_t>(n);
    }
  }

  // The answer to a connection over the bound of its address, sent without waiting.
  static void refuse_busy(int sock) {
    std::string body = Json{{"detail", "连接过多，请稍后再试"}}.dump();
    std::string answer =
        "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\n"
        "Content-Length: " +
        std::to_string(body.size()) +
        "\r\nConnection: close\r\nRetry-After: 5\r\nCache-Control: no-store\r\n"
        "X-Content-Type-Options: nosniff\r\n\r\n" +
        body;
    [[maybe_unused]] auto n =
        ::send(sock, answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  }

  ConnectionLimits limits_;
  ConnectionRegistry registry_;
};

}  // namespace

// glibc gives threads that meet on the allocator arenas of their own, up to eight per core, and
// each arena keeps the freed pages of the answers built in it: under a burst of clients that
// alone raised the resident memory by half. Two arenas serve the workers with little waiting.
static void cap_allocator_arenas() {
#ifdef __GLIBC__
  static std::once_flag once;
  std::call_once(once, [] { mallopt(M_ARENA_MAX, 2); });
#endif
}

struct HttpServer::Impl {
  explicit Impl(const ServerOptions& o) : server(o) {}
  GuardedServer server;
};

HttpServer::HttpServer(const App& app, ServerOptions options)
    : impl_(std::make_unique<Impl>(options)) {
  cap_allocator_arenas();
  auto& s = impl_->server;
  s.new_task_queue = [options] { return new WorkerPool(options.min_workers, options.max_workers); };
  s.set_payload_max_length(app.largest_body_limit());
  s.set_keep_alive_max_count(1000);
  s.set_tcp_nodelay(true);
  s.set_default_headers({{"X-Content-Type-Options", "nosniff"}, {"Cache-Control", "no-store"}});

  s.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    if (req.method == "OPTIONS" && req.has_header("Origin") &&
        req.has_header("Access-Control-Request-Method")) {
      add_cors(req, res);
      res.set_header("Access-Control-Allow-Methods",
                     "DELETE, GET, HEAD, OPTIONS, PATCH, POST, PUT");
      auto asked = req.get_header_value("Access-Control-Request-Headers");
      if (!asked.empty()) res.set_header("Access-Control-Allow-Headers", asked);
      res.set_header("Access-Control-Max-Age", "600");
      res.status = 200;
      res.set_content("OK", "text/plain");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (req.has_header("Content-Length") &&
        (req.get_header_value_count("Content-Length") != 1 ||
         !is_all_digits(req.get_header_value("Content-Length")))) {
      write(refusal(400, kMalformed), res);
      add_cors(req, res);
      return httplib::Server::HandlerResponse::Handled;
    }
    bool takes_body = req.method == "POST" || req.method == "PUT" || req.method == "PATCH" ||
                      req.method == "DELETE";
    bool has_body =
        req.has_header("Transfer-Encoding") ||
        (req.has_header("Content-Length") && req.get_header_value("Content-Length") != "0");
    // The library leaves the body of other methods unread: it must not be taken for the next
    // request on the connection.
    if (!takes_body && has_body) close_connection_after_answer();
    return httplib::Server::HandlerResponse::Unhandled;
  });

  auto dispatch = [&app](const httplib::Request& in, httplib::Response& res) {
    Request req = convert(in);
    write(app.handle(req), res);
    add_cors(in, res);
  };
  auto dispatch_with_body = [&app](const httplib::Request& in, httplib::Response& res,
                                   const httplib::ContentReader& reader) {
    Request req = convert(in);
    int miss = 404;
    const App::Route* route = app.find(req, &miss);
    Response answer;
    if (!route) {
      close_connection_after_answer();
      answer = route_miss_response(miss);
    } else if (auto refused = read_body(in, reader, route->entry.body, &req)) {
      answer = std::move(*refused);
    } else {
      answer = app.run(*route, req);
    }
    write(std::move(answer), res);
    add_cors(in, res);
  };
  s.Get(".*", dispatch);
  s.Options(".*", dispatch);
  s.Post(".*", dispatch_with_body);
  s.Put(".*", dispatch_with_body);
  s.Patch(".*", dispatch_with_body);
  s.Delete(".*", dispatch_with_body);

  s.set_error_handler([](const httplib::Request& req, httplib::Response& res) {
    // Failures the library answers itself (400 malformed request, 415 unknown encoding...).
    if (!res.body.empty()) return;
    const char* detail = res.status == 413   ? kBodyTooLarge
                         : res.status == 404 ? "Not Found"
                         : res.status == 405 ? "Method Not Allowed"
                                             : kMalformed;
    add_cors(req, res);
    res.set_content(Json{{"detail", detail}}.dump(-1, ' ', false, Json::error_handler_t::replace),
                    "application/json");
  });
  s.set_exception_handler(
      [](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
        std::string where = req.method + " " + utf8_prefix(req.path, 120);
        try {
          if (ep) std::rethrow_exception(ep);
        } catch (const std::exception& e) {
          spdlog::error("{} failed: {}", where, utf8_prefix(e.what(), 200));
        } catch (...) {
          spdlog::error("{} failed", where);
        }
        res.status = 500;
        res.set_content(R"({"detail":"Internal Server Error"})", "application/json");
      });
}

HttpServer::~HttpServer() {
  stop();
}

bool HttpServer::bind(const std::string& host, int port, std::string* error) {
  errno = 0;
  if (port == 0) {
    port_ = impl_->server.bind_to_any_port(host);
    if (port_ > 0) {
      impl_->server.widen_accept_queue();
      return true;
    }
  } else if (impl_->server.bind_to_port(host, port)) {
    port_ = port;
    impl_->server.widen_accept_queue();
    return true;
  }
  if (error) {
    int err = errno;
    *error =
        "无法监听 " + host + ":" + std::to_string(port) +
        (err ? std::string("（") + std::strerror(err) + "）" : std::string("（端口可能已被占用）"));
  }
  return false;
}

bool HttpServer::listen() {
  // The flags close the window in which the library would miss a stop() that came before its
  // accept loop was running.
  listening_ = true;
  if (stop_requested_) {
    listening_ = false;
    return true;
  }
  bool ok = impl_->server.listen_after_bind();
  listening_ = false;
  return ok;
}

void HttpServer::stop() {
  stop_requested_ = true;
  while (listening_) {
    impl_->server.stop();
    impl_->server.close_connections();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

bool HttpServer::is_running() const {
  return impl_->server.is_running();
}

}  // namespace orvel
