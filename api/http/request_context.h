#pragma once
// What a route handler works with: the request, the user resolved once, one connection opened
// at first use and shared by everything the route does, and what is written at its end. The
// route's change-history records go into its own transaction just before the commit; its
// operation-log entries are written after the commit, each failure swallowed, so a log entry
// can neither hold the route's lock nor undo its work. A route that fails leaves nothing:
// its transaction rolls back, nothing collected is written, and what it did outside the
// database is undone.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db/connection.h"
#include "http/facilities.h"
#include "http/http.h"
#include "http/route_table.h"
#include "http/validation.h"

namespace orvel {

class RequestContext {
 public:
  // `facilities` may be null for routes that need neither a user nor a database.
  RequestContext(const Request& request, const Facilities* facilities);
  RequestContext(const RequestContext&) = delete;
  RequestContext& operator=(const RequestContext&) = delete;
  ~RequestContext();

  const Request& request() const { return request_; }
  const Facilities& facilities() const;

  // Resolves the user when the access asks for one and refuses (401/403) when it does not
  // fit (an administrator's route may name its own refusal: route_table.h). Runs before the
  // handler.
  void require(Access access, const std::string& admin_refusal = "");
  // The logged-in user (resolved at first use: 401 when there is none).
  const User& user();
  std::optional<int64_t> user_id() const { return user_ ? std::optional(user_->id) : std::nullopt; }

  // The request's values through their models (http/validation.h).
  Input body(const Model& model) const { return parse_body(request_, model); }
  Input query(const Model& model) const { return parse_query(request_, model); }
  Input form(const Model& model) const { return parse_form(request_, model); }
  int64_t path_id(const std::string& name) const { return path_int(request_, name); }

  // The request's connection.
  db::Connection& db();

  // An operation-log entry of the acting user, written after the commit.
  void log(std::string action, std::string target_type = "",
           std::optional<int64_t> target_id = std::nullopt, std::string detail = "");
  // The same for another user (the one logging in).
  void log_as(std::optional<int64_t> user_id, std::string action, std::string target_type = "",
              std::optional<int64_t> target_id = std::nullopt, std::string detail = "");

  // A change-history record, written in the route's transaction when the change-history
  // writers are installed.
  void record_change(ChangeRecord record);
  // One record per listed field whose text differs between the old row and the new values.
  void record_diff(std::string entity, int64_t id, Json old_row, Json new_values,
                   std::vector<std::string> fields, std::string action);

  // Work that may only happen once the route's changes are committed (a file that must not go
  // while the change could still roll back). Runs before the operation log; failures are
  // swallowed.
  void after_commit(std::function<void()> work);
  // Undoes what the route did outside the database (a file it wrote) when the route fails or
  // its commit does: then nothing of the request remains. Runs in reverse order; failures are
  // swallowed.
  void undo_on_failure(std::function<void()> undo);

  // Writes the change history, commits, then does the work after the commit and writes the
  // operation log. After the handler.
  void finish();

 private:
  const Request& request_;
  const Facilities* facilities_;
  std::optional<User> user_;
  std::optional<db::ConnectionScope> conn_;
  std::vector<std::function<void(db::Connection&)>> changes_;
  std::vector<std::function<void()>> after_commit_;
  std::vector<std::function<void()>> undo_on_failure_;
  bool committed_ = false;
  std::vector<OpLogEntry> logs_;
};

}  // namespace orvel
