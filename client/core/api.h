#pragma once
// The client's only way to the server. One instance per process (api()); it knows the server's
// base URL, carries the login token and the second-PIN unlock token, and makes blocking calls
// with fixed time-outs. Screens do not call it themselves: they call the typed calls of their
// area (calls/, which alone know the routes) from a worker (worker.h), so the window never
// waits on the network.
//
// Every failure is an ApiError whose what() is one Chinese sentence: the translated error of an
// answer with status 400 or above (_err), or the translated transport failure (_zh_err of the
// English phrases "Connection refused", "timed out", "Name or service not known", "Failed to
// establish a new connection").

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/json.h"

namespace orvel::client {

// The in-process local server on the loopback interface, as the host serves it
// ("http://127.0.0.1:18765" unless ORVEL_LOCAL_PORT names another port).
std::string local_api_url();

using Params = std::vector<std::pair<std::string, std::string>>;

class ApiError : public std::runtime_error {
 public:
  // status 0: the request never got an answer (transport failure); raw holds the English text.
  ApiError(int status, const std::string& message, std::string raw = {})
      : std::runtime_error(message), status_(status), raw_(std::move(raw)) {}
  int status() const { return status_; }
  const std::string& raw() const { return raw_; }

 private:
  int status_;
  std::string raw_;
};

class Api {
 public:
  Api();

  // The fields are set on the UI thread and read by every call as it starts.
  std::string base() const;
  void set_base(const std::string& base);  // a trailing "/" is dropped
  std::string token() const;
  void set_token(const std::string& token);
  std::string portal_unlock() const;
  void set_portal_unlock(const std::string& token);

  // The headers of one request: JSON content type (json_mode), bearer token, portal unlock.
  std::vector<std::pair<std::string, std::string>> headers(bool json_mode = true) const;

  // GET with params as the query string; the body must be JSON. 30 s.
  Json get(const std::string& path, const Params& params = {});
  // POST data as JSON (null or empty sends {}); an empty answer gives an empty object. When
  // cancelled is given and becomes true, the request is given up (ApiError "已取消", status 0).
  Json post(const std::string& path, const Json& data = Json(), int timeout_seconds = 30,
            const std::atomic<bool>* cancelled = nullptr);
  Json put(const std::string& path, const Json& data = Json());
  // DELETE without a body.
  Json del(const std::string& path);
  // GET returning the raw body (downloads). 60 s unless told otherwise; when cancelled is given
  // and becomes true, the request is given up (ApiError "已取消", status 0).
  std::string get_bytes(const std::string& path, const Params& params = {},
                        const std::atomic<bool>* cancelled = nullptr, int timeout_seconds = 60);
  // Multipart upload of one file part "file" with its base name and MIME type: mime when given,
  // application/zip for names ending ".zip" in any case, else the XLSX type.
  Json post_file(const std::string& path, const std::string& filepath, int timeout_seconds = 120,
                 const std::string& mime = {});
  // Multipart upload of the text fields of data and one file part named file_field, without a
  // MIME type of its own. 120 s.
  Json post_multipart(const std::string& path, const Json& data, const std::string& filepath,
                      const std::string& file_field = "file");

  // The MIME type post_file sends for a file name.
  static std::string upload_mime(const std::string& filepath, const std::string& mime);

 private:
  mutable std::mutex mutex_;
  std::string base_;
  std::string token_;
  std::string portal_unlock_;
};

// The process's one Api.
Api& api();

}  // namespace orvel::client
