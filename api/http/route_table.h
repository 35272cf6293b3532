#pragma once
// A route module's routes as a table: method, path, who may call it, and the handler. The
// handler receives the request's context (http/request_context.h): the user, the one
// connection, the operation-log entries to write after the commit.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "http/http.h"

namespace orvel {

// Who may call a route: anyone; a logged-in user; one who may write (not a viewer); an
// administrator. Checked before the handler runs: 401 "未登录" / "登录已失效" / "账号不可用",
// 403 "只读账号无写权限" / "需要管理员权限".
enum class Access { kPublic, kLoggedIn, kWrite, kAdmin };

// "public", "logged_in", "write", "admin".
std::string_view access_name(Access access);

class RequestContext;
using RouteHandler = std::function<Response(RequestContext&)>;

struct RouteEntry {
  std::string method;
  std::string path;  // "/api/houses/{hid}": a {name} captures one segment
  Access access;
  RouteHandler handler;
  BodyRule body = {};
  // For an administrator's route that tells writers why they may not: a viewer hears first that
  // he may not write, any other non-administrator this text instead of "需要管理员权限".
  std::string admin_refusal = {};
};

// access_name, or "admin_after_write" for an administrator's route with its own refusal.
std::string_view access_name(const RouteEntry& entry);

// The routes of one module, under the name `orvel-server --routes` shows.
struct RouteModule {
  std::string name;
  std::vector<RouteEntry> routes;
};

}  // namespace orvel
