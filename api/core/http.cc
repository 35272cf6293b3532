/*
 * Provides Request accessors, Response building and a small router. add stores each route's
 * pattern as '/'-separated segments. handle matches the path against the routes in the order they
 * were registered and tells an unknown path (404) apart from a wrong method (405). run calls the
 * handler and turns each kind of exception into a JSON error answer.
 */
#include "core/http.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "core/text.h"
#include "core/validation.h"
#include "db/connection.h"

namespace orvel {

std::string Request::header(std::string_view name) const {
  // The name is lower-cased before lookup, so headers must be stored under lower-case keys. A
  // missing header reads as "".
  auto it = headers.find(to_lower_ascii(name));
  return it == headers.end() ? std::string() : it->second;
}

std::optional<std::string> Request::query_value(std::string_view name) const {
  std::optional<std::string> out;
  // When a name repeats, the last value wins: "?a=1&a=2" gives "2".
  for (const auto& [k, v] : query) {
    if (k == name) out = v;
  }
  return out;
}

Response::Response(const Json& json, int status_code) : status(status_code) {
  // The replace error handler writes invalid UTF-8 in strings as U+FFFD instead of throwing.
  // Non-ASCII characters are written as they are.
  body = json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Response Response::bytes(std::string content, std::string type, const std::string& download_name) {
  Response r;
  r.body = std::move(content);
  r.content_type = std::move(type);
  if (!download_name.empty()) {
    // The header is added only when a download name is given.
    r.headers.emplace_back("Content-Disposition", content_disposition(download_name));
  }
  return r;
}

std::string content_disposition(const std::string& file_name) {
  std::string ascii, encoded;
  static const char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : file_name) {
    // Each byte is handled on its own. The ASCII fallback turns bytes of 0x80 and above, control
    // bytes, '"', '\\' and ';' into '_'. The encoded form percent-encodes every byte except
    // letters, digits, '.', '-' and '_'. "名.xlsx" gives filename="___.xlsx" and
    // filename*=UTF-8''%E5%90%8D.xlsx.
    bool plain = std::isalnum(c) || c == '.' || c == '-' || c == '_';
    ascii +=
        (c < 0x80 && c >= 0x20 && c != '"' && c != '\\' && c != ';') ? static_cast<char>(c) : '_';
    if (plain) {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 0xF];
    }
  }
  return "attachment; filename=\"" + ascii + "\"; filename*=UTF-8''" + encoded;
}

void App::add(std::string method, std::string pattern, Handler h, BodyRule body) {
  Route r;
  r.method = std::move(method);
  // "/a/{id}" becomes "", "a", "{id}", and find splits each path the same way, so the segments
  // line up one to one.
  r.segments = split(pattern, '/');
  r.handler = std::move(h);
  r.body = body;
  routes_.push_back(std::move(r));
}

bool App::match(const Route& r, const std::vector<std::string>& parts,
                std::map<std::string, std::string>* params) {
  if (r.segments.size() != parts.size()) return false;
  std::map<std::string, std::string> captured;
  for (size_t i = 0; i < parts.size(); ++i) {
    const auto& seg = r.segments[i];
    // A segment needs more than its two braces to capture, so "{}" is matched literally.
    // Parameters are only handed back once every segment matches.
    if (seg.size() > 2 && seg.front() == '{' && seg.back() == '}') {
      // An empty part never fills a parameter: "/a/" does not match "/a/{id}".
      if (parts[i].empty()) return false;
      captured[seg.substr(1, seg.size() - 2)] = parts[i];
    } else if (seg != parts[i]) {
      return false;
    }
  }
  *params = std::move(captured);
  return true;
}

const App::Route* App::find(Request& req, int* miss_status) const {
  auto parts = split(req.path, '/');
  bool path_known = false;
  for (const auto& r : routes_) {
    std::map<std::string, std::string> params;
    if (!match(r, parts, &params)) continue;
    path_known = true;
    // The first route in registration order whose path and method both fit is used. A HEAD request
    // is served by the GET route.
    if (r.method == req.method || (req.method == "HEAD" && r.method == "GET")) {
      req.path_params = std::move(params);
      return &r;
    }
  }
  *miss_status = path_known ? 405 : 404;
  return nullptr;
}

Response route_miss_response(int status) {
  return Response(Json{{"detail", status == 405 ? "Method Not Allowed" : "Not Found"}}, status);
}

Response App::handle(Request& req) const {
  int miss = 404;
  const Route* route = find(req, &miss);
  return route ? run(*route, req) : route_miss_response(miss);
}

size_t App::largest_body_limit() const {
  size_t largest = kJsonBodyLimit;
  // The result is never below the JSON body limit.
  for (const auto& r : routes_) largest = std::max(largest, r.body.limit());
  return largest;
}

Response App::run(const Route& route, const Request& req) const {
  // Request values stay out of the log beyond a short excerpt: a path or a database message
  // may carry what a client sent.
  auto where = [&req] { return req.method + " " + utf8_prefix(req.path, 120); };
  try {
    return route.handler(req);
  } catch (const HttpError& e) {
    return Response(Json{{"detail", e.detail}}, e.status);
  } catch (const ValidationError& e) {
    // Validation failures answer 422 with the full error list. A database DataError answers 400.
    // Any other exception is logged and falls through to the 500 below.
    return Response(Json{{"detail", e.errors}}, 422);
  } catch (const db::DataError& e) {
    // A value the database cannot hold (out of range, too long) is the request's fault; models
    // bound what they can, this catches what slips past them.
    spdlog::warn("{} refused by the database: {}", where(), utf8_prefix(e.what(), 200));
    return Response(Json{{"detail", "数据超出允许范围或格式不正确"}}, 400);
  } catch (const std::exception& e) {
    spdlog::error("{} failed: {}", where(), utf8_prefix(e.what(), 200));
  } catch (...) {
    spdlog::error("{} failed with an unknown error", where());
  }
  return Response(Json{{"detail", "Internal Server Error"}}, 500);
}

}  // namespace orvel
