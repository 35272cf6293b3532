/*
 * Holds a route's user and connection, each made at first use, and the work queued for the route's
 * end. finish runs the queued change-history writers on the connection, closes the connection
 * scope (the commit), marks the request committed, runs the after-commit work and hands the
 * operation log over. If the context is destroyed before committed_ is set, the undo callbacks run
 * instead, newest first.
 */
#include "http/request_context.h"

#include <stdexcept>

namespace orvel {

RequestContext::RequestContext(const Request& request, const Facilities* facilities)
    : request_(request), facilities_(facilities) {}

RequestContext::~RequestContext() {
  // Only a finish that got as far as setting committed_ skips the undos; a throw from a change
  // writer or from close leaves it false.
  if (committed_) return;
  for (auto undo = undo_on_failure_.rbegin(); undo != undo_on_failure_.rend(); ++undo) {
    try {
      (*undo)();
    } catch (...) {
    }
  }
}

const Facilities& RequestContext::facilities() const {
  if (!facilities_) throw std::logic_error("this route needs the server's facilities");
  return *facilities_;
}

void RequestContext::require(Access access, const std::string& admin_refusal) {
  if (access == Access::kPublic) return;
  const User& u = user();
  // On write routes, and on admin routes with their own refusal, a viewer is refused as a writer;
  // on a plain admin route a viewer gets the administrator text.
  bool writer_first = access == Access::kWrite || !admin_refusal.empty();
  if (writer_first && u.role == "viewer") fail(403, "只读账号无写权限");
  if (access == Access::kAdmin && u.role != "admin") {
    fail(403, admin_refusal.empty() ? "需要管理员权限" : admin_refusal);
  }
}

const User& RequestContext::user() {
  // Resolving the user opens the request's connection if it is not open yet.
  if (!user_) user_ = facilities().authenticate(request_, db());
  return *user_;
}

db::Connection& RequestContext::db() {
  if (!conn_) conn_.emplace(facilities().db());
  return **conn_;
}

void RequestContext::log(std::string action, std::string target_type,
                         std::optional<int64_t> target_id, std::string detail) {
  log_as(user_id(), std::move(action), std::move(target_type), target_id, std::move(detail));
}

void RequestContext::log_as(std::optional<int64_t> user_id, std::string action,
                            std::string target_type, std::optional<int64_t> target_id,
                            std::string detail) {
  logs_.push_back(
      {user_id, std::move(action), std::move(target_type), target_id, std::move(detail)});
}

void RequestContext::record_change(ChangeRecord record) {
  changes_.push_back([this, record = std::move(record)](db::Connection& conn) {
    // The writer and the user id are looked up when finish runs, not when the record is made; if
    // no writer is installed, nothing is written.
    if (auto& write = facilities().change_writers().write_change) write(conn, user_id(), record);
  });
}

void RequestContext::record_diff(std::string entity, int64_t id, Json old_row, Json new_values,
                                 std::vector<std::string> fields, std::string action) {
  changes_.push_back([this, entity = std::move(entity), id, old_row = std::move(old_row),
                      new_values = std::move(new_values), fields = std::move(fields),
                      action = std::move(action)](db::Connection& conn) {
    if (auto& diff = facilities().change_writers().diff_and_log) {
      diff(conn, user_id(), entity, id, old_row, new_values, fields, action);
    }
  });
}

void RequestContext::after_commit(std::function<void()> work) {
  after_commit_.push_back(std::move(work));
}

void RequestContext::undo_on_failure(std::function<void()> undo) {
  undo_on_failure_.push_back(std::move(undo));
}

void RequestContext::finish() {
  if (!changes_.empty()) {
    db::Connection& conn = db();
    for (const auto& write : changes_) write(conn);
  }
  if (conn_) {
    conn_->close();
    conn_.reset();
  }
  // This is set only after close returns, so a commit that throws still leaves the undos to the
  // destructor.
  committed_ = true;
  for (const auto& work : after_commit_) {
    try {
      work();
    } catch (...) {
    }
  }
  // The operation log is written after the after-commit work, and only when entries were
  // collected.
  if (!logs_.empty()) facilities().write_logs(logs_);
}

}  // namespace orvel
