/*
 * Builds the route table from the modules' entries and dispatches each request through it. add
 * splits every path into segments and refuses a route whose shape matches one already added. find
 * tries every route against the request's segments and keeps the most literal one whose method
 * fits, filling the path parameters. run executes the handler inside a request context and turns
 * each kind of exception into a JSON answer. handle chains find and run, and the table keeps the
 * order the routes were added, which route_listing prints.
 */
#include "http/app.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <stdexcept>

#include "base/text.h"
#include "db/connection.h"
#include "http/request_context.h"
#include "http/validation.h"

namespace orvel {

namespace {

// A capture needs braces with at least one character between them, so a bare "{}" segment is
// compared as a literal.
bool is_capture(const std::string& segment) {
  return segment.size() > 2 && segment.front() == '{' && segment.back() == '}';
}

// The route's shape: its method and segments with every capture alike.
std::string shape_of(const App::Route& r) {
  std::string out = r.entry.method;
  // Capture names are replaced by "{}", so "GET /api/residents/{id}" and "GET
  // /api/residents/{rid}" give the same string and add treats them as one shape.
  for (const auto& seg : r.segments) out += "/" + (is_capture(seg) ? std::string("{}") : seg);
  return out;
}

bool match(const App::Route& r, const std::vector<std::string>& parts,
           std::map<std::string, std::string>* params) {
  if (r.segments.size() != parts.size()) return false;
  // Captures collect in a local map and reach *params only after every segment fits, so a route
  // that fails part way leaves the caller's map untouched.
  std::map<std::string, std::string> captured;
  for (size_t i = 0; i < parts.size(); ++i) {
    const auto& seg = r.segments[i];
    if (is_capture(seg)) {
      // An empty segment never fills a capture, so such a path can only fit a literal segment
      // there.
      if (parts[i].empty()) return false;
      // The key is the name without its braces: segment "{id}" with part "42" stores id → "42".
      captured[seg.substr(1, seg.size() - 2)] = parts[i];
    } else if (seg != parts[i]) {
      return false;
    }
  }
  *params = std::move(captured);
  return true;
}

// Of two routes that both fit a path, the one with a literal segment where the other has a
// capture, at the first place they differ.
bool more_literal(const App::Route& a, const App::Route& b) {
  // Both routes already fit the same path, so their segment counts are equal. For
  // "/api/residents/export" against "/api/residents/{id}", the first differing place is literal
  // against capture, and the literal route wins.
  for (size_t i = 0; i < a.segments.size() && i < b.segments.size(); ++i) {
    bool a_capture = is_capture(a.segments[i]), b_capture = is_capture(b.segments[i]);
    if (a_capture != b_capture) return !a_capture;
  }
  // With no differing place, neither route wins, and find keeps the one it met first.
  return false;
}

}  // namespace

std::string_view access_name(Access access) {
  switch (access) {
    case Access::kPublic:
      return "public";
    case Access::kLoggedIn:
      return "logged_in";
    case Access::kWrite:
      return "write";
    case Access::kAdmin:
      // kAdmin leaves the switch and takes the final return, as does any value outside the listed
      // cases.
      break;
  }
  return "admin";
}

std::string_view access_name(const RouteEntry& entry) {
  // An admin route that carries an admin_refusal is listed under its own name, apart from plain
  // admin routes.
  if (entry.access == Access::kAdmin && !entry.admin_refusal.empty()) return "admin_after_write";
  return access_name(entry.access);
}

void App::add(const RouteModule& module) {
  for (const auto& entry : module.routes) {
    Route r{module.name, entry, split(entry.path, '/')};
    // New routes are compared with every earlier one, including those of the same module, so a
    // duplicate inside one module is caught too.
    for (const auto& existing : routes_) {
      if (shape_of(existing) == shape_of(r)) {
        throw std::logic_error("两个路由形状相同：" + existing.entry.method + " " +
                               existing.entry.path + "（" + existing.module + "）与 " +
                               entry.method + " " + entry.path + "（" + module.name + "）");
      }
    }
    routes_.push_back(std::move(r));
  }
}

const App::Route* App::find(Request& req, int* miss_status) const {
  auto parts = split(req.path, '/');
  bool path_known = false;
  const Route* best = nullptr;
  std::map<std::string, std::string> best_params;
  // Every route is tried rather than stopping at the first fit, so the winner does not depend on
  // the order the modules were added in.
  for (const auto& r : routes_) {
    std::map<std::string, std::string> params;
    if (!match(r, parts, &params)) continue;
    // path_known is set before the method is checked, so a path that fits only routes of other
    // methods answers 405, not 404.
    path_known = true;
    bool method_fits =
        r.entry.method == req.method || (req.method == "HEAD" && r.entry.method == "GET");
    // A later route replaces the current best only when it is more literal; on a tie the earlier
    // route stays.
    if (method_fits && (!best || more_literal(r, *best))) {
      best = &r;
      best_params = std::move(params);
    }
  }
  if (!best) {
    *miss_status = path_known ? 405 : 404;
    return nullptr;
  }
  // Path parameters are written into the request only when a route was found.
  req.path_params = std::move(best_params);
  return best;
}

Response route_miss_response(int status) {
  return Response(Json{{"detail", status == 405 ? "Method Not Allowed" : "Not Found"}}, status);
}

Response App::handle(Request& req) const {
  // The 404 default is only read when find returns null, and find sets *miss_status on that path.
  int miss = 404;
  const Route* route = find(req, &miss);
  return route ? run(*route, req) : route_miss_response(miss);
}

size_t App::largest_body_limit() const {
  // Starting from kJsonBodyLimit keeps the result at least that large, even with no routes or only
  // JSON routes.
  size_t largest = kJsonBodyLimit;
  for (const auto& r : routes_) largest = std::max(largest, r.entry.body.limit());
  return largest;
}

Response App::run(const Route& route, const Request& req) const {
  // Request values stay out of the log beyond a short excerpt: a path or a database message
  // may carry what a client sent.
  auto where = [&req] { return req.method + " " + utf8_prefix(req.path, 120); };
  try {
    RequestContext ctx(req, facilities_);
    // The access check throws HttpError before the handler runs, so a refused request never
    // reaches the handler.
    ctx.require(route.entry.access, route.entry.admin_refusal);
    Response answer = route.entry.handler(ctx);
    // finish is reached only when the handler returned without throwing.
    ctx.finish();
    return answer;
  } catch (const HttpError& e) {
    // detail is Json, so a refusal may carry a structure as well as a text.
    return Response(Json{{"detail", e.detail}}, e.status);
  } catch (const ValidationError& e) {
    return Response(Json{{"detail", e.errors}}, 422);
  } catch (const db::DataError& e) {
    // A value the database cannot hold (out of range, too long) is the request's fault; models
    // bound what they can, this catches what slips past them.
    spdlog::warn("{} refused by the database: {}", where(), utf8_prefix(e.what(), 200));
    // The database message goes only to the log; the client gets a fixed text.
    return Response(Json{{"detail", "数据超出允许范围或格式不正确"}}, 400);
  } catch (const std::exception& e) {
    spdlog::error("{} failed: {}", where(), utf8_prefix(e.what(), 200));
  } catch (...) {
    spdlog::error("{} failed with an unknown error", where());
  }
  // Other exceptions fall through to here: their message stays in the log and the client sees only
  // a generic 500.
  return Response(Json{{"detail", "Internal Server Error"}}, 500);
}

std::string route_listing(const App& app) {
  std::string out;
  for (const auto& r : app.routes()) {
    out += r.entry.method + " " + r.entry.path + " " + std::string(access_name(r.entry)) + " " +
           r.module + "\n";
  }
  return out;
}

}  // namespace orvel
