#pragma once
// The real API server on an ephemeral loopback port over a fresh database, spoken to over HTTP.
// ApiTest runs each test on SQLite and on MariaDB (skipped, with the reason, when `make test`
// did not start one). Users admin, staff and viewer exist; tokens for each are at hand.

#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

#include "app/server_app.h"
#include "http/http.h"
#include "http/http_server.h"
#include "support/test_db.h"

namespace orvel::testing {

struct HttpResult {
  int status = 0;
  Json json;         // parsed body (null when not JSON)
  std::string body;  // raw body
  std::multimap<std::string, std::string> headers;
  std::string header(const std::string& name) const;
};

class ApiServer {
 public:
  explicit ApiServer(Backend backend);
  ~ApiServer();

  TestDb& db() { return db_; }
  const Facilities& facilities() const { return *app_->facilities; }
  int port() const { return port_; }

  HttpResult request(const std::string& method, const std::string& path, const Json& body = nullptr,
                     const std::string& token = "",
                     const std::multimap<std::string, std::string>& headers = {});
  HttpResult raw(const std::string& method, const std::string& path, const std::string& body,
                 const std::string& content_type, const std::string& token = "",
                 const std::multimap<std::string, std::string>& headers = {});
  HttpResult get(const std::string& path, const std::string& token = "") {
    return request("GET", path, nullptr, token);
  }
  HttpResult post(const std::string& path, const Json& body, const std::string& token = "") {
    return request("POST", path, body, token);
  }
  HttpResult put(const std::string& path, const Json& body, const std::string& token = "") {
    return request("PUT", path, body, token);
  }
  // A real multipart form, sent as a client sends it.
  HttpResult upload(const std::string& path, const httplib::MultipartFormDataItems& items,
                    const std::string& token);
  HttpResult del(const std::string& path, const std::string& token = "") {
    return request("DELETE", path, nullptr, token);
  }

  // Runs one statement on the database, committed; the id of the row it inserted (0 when none).
  int64_t exec(const std::string& sql, const db::Params& args = {});

  // Logs in with kAdminPassword; fails the test when the login fails.
  std::string login(const std::string& username);
  // Creates an account with kAdminPassword directly in the database; returns its id.
  int64_t add_user(const std::string& username, const std::string& role, int status = 1);

  std::string admin_token();
  std::string staff_token();
  std::string viewer_token();

 private:
  TestDb db_;
  std::unique_ptr<ServerApp> app_;
  std::unique_ptr<HttpServer> server_;
  std::thread thread_;
  int port_ = 0;
  std::map<std::string, std::string> tokens_;
};

class ApiTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override;
  ApiServer& api() { return *api_; }

 private:
  std::unique_ptr<ApiServer> api_;
};

// Instantiates an ApiTest-derived suite for both database modes.
#define ORVEL_API_TEST_SUITE(suite)                                                             \
  INSTANTIATE_TEST_SUITE_P(                                                                     \
      Backends, suite,                                                                          \
      ::testing::Values(::orvel::testing::Backend::kSqlite, ::orvel::testing::Backend::kMysql), \
      [](const auto& info) { return ::orvel::testing::backend_name(info.param); })

// Same for database-level tests that take a Backend parameter.
#define ORVEL_BACKEND_TEST_SUITE(suite) ORVEL_API_TEST_SUITE(suite)

// Skips the test when the backend is MariaDB and no server runs.
#define ORVEL_SKIP_WITHOUT(backend)                       \
  do {                                                    \
    if ((backend) == ::orvel::testing::Backend::kMysql && \
        !::orvel::testing::test_mysql_server()) {         \
      GTEST_SKIP() << ::orvel::testing::kNoMariadbReason; \
    }                                                     \
  } while (0)

}  // namespace orvel::testing

namespace orvel::testing {
// Sends the bytes on a fresh loopback connection and returns what the server answers before
// it closes the connection or a second passes.
std::string send_raw_http(int port, const std::string& bytes);

// s as a query value: letters, digits and "-_." as they are, every other byte %-escaped.
std::string url_encode(const std::string& s);
}  // namespace orvel::testing
