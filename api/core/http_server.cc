/*
 * Adapts the App to the HTTP library: one dispatcher serves every path for GET, POST, PUT, PATCH,
 * DELETE and OPTIONS, converting the request, letting App::handle match and run the route, and
 * writing the answer back with CORS headers. Before routing, CORS preflights are answered and
 * non-multipart bodies declared larger than the JSON limit are refused with 413. bind must come
 * before listen, and stop may come from another thread at any time.
 */
#include "core/http_server.h"

#include <httplib.h>
#include <spdlog/spdlog.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "core/text.h"

namespace orvel {

namespace {

Request convert(const httplib::Request& in) {
  Request out;
  out.method = in.method;
  out.path = in.path;
  out.body = in.body;
  out.remote_addr = in.remote_addr;
  for (const auto& [k, v] : in.headers) out.headers.emplace(to_lower_ascii(k), v);
  for (const auto& [k, v] : in.params) out.query.emplace_back(k, v);
  for (const auto& [name, part] : in.files) {
    // A part with neither file name nor content type is a plain field; any other part counts as a
    // file. Because these are assignments, a repeated name keeps only the last part seen.
    if (part.filename.empty() && part.content_type.empty()) {
      out.form[name] = part.content;
    } else {
      out.files[name] = UploadedFile{part.filename, part.content_type, part.content};
    }
  }
  return out;
}

void add_cors(const httplib::Request& req, httplib::Response& res) {
  auto origin = req.get_header_value("Origin");
  if (origin.empty()) return;
  // Credentials forbid "*": the requesting origin is echoed instead.
  res.set_header("Access-Control-Allow-Origin", origin);
  res.set_header("Access-Control-Allow-Credentials", "true");
  // Vary: Origin keeps caches from serving one origin's echoed header to another.
  res.set_header("Vary", "Origin");
}

void write(const Response& r, httplib::Response& res) {
  res.status = r.status;
  for (const auto& [k, v] : r.headers) res.set_header(k, v);
  res.set_content(r.body, r.content_type);
}

}  // namespace

struct HttpServer::Impl {
  httplib::Server server;
};

HttpServer::HttpServer(const App& app, ServerOptions options) : impl_(std::make_unique<Impl>()) {
  auto& s = impl_->server;
  size_t workers = options.worker_threads;
  s.new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
  // The library's hard cap is the larger upload limit; the JSON limit is enforced by the
  // pre-routing check below.
  s.set_payload_max_length(options.upload_body_limit);
  s.set_keep_alive_max_count(1000);
  s.set_tcp_nodelay(true);

  s.set_pre_routing_handler([options](const httplib::Request& req, httplib::Response& res) {
    // Only a real preflight (OPTIONS with Origin and a requested method) is answered here; any
    // other OPTIONS goes to the App.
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
    auto type = to_lower_ascii(req.get_header_value("Content-Type"));
    size_t length = 0;
    // A missing or unparsable Content-Length counts as 0, so the check below lets the request
    // through and only the library's upload limit applies.
    try {
      if (req.has_header("Content-Length"))
        length = std::stoull(req.get_header_value("Content-Length"));
    } catch (...) {
      length = 0;
    }
    // Multipart bodies are left to the upload limit and the route's own bound.
    if (type.rfind("multipart/", 0) != 0 && length > options.json_body_limit) {
      add_cors(req, res);
      write(Response(Json{{"detail", "请求内容过大"}}, 413), res);
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  // Captures app by reference: the App must outlive this server.
  auto dispatch = [&app](const httplib::Request& in, httplib::Response& res) {
    Request req = convert(in);
    write(app.handle(req), res);
    add_cors(in, res);
  };
  // The pattern matches every path, so all matching, 404 and 405 included, happens in App.
  s.Get(".*", dispatch);
  s.Post(".*", dispatch);
  s.Put(".*", dispatch);
  s.Patch(".*", dispatch);
  s.Delete(".*", dispatch);
  s.Options(".*", dispatch);

  s.set_error_handler([](const httplib::Request& req, httplib::Response& res) {
    // Failures the library answers itself (413 body too large, 400 malformed request...).
    if (!res.body.empty()) return;
    const char* detail = res.status == 413   ? "请求内容过大"
                         : res.status == 404 ? "Not Found"
                         : res.status == 405 ? "Method Not Allowed"
                                             : "请求格式错误";
    add_cors(req, res);
    res.set_content(Json{{"detail", detail}}.dump(-1, ' ', false, Json::error_handler_t::replace),
                    "application/json");
  });
  s.set_exception_handler(
      [](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
        try {
          if (ep) std::rethrow_exception(ep);
        } catch (const std::exception& e) {
          spdlog::error("{} {} failed: {}", req.method, req.path, e.what());
        } catch (...) {
          spdlog::error("{} {} failed", req.method, req.path);
        }
        // Every escaped exception becomes a 500 with a fixed body; its message goes only to the
        // log.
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
    if (port_ > 0) return true;
  } else if (impl_->server.bind_to_port(host, port)) {
    port_ = port;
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
  // listening_ is set before stop_requested_ is read: a stop() that came earlier is seen here, and
  // one that comes later finds listening_ true and keeps stopping the server until
  // listen_after_bind returns.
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
  // server.stop() is repeated every millisecond because one call made before the accept loop runs
  // could be missed. stop_requested_ stays set, so a later listen() returns at once.
  while (listening_) {
    impl_->server.stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

bool HttpServer::is_running() const {
  return impl_->server.is_running();
}

}  // namespace orvel
