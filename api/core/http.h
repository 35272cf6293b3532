#pragma once
// The HTTP types route modules see. The server library underneath is hidden in http_server.cc.

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace orvel {

using Json = nlohmann::ordered_json;

struct UploadedFile {
  std::string filename;
  std::string content_type;
  std::string content;
};

struct Request {
  std::string method;
  std::string path;
  std::string body;
  std::string remote_addr;
  // Header names lower-cased.
  std::multimap<std::string, std::string> headers;
  // Query values in arrival order; a repeated name keeps every value.
  std::vector<std::pair<std::string, std::string>> query;
  std::map<std::string, std::string> path_params;
  // Multipart form parts: plain fields and files.
  std::map<std::string, std::string> form;
  std::map<std::string, UploadedFile> files;

  std::string header(std::string_view name) const;
  // The last value given for a query parameter.
  std::optional<std::string> query_value(std::string_view name) const;
};

struct Response {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;

  Response() = default;
  // A JSON answer.
  Response(const Json& json, int status_code = 200);  // NOLINT: routes return JSON directly
  static Response bytes(std::string content, std::string content_type,
                        const std::string& download_name = {});
};

// Thrown by routes to refuse a request: answered as {"detail": detail}.
struct HttpError {
  int status;
  Json detail;
};

[[noreturn]] inline void fail(int status, std::string detail) {
  throw HttpError{status, detail};
}

// Content-Disposition for a download, valid for any file name (RFC 6266 / 5987: an ASCII
// fallback and the UTF-8 name).
std::string content_disposition(const std::string& file_name);

using Handler = std::function<Response(const Request&)>;

// What a route reads from the request body. JSON routes take at most kJsonBodyLimit bytes and
// refuse a multipart form; a route that takes files accepts a multipart form up to its own
// bound.
inline constexpr size_t kJsonBodyLimit = size_t{16} << 20;
struct BodyRule {
  size_t file_limit = 0;  // 0: takes no files
  size_t limit() const { return file_limit ? file_limit : kJsonBodyLimit; }
};

// The application object: routes matched in registration order, the first that fits wins.
// A path that fits only routes of other methods answers 405, no fitting path 404.
class App {
 public:
  struct Route {
    std::string method;
    std::vector<std::string> segments;  // "{name}" captures one segment
    Handler handler;
    BodyRule body;
  };

  void get(std::string pattern, Handler h) { add("GET", std::move(pattern), std::move(h)); }
  void post(std::string pattern, Handler h) { add("POST", std::move(pattern), std::move(h)); }
  void put(std::string pattern, Handler h) { add("PUT", std::move(pattern), std::move(h)); }
  void patch(std::string pattern, Handler h) { add("PATCH", std::move(pattern), std::move(h)); }
  void del(std::string pattern, Handler h) { add("DELETE", std::move(pattern), std::move(h)); }
  // A POST route taking a multipart form with files of up to file_limit bytes in all.
  void post_files(std::string pattern, size_t file_limit, Handler h) {
    add("POST", std::move(pattern), std::move(h), BodyRule{file_limit});
  }

  // The route serving the request, its path parameters filled in; nothing when none fits,
  // with the status of that answer (404 or 405) in *miss_status.
  const Route* find(Request& req, int* miss_status) const;
  // Runs the route and turns every refusal and failure into its JSON answer.
  Response run(const Route& route, const Request& req) const;
  // find, then run (or the 404/405 answer).
  Response handle(Request& req) const;
  // The largest body any route accepts.
  size_t largest_body_limit() const;

  size_t route_count() const { return routes_.size(); }

 private:
  void add(std::string method, std::string pattern, Handler h, BodyRule body = {});
  static bool match(const Route& r, const std::vector<std::string>& parts,
                    std::map<std::string, std::string>* params);

  std::vector<Route> routes_;
};

// The answer to a request no route serves.
Response route_miss_response(int status);

}  // namespace orvel
