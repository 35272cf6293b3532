#pragma once
// The application object: the route tables of every module, matched against each request.
// A literal path segment wins over a {capture} ("/api/residents/export" is not a resident id),
// whatever the order the modules came in; two routes of one shape (method and segments, the
// names of captures aside) refuse to start. A path that fits only routes of other methods
// answers 405, no fitting path 404.

#include <string>
#include <vector>

#include "http/http.h"
#include "http/route_table.h"

namespace orvel {

class Facilities;

class App {
 public:
  struct Route {
    std::string module;
    RouteEntry entry;
    std::vector<std::string> segments;
  };

  // The facilities the request contexts are made with; none for an App that serves only
  // public routes which need no database (tests of the HTTP layer).
  explicit App(const Facilities* facilities = nullptr) : facilities_(facilities) {}

  // Adds a module's routes. Throws std::logic_error naming both when a route has the shape of
  // one already added.
  void add(const RouteModule& module);

  // The route serving the request, its path parameters filled in; nothing when none fits,
  // with the status of that answer (404 or 405) in *miss_status.
  const Route* find(Request& req, int* miss_status) const;
  // Runs the route in a request context and turns every refusal and failure into its answer.
  Response run(const Route& route, const Request& req) const;
  // find, then run (or the 404/405 answer).
  Response handle(Request& req) const;

  // The largest body any route accepts.
  size_t largest_body_limit() const;
  const std::vector<Route>& routes() const { return routes_; }

 private:
  const Facilities* facilities_;
  std::vector<Route> routes_;
};

// The answer to a request no route serves.
Response route_miss_response(int status);

// The route table as `orvel-server --routes` prints it: one line per route, "METHOD path
// access module", in the order the modules added them.
std::string route_listing(const App& app);

}  // namespace orvel
