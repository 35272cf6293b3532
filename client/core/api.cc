/*
 * Sends each HTTP request of Api as a blocking call on the calling thread. Each public call builds
 * an Outgoing from its method, path, query params, the headers of headers() and a JSON body or
 * multipart form, then hands it to perform. perform runs a local event loop until the reply
 * finishes, the time-out fires or the cancel flag is seen. Every failure leaves perform as an
 * ApiError: a cancelled request, a transport failure phrased by transport_phrase and translated by
 * _zh_err, or a status of 400 or above translated by _err. json_body then parses the answer text;
 * the base URL and both tokens sit behind one mutex and are copied as each call starts.
 */
#include "client/core/api.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <memory>

#include "base/text.h"
#include "client/core/api_errors.h"
#include "host/local_host.h"

namespace orvel::client {

namespace {

constexpr const char* kXlsxMime =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
constexpr const char* kBadBody = "服务器返回的内容不是有效数据";

// What perform returns, only for an answer below status 400: its status, Content-Type and raw
// body.
struct Answer {
  int status = 0;
  std::string content_type;
  std::string body;
};

// What goes out: either a plain body or a multipart form (built in the calling thread, owned
// by the reply once sent).
struct Outgoing {
  QByteArray method;
  std::string path;
  Params params;
  std::vector<std::pair<std::string, std::string>> headers;
  QByteArray body;
  // When set, perform posts this form whatever the method is, and the reply takes ownership of it.
  std::unique_ptr<QHttpMultiPart> multipart;
  // get, put and del keep this default; post, get_bytes and the uploads set their own.
  int timeout_seconds = 30;
  const std::atomic<bool>* cancelled = nullptr;  // set by the user to give up the request
};

Outgoing outgoing(const char* method, const std::string& path, Params params,
                  std::vector<std::pair<std::string, std::string>> headers) {
  Outgoing out;
  out.method = method;
  out.path = path;
  out.params = std::move(params);
  out.headers = std::move(headers);
  return out;
}

std::string strip_trailing_slashes(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

// Keeps the order of params and percent-encodes each key and value: {{"page","1"},{"q","a b"}}
// gives "page=1&q=a%20b". Empty params give an empty query, and perform then adds no "?".
QByteArray encoded_query(const Params& params) {
  QByteArray query;
  for (const auto& [key, value] : params) {
    if (!query.isEmpty()) query += '&';
    query += QUrl::toPercentEncoding(QString::fromStdString(key));
    query += '=';
    query += QUrl::toPercentEncoding(QString::fromStdString(value));
  }
  return query;
}

// The English phrase the translation keys on for a request that got no answer.
std::string transport_phrase(QNetworkReply::NetworkError error, const QString& detail,
                             bool timed_out, int timeout_seconds) {
  // Checked before the error code, because the timer's abort() leaves the reply with Qt's cancel
  // error; the flag keeps the time-out text, e.g. "read timeout=30".
  if (timed_out) {
    return "Read timed out. (read timeout=" + std::to_string(timeout_seconds) + ")";
  }
  switch (error) {
    case QNetworkReply::ConnectionRefusedError:
      return "Connection refused";
    case QNetworkReply::HostNotFoundError:
      return "Name or service not known";
    case QNetworkReply::TimeoutError:
      return "Connection timed out";
    // Every other error shares one phrase whose leading words are a key of _zh_err's table, so
    // Qt's detail text never reaches the screen alone.
    default:
      return "Failed to establish a new connection: " + detail.toStdString();
  }
}

Answer perform(Api& api, Outgoing out) {
  std::string url = api.base() + out.path;
  if (!out.params.empty()) url += "?" + encoded_query(out.params).toStdString();

  // The manager is created per request on the worker's thread; owned is declared after it, so the
  // reply is destroyed before its manager.
  QNetworkAccessManager manager;
  // The server sits on this PC or on the office LAN: never route it through a proxy.
  manager.setProxy(QNetworkProxy::NoProxy);
  // TolerantMode keeps the already percent-encoded query and path segments as they are.
  QNetworkRequest request(QUrl::fromEncoded(QByteArray::fromStdString(url), QUrl::TolerantMode));
  for (const auto& [name, value] : out.headers) {
    request.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
  }

  QNetworkReply* reply = nullptr;
  if (out.multipart) {
    reply = manager.post(request, out.multipart.get());
    // After post() the form is parented to the reply, so it lives until the reply is deleted.
    out.multipart.release()->setParent(reply);
  } else if (out.method == "GET") {
    reply = manager.get(request);
  } else if (out.method == "DELETE") {
    reply = manager.deleteResource(request);
  } else {
    reply = manager.sendCustomRequest(request, out.method, out.body);
  }
  std::unique_ptr<QNetworkReply> owned(reply);

  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  bool timed_out = false;
  // abort() makes the reply emit finished, which quits the loop below.
  QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
    timed_out = true;
    reply->abort();
  });
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  // In milliseconds: 30 s becomes 30000.
  timer.start(out.timeout_seconds * 1000);
  // A request the user may give up is looked at ten times a second.
  bool given_up = false;
  QTimer watch;
  if (out.cancelled) {
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
      if (!out.cancelled->load()) return;
      given_up = true;
      reply->abort();
    });
    watch.start(100);
  }
  // Skips the loop for a reply that is already finished. User input is kept out of this nested
  // loop while it waits.
  if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  timer.stop();
  watch.stop();
  // Checked before the status, so a given-up request always reports cancellation with status 0 and
  // raw "cancelled".
  if (given_up) throw ApiError(0, "已取消", "cancelled");

  QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // No HTTP status attribute means no answer arrived.
  if (timed_out || !status.isValid()) {
    std::string phrase =
        transport_phrase(reply->error(), reply->errorString(), timed_out, out.timeout_seconds);
    throw ApiError(0, _zh_err(phrase), phrase);
  }
  Answer answer;
  answer.status = status.toInt();
  answer.content_type = reply->header(QNetworkRequest::ContentTypeHeader).toString().toStdString();
  answer.body = reply->readAll().toStdString();
  // The ApiError carries the status and _err's sentence, with an empty raw text.
  if (answer.status >= 400) {
    throw ApiError(answer.status, _err(answer.status, answer.content_type, answer.body));
  }
  return answer;
}

// post, put, del and post_file pass empty_is_object, so a blank or whitespace body gives {}. get
// and post_multipart need real JSON. Parsing never throws; text that does not parse becomes
// ApiError kBadBody with the answer's status.
Json json_body(const Answer& answer, bool empty_is_object) {
  if (empty_is_object && trim(answer.body).empty()) return Json::object();
  Json parsed = Json::parse(answer.body, nullptr, false);
  if (parsed.is_discarded()) throw ApiError(answer.status, kBadBody);
  return parsed;
}

QByteArray json_request_body(const Json& data) {
  // Api's default Json() is null, so post(path) sends "{}"; any other value is sent dumped as it
  // is.
  if (data.is_null() || (data.is_object() && data.empty())) return "{}";
  return QByteArray::fromStdString(data.dump());
}

// An unreadable file fails before anything is sent, as status 0.
QByteArray read_upload(const std::string& filepath) {
  QFile file(QString::fromStdString(filepath));
  if (!file.open(QIODevice::ReadOnly)) throw ApiError(0, "无法读取文件：" + filepath);
  return file.readAll();
}

// Builds one form part from the file's base name. A quote is escaped and line breaks are dropped:
// a"b.xlsx is sent as a%22b.xlsx.
QHttpPart file_part(const std::string& field, const std::string& filepath,
                    const std::string& mime) {
  QHttpPart part;
  std::string name;
  // A quote or line break in the file name would end the header early.
  for (char c : QFileInfo(QString::fromStdString(filepath)).fileName().toStdString()) {
    if (c == '"')
      name += "%22";
    else if (c != '\r' && c != '\n')
      name += c;
  }
  std::string disposition = "form-data; name=\"" + field + "\"; filename=\"" + name + "\"";
  part.setRawHeader("Content-Disposition", QByteArray::fromStdString(disposition));
  // An empty mime leaves the part without Content-Type, as post_multipart asks.
  if (!mime.empty()) part.setRawHeader("Content-Type", QByteArray::fromStdString(mime));
  // The whole file is read into memory before the request starts.
  part.setBody(read_upload(filepath));
  return part;
}

}  // namespace

std::string local_api_url() {
  return host::loopback_api_url();
}

Api::Api() : base_(local_api_url()) {}

std::string Api::base() const {
  std::lock_guard lock(mutex_);
  return base_;
}

void Api::set_base(const std::string& base) {
  std::lock_guard lock(mutex_);
  base_ = strip_trailing_slashes(base);
}

std::string Api::token() const {
  std::lock_guard lock(mutex_);
  return token_;
}

void Api::set_token(const std::string& token) {
  std::lock_guard lock(mutex_);
  token_ = token;
}

std::string Api::portal_unlock() const {
  std::lock_guard lock(mutex_);
  return portal_unlock_;
}

void Api::set_portal_unlock(const std::string& token) {
  std::lock_guard lock(mutex_);
  portal_unlock_ = token;
}

// For token "abc" this yields "Authorization: Bearer abc". json_mode is false for downloads and
// uploads, so a multipart request gets no JSON Content-Type.
std::vector<std::pair<std::string, std::string>> Api::headers(bool json_mode) const {
  std::lock_guard lock(mutex_);
  std::vector<std::pair<std::string, std::string>> out;
  if (json_mode) out.emplace_back("Content-Type", "application/json");
  if (!token_.empty()) out.emplace_back("Authorization", "Bearer " + token_);
  if (!portal_unlock_.empty()) out.emplace_back("X-Portal-Unlock", portal_unlock_);
  return out;
}

Json Api::get(const std::string& path, const Params& params) {
  Outgoing out = outgoing("GET", path, params, headers(true));
  return json_body(perform(*this, std::move(out)), false);
}

Json Api::post(const std::string& path, const Json& data, int timeout_seconds,
               const std::atomic<bool>* cancelled) {
  Outgoing out = outgoing("POST", path, {}, headers(true));
  out.body = json_request_body(data);
  out.timeout_seconds = timeout_seconds;
  out.cancelled = cancelled;
  return json_body(perform(*this, std::move(out)), true);
}

Json Api::put(const std::string& path, const Json& data) {
  Outgoing out = outgoing("PUT", path, {}, headers(true));
  out.body = json_request_body(data);
  return json_body(perform(*this, std::move(out)), true);
}

Json Api::del(const std::string& path) {
  Outgoing out = outgoing("DELETE", path, {}, headers(true));
  return json_body(perform(*this, std::move(out)), true);
}

std::string Api::get_bytes(const std::string& path, const Params& params,
                           const std::atomic<bool>* cancelled, int timeout_seconds) {
  Outgoing out = outgoing("GET", path, params, headers(false));
  out.timeout_seconds = timeout_seconds;
  out.cancelled = cancelled;
  // The raw body is returned unparsed; a failed status or transport error still throws.
  return perform(*this, std::move(out)).body;
}

// "Data.ZIP" gives application/zip, while "list.csv" or any other name gives the XLSX type.
std::string Api::upload_mime(const std::string& filepath, const std::string& mime) {
  if (!mime.empty()) return mime;
  std::string name = QFileInfo(QString::fromStdString(filepath)).fileName().toStdString();
  return ends_with_ci(name, ".zip") ? "application/zip" : kXlsxMime;
}

Json Api::post_file(const std::string& path, const std::string& filepath, int timeout_seconds,
                    const std::string& mime) {
  Outgoing out = outgoing("POST", path, {}, headers(false));
  out.multipart = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
  out.multipart->append(file_part("file", filepath, upload_mime(filepath, mime)));
  out.timeout_seconds = timeout_seconds;
  return json_body(perform(*this, std::move(out)), true);
}

Json Api::post_multipart(const std::string& path, const Json& data, const std::string& filepath,
                         const std::string& file_field) {
  Outgoing out = outgoing("POST", path, {}, headers(false));
  out.multipart = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
  // Non-object data adds no text fields; each member becomes one part whose body is json_text of
  // its value.
  if (data.is_object()) {
    for (const auto& [key, value] : data.items()) {
      QHttpPart part;
      std::string disposition = "form-data; name=\"" + key + "\"";
      part.setRawHeader("Content-Disposition", QByteArray::fromStdString(disposition));
      part.setBody(QByteArray::fromStdString(json_text(value)));
      out.multipart->append(part);
    }
  }
  out.multipart->append(file_part(file_field, filepath, ""));
  // Fixed at 120 s; this call has no time-out parameter.
  out.timeout_seconds = 120;
  return json_body(perform(*this, std::move(out)), false);
}

// A function-local static, constructed on the first call; C++11 makes that first construction
// thread-safe.
Api& api() {
  static Api instance;
  return instance;
}

}  // namespace orvel::client
