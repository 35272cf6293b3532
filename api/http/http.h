#pragma once
// The HTTP types route modules see. The server library underneath is hidden in http_server.cc.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

namespace orvel {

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

// What a route reads from the request body. JSON routes take at most kJsonBodyLimit bytes and
// refuse a multipart form; a route that takes files accepts a multipart form up to its own
// bound.
inline constexpr size_t kJsonBodyLimit = size_t{16} << 20;
struct BodyRule {
  size_t file_limit = 0;  // 0: takes no files
  size_t limit() const { return file_limit ? file_limit : kJsonBodyLimit; }
};

}  // namespace orvel
