// The Api object against a small HTTP server that shows what arrived: headers, bodies,
// uploads, time-outs, and the Chinese sentence of every kind of failure.

#include <httplib.h>

#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <thread>

#include "base/json.h"
#include "client/core/api.h"
#include "support/gate.h"
#include "support/qt_test_registry.h"

using orvel::Json;
using orvel::client::Api;
using orvel::client::ApiError;

// Json values compared through their text, which the test log can show.
#define JSON_COMPARE(actual, expected)                  \
  QCOMPARE(QString::fromStdString(Json(actual).dump()), \
           QString::fromStdString(Json(expected).dump()))

namespace {

// Answers every request with what it received, as JSON; a few paths answer otherwise.
class EchoServer {
 public:
  EchoServer() {
    // The echo reply holds method, path, headers, query params, raw body and multipart parts, so
    // each test can check exactly what the client put on the wire.
    auto echo = [](const httplib::Request& req, httplib::Response& res) {
      Json headers = Json::object();
      // req.headers may hold one name more than once; each assignment overwrites the last, so the
      // JSON keeps only the last value seen for a repeated name.
      for (const auto& [name, value] : req.headers) headers[name] = value;
      Json files = Json::object();
      for (const auto& [name, file] : req.files) {
        files[name] = Json{{"filename", file.filename},
                           {"content_type", file.content_type},
                           {"content", file.content}};
      }
      Json params = Json::object();
      for (const auto& [name, value] : req.params) params[name] = value;
      res.set_content(Json{{"method", req.method},
                           {"path", req.path},
                           {"headers", headers},
                           {"params", params},
                           {"body", req.body},
                           {"files", files}}
                          .dump(),
                      "application/json");
    };
    // Answers 200 with no body at all; the GET and POST variants let the tests show that post
    // turns an empty reply into an empty object while get reports it as invalid data.
    server_.Get("/api/empty",
                [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
    server_.Post("/api/empty",
                 [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
    // Answers only once the test has seen the client give up.
    server_.Post("/api/slow", [this](const httplib::Request&, httplib::Response& res) {
      // Blocks this worker thread until the gate opens, so the client's short time-out fires
      // first; the test opens the gate right after, and the destructor opens it too.
      slow_answer_.wait();
      res.set_content("{}", "application/json");
    });
    // A refusal whose JSON detail is already Chinese, so the test can check that such a detail
    // reaches the user unchanged.
    server_.Get("/api/refused", [](const httplib::Request&, httplib::Response& res) {
      res.status = 403;
      res.set_content(R"({"detail":"只读账号无写权限"})", "application/json");
    });
    server_.Get("/api/bytes", [](const httplib::Request&, httplib::Response& res) {
      // The explicit length of 6 keeps the embedded zero byte, which the string-literal
      // constructor alone would stop at; get_bytes must return all six bytes.
      res.set_content(std::string("PK\x03\x04\x00\xff", 6), "application/zip");
    });
    // The specific paths above are registered first, because these ".*" patterns match every path
    // and would otherwise answer those requests with the echo.
    server_.Get(".*", echo);
    server_.Post(".*", echo);
    server_.Put(".*", echo);
    server_.Delete(".*", echo);
    // Binding happens here, before the thread starts, so url() holds the real port as soon as the
    // constructor returns and no request can race ahead of the listener.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  // The gate opens first so a handler still parked in /api/slow can return; only then can stop end
  // the server and join() finish.
  ~EchoServer() {
    slow_answer_.open();
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  void answer_slow_requests() { slow_answer_.open(); }

 private:
  // Declared before server_, so it is destroyed after the server and thread; handlers that wait on
  // it never see it gone.
  orvel::testing::Gate slow_answer_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

// Asks the OS for a free loopback port, then closes it, so connecting to the returned number
// normally meets a refused connection rather than a listener.
int closed_port() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  int port = probe.serverPort();
  probe.close();
  return port;
}

// Returns the ApiError message as text, or "no failure" when the call returns, so QCOMPARE prints
// the actual sentence on mismatch; other exception types are not caught.
QString failure_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const ApiError& e) {
    return QString::fromUtf8(e.what());
  }
  return "no failure";
}

}  // namespace

class ApiClientTest : public QObject {
  Q_OBJECT

 private slots:
  // One server serves every test function; resetting it in cleanupTestCase stops the listener and
  // joins its thread before Qt tears the object down.
  void initTestCase() { server_ = std::make_unique<EchoServer>(); }
  void cleanupTestCase() { server_.reset(); }
  // Runs before each test function, undoing base, token and unlock changes that an earlier test
  // made, such as the failure test pointing the base at closed or unknown hosts.
  void init() {
    api_.set_base(server_->url() + "//");  // trailing slashes never reach the path
    api_.set_token("");
    api_.set_portal_unlock("");
  }

  // With token and unlock empty, the headers must be absent rather than sent empty; once set, they
  // travel on every path, and get_bytes drops Content-Type yet keeps the unlock header.
  void headers_follow_the_fields() {
    Json first = api_.get("/api/x");
    JSON_COMPARE(first["path"], Json("/api/x"));
    JSON_COMPARE(first["headers"]["Content-Type"], Json("application/json"));
    QVERIFY(!first["headers"].contains("Authorization"));
    QVERIFY(!first["headers"].contains("X-Portal-Unlock"));

    api_.set_token("tok");
    api_.set_portal_unlock("pin-ok");
    // Three unrelated paths, so the headers are shown to go with every request rather than with a
    // chosen set of endpoints.
    for (const char* path : {"/api/residents", "/api/ledger", "/api/anything/else"}) {
      Json seen = api_.post(path, Json{{"a", 1}});
      JSON_COMPARE(seen["headers"]["Authorization"], Json("Bearer tok"));
      JSON_COMPARE(seen["headers"]["X-Portal-Unlock"], Json("pin-ok"));
    }
    Json download = Json::parse(api_.get_bytes("/api/export/x"));
    QVERIFY(!download["headers"].contains("Content-Type"));
    JSON_COMPARE(download["headers"]["X-Portal-Unlock"], Json("pin-ok"));
  }

  void bodies_and_queries() {
    // A space, ampersand, plus sign and Chinese text in one value must all arrive intact, which
    // only holds if the client percent-encodes each query value.
    Json get = api_.get("/api/residents", {{"q", "张 三&+"}, {"page", "2"}});
    JSON_COMPARE(get["params"]["q"], Json("张 三&+"));
    JSON_COMPARE(get["params"]["page"], Json("2"));
    // Calling post with no body and with an empty object both send the text "{}", never an empty
    // body.
    JSON_COMPARE(api_.post("/api/x")["body"], Json("{}"));
    JSON_COMPARE(api_.post("/api/x", Json::object())["body"], Json("{}"));
    // The received body is parsed back before comparing, so key order and spacing in the client's
    // serialization do not matter, only the content.
    JSON_COMPARE(Json::parse(api_.put("/api/x", Json{{"名", "值"}})["body"].get<std::string>()),
                 (Json{{"名", "值"}}));
    // del sends no body at all; the echo shows an empty string.
    Json deleted = api_.del("/api/x/3");
    JSON_COMPARE(deleted["method"], Json("DELETE"));
    JSON_COMPARE(deleted["body"], Json(""));
    JSON_COMPARE(api_.post("/api/empty"), Json::object());
    QVERIFY(api_.get_bytes("/api/bytes") == std::string("PK\x03\x04\x00\xff", 6));
    // The same empty reply that post accepted at the line above makes get fail with the
    // invalid-data sentence.
    QCOMPARE(failure_of([&] { api_.get("/api/empty"); }), QString("服务器返回的内容不是有效数据"));
  }

  void uploads() {
    QTemporaryDir dir;
    // The upper-case ".ZIP" still yields application/zip, so the extension match ignores case; the
    // Chinese names check that non-ASCII file names survive the upload.
    std::string zip = dir.filePath("备份.ZIP").toStdString();
    std::string xlsx = dir.filePath("名单.xlsx").toStdString();
    std::ofstream(zip, std::ios::binary) << "zip-bytes";
    std::ofstream(xlsx, std::ios::binary) << "xlsx-bytes";

    // post_file sends the file as a multipart part named "file", carrying the bare file name and
    // not the temporary directory path.
    Json sent = api_.post_file("/api/upload", zip);
    JSON_COMPARE(sent["files"]["file"]["filename"], Json("备份.ZIP"));
    JSON_COMPARE(sent["files"]["file"]["content_type"], Json("application/zip"));
    JSON_COMPARE(sent["files"]["file"]["content"], Json("zip-bytes"));
    QVERIFY(sent["headers"]["Content-Type"].get<std::string>().starts_with("multipart/form-data"));
    JSON_COMPARE(api_.post_file("/api/upload", xlsx)["files"]["file"]["content_type"],
                 Json("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"));
    // An explicit content type replaces the one guessed from the extension.
    JSON_COMPARE(
        api_.post_file("/api/upload", xlsx, 120, "image/png")["files"]["file"]["content_type"],
        Json("image/png"));

    // Text fields go as parts alongside the file, and the file goes under the part name given as
    // the last argument, here "photo".
    Json form = api_.post_multipart("/api/attach", Json{{"resident_id", 7}, {"note", "户口本"}},
                                    xlsx, "photo");
    // The server library lists text fields among the parts, without a file name.
    JSON_COMPARE(form["files"]["resident_id"]["content"], Json("7"));
    JSON_COMPARE(form["files"]["note"]["content"], Json("户口本"));
    JSON_COMPARE(form["files"]["note"]["filename"], Json(""));
    JSON_COMPARE(form["files"]["photo"]["filename"], Json("名单.xlsx"));
    // Unlike post_file, this path sends no content type for the file part, so the server records
    // an empty one.
    JSON_COMPARE(form["files"]["photo"]["content_type"], Json(""));
  }

  void failures_are_one_chinese_sentence() {
    QCOMPARE(failure_of([&] { api_.get("/api/refused"); }), QString("只读账号无写权限"));
    // A time-out of 1 against the blocking handler yields the time-out sentence; the gate is
    // opened right after so the parked handler can finish.
    QCOMPARE(failure_of([&] { api_.post("/api/slow", Json(), 1); }),
             QString("连接超时，请检查网络后重试"));
    server_->answer_slow_requests();

    // Nothing listens on this port, so the connection is refused and reported as unable to
    // connect.
    api_.set_base("http://127.0.0.1:" + std::to_string(closed_port()));
    QCOMPARE(failure_of([&] { api_.get("/api/health"); }),
             QString("无法连接服务器，请检查网络与服务地址"));
    // The .invalid top-level domain is reserved and never resolves, giving the name-resolution
    // sentence instead of the connection one.
    api_.set_base("http://no-such-host.invalid:18765");
    QCOMPARE(failure_of([&] { api_.get("/api/health"); }), QString("无法解析服务器地址"));
    api_.set_base("192.168.1.8");  // no scheme: the address is unusable
    QCOMPARE(failure_of([&] { api_.get("/api/health"); }),
             QString("无法连接服务器，请检查网络与服务地址"));
    // A missing local file fails before any request, and the sentence carries the path as given.
    QCOMPARE(failure_of([&] { api_.post_file("/api/upload", "/no/such/file.xlsx"); }),
             QString("无法读取文件：/no/such/file.xlsx"));
  }

 private:
  std::unique_ptr<EchoServer> server_;
  Api api_;
};

ORVEL_QT_TEST(ApiClientTest);
#include "api_client_test.moc"
