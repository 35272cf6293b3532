// The HTTP server against clients that do not play fair: trickling request heads and bodies,
// many connections from many addresses, many from one address, forms larger than a route
// takes. A small App stands in for the API; the API's own routes are tested in tests/api.

#include "http/http_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sstream>
#include <thread>

#include "http/app.h"
#include "http/request_context.h"
#include "http/worker_pool.h"

namespace orvel {
namespace {

// A connection from the given loopback address; -1 when it cannot be made.
int connect_from(const std::string& source, int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  // `connect` runs only when `bind` succeeded. A failure of either one closes the socket, so a
  // caller never gets a half-made descriptor.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool send_text(int fd, const std::string& text) {
  // MSG_NOSIGNAL turns a send to a connection the server has closed into an error return instead
  // of a SIGPIPE that would end the test process. A partial send also counts as failure.
  return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

// What arrives on the connection within `wait` (until the peer closes it).
std::string receive(int fd, std::chrono::milliseconds wait) {
  std::string out;
  // The deadline is fixed once, and each poll waits only for the time that is left, so the whole
  // call never runs much past `wait`, however the data trickles in.
  auto until = std::chrono::steady_clock::now() + wait;
  char buf[4096];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    // The loop stops on the deadline, on a poll timeout and on a poll error alike. A keep-alive
    // answer therefore returns only after the full `wait`.
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    // Zero means the peer closed the connection and a negative value is an error. Both end the
    // read with what has arrived so far.
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

// Keeps sending one line every 50 ms until the server closes the connection; true when it
// did within the bound (the bound only keeps a broken server from hanging the test).
bool trickles_until_closed(int fd, const std::string& line) {
  auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < bound) {
    pollfd p{fd, POLLIN, 0};
    // The 50 ms poll is also the pace between sent lines. A readable socket means the server
    // either wrote something or closed the connection.
    if (::poll(&p, 1, 50) > 0) {
      char c;
      // Only a return of 0 or less counts as closed. A byte the server wrote, such as an error
      // answer, is read one per round and the loop goes on.
      if (::recv(fd, &c, 1, MSG_DONTWAIT) <= 0) return true;
    }
    // A failed send means the server has already reset or shut the connection, which is the
    // outcome the test waits for.
    if (!send_text(fd, line)) return true;
  }
  return false;
}

// The fixture builds an App with three public routes. Each test starts its own server through
// `start` with the options it needs, and TearDown stops the server and then joins the thread that
// `listen` runs on.
class HttpServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_.add(RouteModule{"test",
                         {
                             {"GET", "/ping", Access::kPublic,
                              [](RequestContext&) {
                                return Response(Json{{"ok", true}});
                              }},
                             {"POST", "/json", Access::kPublic,
                              [](RequestContext& ctx) {
                                return Response(Json{{"bytes", ctx.request().body.size()}});
                              }},
                             {"POST", "/upload", Access::kPublic, upload, BodyRule{1000}},
                         }});
  }
  // The answer lists each file as "field:filename" and echoes the note field, or an empty string
  // when the form has none.
  static Response upload(RequestContext& ctx) {
    const Request& req = ctx.request();
    Json names = Json::array();
    for (const auto& [name, file] : req.files) names.push_back(name + ":" + file.filename);
    auto note = req.form.find("note");
    return Json{{"files", names}, {"note", note == req.form.end() ? "" : note->second}};
  }
  void TearDown() override {
    // `stop` must come first, because `listen` blocks until the server is stopped, and joining
    // without it would hang. `server_` stays null when a test never called `start`.
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
  }
  void start(ServerOptions options = {}) {
    server_ = std::make_unique<HttpServer>(app_, options);
    std::string error;
    // Port 0 has the system pick a free port, which `port()` reads back. Binding on the test
    // thread reports a failure here and fixes the port before any client connects.
    ASSERT_TRUE(server_->bind("127.0.0.1", 0, &error)) << error;
    // `listen` blocks, so it runs on its own thread and the test thread stays free to act as the
    // client.
    thread_ = std::thread([this] { server_->listen(); });
  }
  int port() const { return server_->port(); }
  // The result is -1 when no answer came at all, whether from a timeout or a refused connection.
  // This keeps that case apart from every HTTP status.
  int ping_status() {
    httplib::Client client("127.0.0.1", port());
    client.set_connection_timeout(std::chrono::seconds(10));
    client.set_read_timeout(std::chrono::seconds(10));
    auto res = client.Get("/ping");
    return res ? res->status : -1;
  }

  App app_;
  std::unique_ptr<HttpServer> server_;
  std::thread thread_;
};

TEST_F(HttpServerTest, TricklingClientsAreCutOff) {
  ServerOptions options;
  // A 300 ms head time, a 300 ms grace and a 1 << 20 (1,048,576) minimum rate make the
  // one-line-per-50-ms trickles fall far short. The server must cut them off long before the
  // 20-second bound.
  options.header_time_ms = 300;
  options.transfer_grace_ms = 300;
  options.min_transfer_rate = 1 << 20;
  start(options);
  struct Case {
    std::string what, head, trickle;
  };
  const Case cases[] = {
      {"a head that never ends", "GET /ping HTTP/1.1\r\n", "X-Slow: 1\r\n"},
      {"a body that never ends",
       "POST /json HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n",
       " "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int fd = connect_from("127.0.0.1", port());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(send_text(fd, c.head));
    EXPECT_TRUE(trickles_until_closed(fd, c.trickle));
    ::close(fd);
  }
  // The server still answers a fair client after both cut-offs.
  EXPECT_EQ(ping_status(), 200);
}

// Each slow client holds a worker; the workers grow so that a new client is still served at
// once. The head time is long here, so only the growing workers can explain the answer.
TEST_F(HttpServerTest, ManySlowClientsDoNotStarveOthers) {
  ServerOptions options;
  // 120,000 ms is two minutes, so no slow client here is cut off by the head time while the test
  // runs.
  options.header_time_ms = 120'000;
  options.min_workers = 2;
  start(options);
  std::vector<int> slow;
  for (int i = 0; i < 200; ++i) {
    int fd = connect_from("127.0.1." + std::to_string(1 + i % 250), port());
    ASSERT_GE(fd, 0);
    // The head has no blank line, so each connection stays mid-request and keeps what it holds.
    ASSERT_TRUE(send_text(fd, "GET /ping HTTP/1.1\r\nX-Slow: 1\r\n"));
    slow.push_back(fd);
  }
  // The ping is a 201st connection. It is answered at once only if the workers grew well past
  // `min_workers` of 2.
  EXPECT_EQ(ping_status(), 200);
  for (int fd : slow) ::close(fd);
}

TEST_F(HttpServerTest, OneAddressHoldsOnlySoManyConnections) {
  ServerOptions options;
  options.max_connections_per_address = 4;
  // The long idle time keeps the four held keep-alive connections open for the whole test.
  options.keep_alive_idle_ms = 120'000;
  start(options);
  std::vector<int> held;
  for (int i = 0; i < 4; ++i) {
    int fd = connect_from("127.0.0.2", port());
    ASSERT_GE(fd, 0);
    // An answered request shows the connection was admitted; it then stays open, idle.
    ASSERT_TRUE(send_text(fd, "GET /ping HTTP/1.1\r\nHost: x\r\n\r\n"));
    // The answer does not close a keep-alive connection, so `receive` returns after its full 500
    // ms with what arrived.
    ASSERT_NE(receive(fd, std::chrono::milliseconds(500)).find("200 OK"), std::string::npos);
    held.push_back(fd);
  }
  int fifth = connect_from("127.0.0.2", port());
  ASSERT_TRUE(send_text(fifth, "GET /ping HTTP/1.1\r\nHost: x\r\n\r\n"));
  std::string refused = receive(fifth, std::chrono::seconds(5));
  // The first 12 characters are the version and status code of the status line.
  EXPECT_EQ(refused.substr(0, 12), "HTTP/1.1 503") << refused;
  // The refusal body must carry this fixed message text.
  EXPECT_NE(refused.find("连接过多，请稍后再试"), std::string::npos) << refused;
  ::close(fifth);
  EXPECT_EQ(ping_status(), 200) << "other addresses are served";
  ::close(held.back());
  held.pop_back();
  // Once one of its connections closes, the address is served again.
  bool served_again = false;
  // The server notices the close on its own time, so the test retries up to 100 times. Each try
  // sends Connection: close so its own connection does not stay open.
  for (int tries = 0; tries < 100 && !served_again; ++tries) {
    int fd = connect_from("127.0.0.2", port());
    send_text(fd, "GET /ping HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    served_again = receive(fd, std::chrono::seconds(5)).find("200 OK") != std::string::npos;
    ::close(fd);
  }
  EXPECT_TRUE(served_again);
  for (int fd : held) ::close(fd);
}

TEST_F(HttpServerTest, FormsOnlyWhereFilesAreTakenAndWithinTheirBound) {
  start();
  // The form holds a note field with multibyte text and a file field named "file" with filename
  // a.txt, wrapping `content` in boundary B.
  auto form = [](const std::string& content) {
    return "--B\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\n备注\r\n"
           "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.txt\"\r\n"
           "Content-Type: text/plain\r\n\r\n" +
           content + "\r\n--B--\r\n";
  };
  auto post = [&](const std::string& path, const std::string& body, bool chunked) {
    std::string head = "POST " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" +
                       "Content-Type: multipart/form-data; boundary=B\r\n";
    std::string framed;
    if (chunked) {
      char size[32];
      // Chunked framing needs the size in hex. The whole body goes as one chunk, followed by the
      // zero-size chunk that ends the body.
      std::snprintf(size, sizeof size, "%zx\r\n", body.size());
      framed = head + "Transfer-Encoding: chunked\r\n\r\n" + size + body + "\r\n0\r\n\r\n";
    } else {
      framed = head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    }
    int fd = connect_from("127.0.0.1", port());
    // The body is sent from another thread while the test reads, so an early answer such as 413,
    // sent before the server reads the whole body, is still received.
    std::thread sender([&] { send_text(fd, framed); });
    std::string answer = receive(fd, std::chrono::seconds(5));
    sender.join();
    ::close(fd);
    return answer;
  };
  struct Case {
    std::string what, path;
    size_t size;
    bool chunked;
    std::string status;
  };
  const Case cases[] = {
      {"a file within the bound", "/upload", 500, false, "HTTP/1.1 200"},
      {"a chunked file within the bound", "/upload", 500, true, "HTTP/1.1 200"},
      {"a file over the bound", "/upload", 2000, false, "HTTP/1.1 413"},
      {"a chunked file over the bound", "/upload", 2000, true, "HTTP/1.1 413"},
      {"a form on a JSON route", "/json", 10, false, "HTTP/1.1 422"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string answer = post(c.path, form(std::string(c.size, 'x')), c.chunked);
    EXPECT_EQ(answer.substr(0, 12), c.status) << answer;
    if (c.status == "HTTP/1.1 200") {
      // Both the file's field name and the multibyte note must come through unchanged.
      EXPECT_NE(answer.find(R"("files":["file:a.txt"],"note":"备注")"), std::string::npos)
          << answer;
    }
  }
}

TEST_F(HttpServerTest, StopsAtOnceWithConnectionsOpen) {
  ServerOptions options;
  options.header_time_ms = 120'000;
  options.keep_alive_idle_ms = 120'000;
  start(options);
  // This connection has been answered once and then left idle on keep-alive.
  int idle = connect_from("127.0.0.1", port());
  send_text(idle, "GET /ping HTTP/1.1\r\nHost: x\r\n\r\n");
  receive(idle, std::chrono::milliseconds(500));
  int slow = connect_from("127.0.0.1", port());
  // This connection sits mid-head with no blank line.
  send_text(slow, "GET /ping HTTP/1.1\r\n");
  // Without waking the workers on these connections, the stop would wait two minutes.
  server_->stop();
  // Returning from `join` is the check. If `listen` kept running, the test would block here.
  thread_.join();
  ::close(idle);
  ::close(slow);
}

// A failing route is logged with a short excerpt only: messages can carry what a client sent.
TEST(AppTest, FailuresAreLoggedCut) {
  std::ostringstream log;
  auto previous = spdlog::default_logger();
  // Swapping in a logger that writes to `log` captures what `handle` logs. The previous logger is
  // put back before any expectation, so later tests log as before.
  spdlog::set_default_logger(std::make_shared<spdlog::logger>(
      "capture", std::make_shared<spdlog::sinks::ostream_sink_mt>(log)));
  App app;
  app.add(RouteModule{"test", {{"POST", "/fail", Access::kPublic, [](RequestContext&) -> Response {
                                  // The message is over 4 MiB long (4 << 20 is 4,194,304 nines),
                                  // far longer than the 1000-byte bound checked at the end.
                                  throw std::runtime_error("bad value " +
                                                           std::string(4 << 20, '9'));
                                }}}});
  Request req;
  req.method = "POST";
  req.path = "/fail";
  auto res = app.handle(req);
  spdlog::set_default_logger(previous);
  EXPECT_EQ(res.status, 500);
  // The client gets only the generic detail and never the exception text.
  EXPECT_EQ(res.body, R"({"detail":"Internal Server Error"})");
  EXPECT_NE(log.str().find("POST /fail failed: bad value 999"), std::string::npos) << log.str();
  EXPECT_LT(log.str().size(), 1000u);
}

TEST(AppTest, LiteralSegmentsWinAndShapesAreUnique) {
  auto answer = [](std::string what) {
    return [what](RequestContext& ctx) {
      return Response(Json{{"route", what}, {"params", ctx.request().path_params}});
    };
  };
  App app;
  // /api/items/{id} is registered before the literal /api/items/export and in another module, yet
  // the literal segment must still win for GET.
  app.add(RouteModule{"items", {{"GET", "/api/items/{id}", Access::kPublic, answer("item")}}});
  app.add(RouteModule{"export",
                      {{"GET", "/api/items/export", Access::kPublic, answer("export")},
                       {"PUT", "/api/items/{id}", Access::kPublic, answer("put")}}});
  struct Case {
    std::string method, path, body;
    int status;
  };
  const Case cases[] = {
      {"GET", "/api/items/export", R"({"route":"export","params":{}})", 200},
      {"GET", "/api/items/7", R"({"route":"item","params":{"id":"7"}})", 200},
      {"PUT", "/api/items/7", R"({"route":"put","params":{"id":"7"}})", 200},
      {"DELETE", "/api/items/7", R"({"detail":"Method Not Allowed"})", 405},
      {"GET", "/api/other", R"({"detail":"Not Found"})", 404},
  };
  for (const auto& c : cases) {
    Request req;
    req.method = c.method;
    req.path = c.path;
    auto res = app.handle(req);
    EXPECT_EQ(res.status, c.status) << c.method << " " << c.path;
    EXPECT_EQ(res.body, c.body) << c.method << " " << c.path;
  }
  // Only the parameter name differs from GET /api/items/{id}, so the shape is the same and
  // registering it throws.
  EXPECT_THROW(
      app.add(RouteModule{"twice", {{"GET", "/api/items/{other}", Access::kPublic, answer("x")}}}),
      std::logic_error);
}

TEST(WorkerPoolTest, GrowsWithBlockedJobsAndShrinksBack) {
  WorkerPool pool(1, 8, std::chrono::milliseconds(50));
  std::mutex mutex;
  std::condition_variable changed;
  int running = 0;
  bool release = false;
  for (int i = 0; i < 6; ++i) {
    // Each job blocks until `release`, so it holds its thread. `running` reaching 6 proves six
    // threads ran at once.
    pool.enqueue([&] {
      std::unique_lock lock(mutex);
      ++running;
      changed.notify_all();
      changed.wait(lock, [&] { return release; });
    });
  }
  {
    std::unique_lock lock(mutex);
    // Six jobs that each wait for the others run at once only if the pool grew to six.
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return running == 6; }));
    release = true;
    changed.notify_all();
  }
  // This waits up to 2000 rounds of at least 5 ms, about 10 seconds, for the idle threads to go.
  for (int tries = 0; tries < 2000 && pool.thread_count() > 1; ++tries) {
    std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(pool.thread_count(), 1u);
  std::atomic<int> done{0};
  // Jobs still queued when `shutdown` is called must all run, so `done` reaches 20.
  for (int i = 0; i < 20; ++i) pool.enqueue([&] { ++done; });
  pool.shutdown();
  EXPECT_EQ(done, 20) << "queued jobs run before the pool ends";
}

}  // namespace
}  // namespace orvel
