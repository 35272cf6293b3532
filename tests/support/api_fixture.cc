#include "support/api_fixture.h"

#include <httplib.h>

#include <cctype>

#include "http/http_server.h"

namespace orvel::testing {

std::string HttpResult::header(const std::string& name) const {
  auto it = headers.find(name);
  // A missing header reads as an empty string, the same as a header that is present but empty.
  return it == headers.end() ? std::string() : it->second;
}

ApiServer::ApiServer(Backend backend) : db_(backend) {
  app_ = build_server_app(db_.config());
  ServerOptions options;
  options.min_workers = 2;
  server_ = std::make_unique<HttpServer>(*app_->app, options);
  std::string error;
  // Port 0 lets the system pick a free port, which is read back after the bind. A bind failure
  // throws before the thread exists, so there is nothing to join.
  if (!server_->bind("127.0.0.1", 0, &error)) throw std::runtime_error(error);
  port_ = server_->port();
  thread_ = std::thread([this] { server_->listen(); });
}

ApiServer::~ApiServer() {
  // stop comes first so the listen call running on thread_ can return and the join below can
  // finish.
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

HttpResult ApiServer::raw(const std::string& method, const std::string& path,
                          const std::string& body, const std::string& content_type,
                          const std::string& token,
                          const std::multimap<std::string, std::string>& extra) {
  httplib::Client client("127.0.0.1", port_);
  client.set_read_timeout(60, 0);
  httplib::Headers headers(extra.begin(), extra.end());
  if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
  auto send = [&]() -> httplib::Result {
    const char* type = content_type.c_str();
    if (method == "GET") return client.Get(path, headers);
    if (method == "DELETE") {
      // A DELETE without a body uses the overload that sends no body and no content type.
      return body.empty() ? client.Delete(path, headers) : client.Delete(path, headers, body, type);
    }
    if (method == "POST") return client.Post(path, headers, body, type);
    if (method == "PUT") return client.Put(path, headers, body, type);
    if (method == "PATCH") return client.Patch(path, headers, body, type);
    // Any method not matched above is sent as OPTIONS.
    return client.Options(path, headers);
  };
  httplib::Result res = send();
  HttpResult out;
  if (!res) {
    // A status of -1 means no response arrived at all, which no HTTP status can be; the body and
    // json stay at their defaults.
    out.status = -1;
    return out;
  }
  out.status = res->status;
  out.body = res->body;
  for (const auto& [k, v] : res->headers) out.headers.emplace(k, v);
  out.json = Json::parse(res->body, nullptr, false);
  // The body is parsed without exceptions, and anything that is not JSON becomes null. For
  // example, a plain-text error body gives json == nullptr.
  if (out.json.is_discarded()) out.json = nullptr;
  return out;
}

HttpResult ApiServer::request(const std::string& method, const std::string& path, const Json& body,
                              const std::string& token,
                              const std::multimap<std::string, std::string>& headers) {
  // A null body sends an empty text, but still with the application/json content type.
  std::string text = body.is_null() ? std::string() : body.dump();
  return raw(method, path, text, "application/json", token, headers);
}

std::string ApiServer::login(const std::string& username) {
  // Every account logs in with kAdminPassword, which works because add_user stores
  // admin_password_hash() for every user.
  auto res = post("/api/login", Json{{"username", username}, {"password", kAdminPassword}});
  EXPECT_EQ(res.status, 200) << res.body;
  // A failed login is recorded as a test failure and returns an empty token; raw then sends later
  // requests without an Authorization header.
  if (res.status != 200) return {};
  return res.json["token"].get<std::string>();
}

int64_t ApiServer::exec(const std::string& sql, const db::Params& args) {
  auto conn = db_.scope();
  // The result is 0 when the statement gives no last row id.
  return conn->execute(sql, args).lastrowid.value_or(0);
}

int64_t ApiServer::add_user(const std::string& username, const std::string& role, int status) {
  auto conn = db_.scope();
  auto result = conn->execute(
      "INSERT INTO users (username, password_hash, display_name, role, status) "
      "VALUES (%s, %s, %s, %s, %s)",
      {username, admin_password_hash(), username + "（测试）", role, int64_t{status}});
  return result.lastrowid.value_or(0);
}

HttpResult ApiServer::upload(const std::string& path, const httplib::MultipartFormDataItems& items,
                             const std::string& token) {
  httplib::Client client("127.0.0.1", port_);
  client.set_read_timeout(60, 0);
  httplib::Headers headers{{"Authorization", "Bearer " + token}};
  auto res = client.Post(path, headers, items);
  HttpResult out;
  if (!res) return out;
  out.status = res->status;
  out.body = res->body;
  out.json = Json::parse(res->body, nullptr, false);
  return out;
}

std::string ApiServer::admin_token() {
  // Tokens are cached per role in tokens_, so each ApiServer logs in once per role. For staff and
  // viewer the cache also keeps add_user from inserting the same username a second time.
  if (!tokens_.count("admin")) tokens_["admin"] = login("admin");
  return tokens_["admin"];
}

std::string ApiServer::staff_token() {
  if (!tokens_.count("staff")) {
    add_user("staff", "staff");
    tokens_["staff"] = login("staff");
  }
  return tokens_["staff"];
}

std::string ApiServer::viewer_token() {
  if (!tokens_.count("viewer")) {
    add_user("viewer", "viewer");
    tokens_["viewer"] = login("viewer");
  }
  return tokens_["viewer"];
}

void ApiTest::SetUp() {
  ORVEL_SKIP_WITHOUT(GetParam());
  api_ = std::make_unique<ApiServer>(GetParam());
}

}  // namespace orvel::testing

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orvel::testing {

std::string send_raw_http(int port, const std::string& bytes) {
  // Connects to the loopback port and returns everything the server sends, or an empty string if
  // the connection is refused.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return {};
  }
  // With a one-second receive timeout, read fails after one second of silence, which ends the loop
  // even if the server keeps the connection open.
  timeval timeout{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  // Sent beside the reading: a server that answers before the body is all sent (and stops
  // reading it) must not leave the test blocked on a full socket.
  std::thread sender([fd, &bytes] {
    for (size_t sent = 0; sent < bytes.size();) {
      // MSG_NOSIGNAL makes a send to a connection the server has closed return an error instead of
      // raising SIGPIPE, which would end the test process.
      ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
  });
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  // shutdown makes the sender's pending or next send fail, so its loop returns and the join does
  // not wait.
  shutdown(fd, SHUT_RDWR);
  sender.join();
  close(fd);
  return out;
}

// Letters, digits, '-', '_' and '.' are kept; every other byte is written as % plus two uppercase
// hex digits. For example, "a b" becomes "a%20b", and each of the three UTF-8 bytes of 村 is
// encoded on its own.
std::string url_encode(const std::string& s) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // c >> 4 gives the high nibble and c & 15 the low one, so a space (0x20) gives '2' then '0'.
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace orvel::testing
