// The one Chinese sentence a user sees for each failed answer or transport failure.

#include "client/core/api_errors.h"

#include <QTest>

#include "support/qt_test_registry.h"

using orvel::client::_err;
using orvel::client::_zh_err;

// Drives the two error translators through data rows: _zh_err takes raw text, and _err takes
// status, content type and body and decides which text to pass on.
class ApiErrorsTest : public QObject {
  Q_OBJECT

 private slots:
  // Each row pairs raw text with the one sentence the user should see.
  void zh_err_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // Empty text and text of only whitespace both give the generic request-failed sentence.
    QTest::newRow("empty") << ""
                           << "请求失败";
    QTest::newRow("blank") << "  \t "
                           << "请求失败";
    QTest::newRow("not found") << "Not Found"
                               << "接口不存在或服务端未部署该功能，请联系管理员更新服务器";
    QTest::newRow("method") << "Method Not Allowed"
                            << "请求方式不正确";
    QTest::newRow("unauthorized") << "401 Unauthorized"
                                  << "未登录或登录已过期，请重新登录";
    QTest::newRow("forbidden") << "Forbidden"
                               << "没有权限执行此操作";
    QTest::newRow("500") << "Internal Server Error"
                         << "服务器内部错误，请稍后重试或联系管理员";
    QTest::newRow("502") << "Bad Gateway"
                         << "网关错误，请检查服务是否正常";
    QTest::newRow("503") << "Service Unavailable"
                         << "服务暂时不可用，请稍后重试";
    QTest::newRow("refused") << "Connection refused"
                             << "无法连接服务器，请检查网络与服务地址";
    // Keys match anywhere inside the text, so a longer transport message with extra detail still
    // maps to the time-out sentence.
    QTest::newRow("read timed out") << "Read timed out. (read timeout=30)"
                                    << "连接超时，请检查网络后重试";
    QTest::newRow("timeout") << "ConnectTimeout"
                             << "连接超时，请检查网络后重试";
    QTest::newRow("dns") << "Name or service not known"
                         << "无法解析服务器地址";
    // This message also contains "Network unreachable" but maps to the connection sentence, like a
    // refused connection.
    QTest::newRow("new connection") << "Failed to establish a new connection: Network unreachable"
                                    << "无法连接服务器，请检查网络与服务地址";
    QTest::newRow("no table") << "no such table: grids"
                              << "数据表尚未创建，请确认服务器已升级到最新版";
    QTest::newRow("column") << "Unknown column 'x' in 'field list'"
                            << "数据库字段不匹配，请确认服务器已升级到最新版";
    QTest::newRow("required") << "name: field required"
                              << "请填写必填项";
    QTest::newRow("invalid") << "page: value is not a valid integer"
                             << "填写格式不正确";
    // The first key in table order decides, wherever it stands in the text.
    QTest::newRow("order") << "timed out while Forbidden"
                           << "没有权限执行此操作";
    // Text that already contains Chinese is passed on as it stands, only with surrounding
    // whitespace trimmed.
    QTest::newRow("chinese passes") << "只读账号无写权限"
                                    << "只读账号无写权限";
    QTest::newRow("chinese trimmed") << "  账号或密码错误 "
                                     << "账号或密码错误";
    // Short English text that matches no key is kept but prefixed with the operation-failed label.
    QTest::newRow("short english") << "Invalid state"
                                   << "操作失败：Invalid state";
    // The 119 and 120 rows mark the length boundary: 119 letters are prefixed, while 120 are
    // returned untouched.
    QTest::newRow("119 chars") << QString(119, 'a') << "操作失败：" + QString(119, 'a');
    QTest::newRow("120 chars") << QString(120, 'a') << QString(120, 'a');
    // Text with no letter at all is not prefixed.
    QTest::newRow("no letter") << "12345 -- 678"
                               << "12345 -- 678";
    // Any Chinese character counts, so mixed text passes unchanged.
    QTest::newRow("mixed script") << "错误 code abc"
                                  << "错误 code abc";
    // Translated or prefixed output fed back in comes out unchanged, so translating twice does no
    // harm.
    QTest::newRow("translated again") << "无法连接服务器，请检查网络与服务地址"
                                      << "无法连接服务器，请检查网络与服务地址";
    QTest::newRow("prefixed again") << "操作失败：Invalid state"
                                    << "操作失败：Invalid state";
  }
  // Runs once per row of zh_err_data.
  void zh_err() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(QString::fromStdString(_zh_err(text.toStdString())), shown);
  }

  // _err rows: the status, content type and body of a failed answer, and the sentence the user
  // should see.
  void err_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("content_type");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("shown");
    const QString json = "application/json";
    // Each piece's message is matched against the key table first; a matched message replaces the
    // whole piece, location included.
    QTest::newRow("required before location")
        << 422 << json << R"({"detail":[{"loc":["body","name"],"msg":"field required"}]})"
        << "请填写必填项";
    // The first location element (body or query) is dropped and the rest prefixes the message, as
    // in "page: ...".
    QTest::newRow("query location")
        << 422 << json << R"({"detail":[{"loc":["query","page"],"msg":"页码必须大于 0"}]})"
        << "page: 页码必须大于 0";
    // Remaining location parts are joined with dots, so ["body","b",0] becomes "b.0", and the
    // pieces are joined with a Chinese semicolon.
    QTest::newRow("two pieces")
        << 422 << json
        << R"({"detail":[{"loc":["body","a"],"msg":"太长"},{"loc":["body","b",0],"msg":"太短"}]})"
        << "a: 太长；b.0: 太短";
    // "message" is read when "msg" is absent, and a location of only "body" leaves no prefix.
    QTest::newRow("message key") << 422 << json
                                 << R"({"detail":[{"loc":["body"],"message":"不对"}]})"
                                 << "不对";
    // A list element with no text is shown as its JSON, while a bare string element is used as it
    // stands.
    QTest::newRow("element without text") << 422 << json << R"({"detail":[{"loc":[]}, "第二条"]})"
                                          << R"({"loc":[]}；第二条)";
    // An empty detail list falls back to its JSON text, "[]".
    QTest::newRow("empty list") << 422 << json << R"({"detail":[]})"
                                << "[]";
    // A content type with a charset suffix is still read as JSON.
    QTest::newRow("chinese detail") << 403 << "application/json; charset=utf-8"
                                    << R"({"detail":"只读账号无写权限"})"
                                    << "只读账号无写权限";
    QTest::newRow("english detail") << 400 << json << R"({"detail":"Invalid state"})"
                                    << "操作失败：Invalid state";
    // An empty detail counts as none, so the whole body is shown after the prefix.
    QTest::newRow("empty detail") << 400 << json << R"({"detail":""})"
                                  << R"(操作失败：{"detail":""})";
    // JSON that is not an object has no detail to read, so the body text is prefixed.
    QTest::newRow("json not object") << 400 << json << R"(["x"])"
                                     << R"(操作失败：["x"])";
    // For 404 the HTML body is ignored and the status sentence is used.
    QTest::newRow("404 html") << 404 << "text/html"
                              << "<html><body>Oops</body></html>"
                              << "接口不存在或服务端未部署该功能，请联系管理员更新服务器";
    QTest::newRow("502 plain") << 502 << "text/plain"
                               << "Bad Gateway"
                               << "网关错误，请检查服务是否正常";
    // For 500 the body is ignored, whether plain text or JSON that fails to parse.
    QTest::newRow("500 plain") << 500 << "text/plain"
                               << "oops"
                               << "服务器内部错误，请稍后重试或联系管理员";
    QTest::newRow("500 broken json") << 500 << json << "{not json"
                                     << "服务器内部错误，请稍后重试或联系管理员";
    // With no body at all, the text becomes "HTTP" and the status number, then takes the prefix
    // like short English.
    QTest::newRow("400 empty") << 400 << ""
                               << ""
                               << "操作失败：HTTP 400";
    QTest::newRow("401 plain") << 401 << "text/plain"
                               << "Unauthorized"
                               << "未登录或登录已过期，请重新登录";
  }
  // Runs once per row of err_data.
  void err() {
    QFETCH(int, status);
    QFETCH(QString, content_type);
    QFETCH(QString, body);
    QFETCH(QString, shown);
    QCOMPARE(QString::fromStdString(_err(status, content_type.toStdString(), body.toStdString())),
             shown);
  }
};

ORVEL_QT_TEST(ApiErrorsTest);
#include "api_errors_test.moc"
