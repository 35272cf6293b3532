#pragma once
// The prepared statements of one connection, kept for the next run of the same text. Preparing
// a select over four joined tables costs more on SQLite than running it for a page of twenty,
// and on MariaDB a fresh statement costs two more round trips (prepare, close) than running it.
// Only data statements and savepoints are kept (is_reusable_statement); any other statement is
// made anew each time and held only until the next one.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "db/connection.h"

namespace orvel::db {

template <class Statement>
class KeptStatements {
 public:
  explicit KeptStatements(size_t max_kept) : max_kept_(max_kept) {}

  // The statement kept for `text`, or the one `make()` prepares.
  template <class Make>
  Statement& get(std::string_view text, const Make& make) {
    std::string key(text);
    if (auto found = kept_.find(key); found != kept_.end()) return *found->second;
    std::unique_ptr<Statement> made = make();
    if (!is_reusable_statement(text)) {
      one_off_ = std::move(made);
      return *one_off_;
    }
    if (kept_.size() >= max_kept_) kept_.clear();
    return *kept_.emplace(std::move(key), std::move(made)).first->second;
  }

  void forget(std::string_view text) { kept_.erase(std::string(text)); }

  // Closes every statement (before the connection itself closes).
  void clear() {
    kept_.clear();
    one_off_.reset();
  }

 private:
  size_t max_kept_;
  std::unordered_map<std::string, std::unique_ptr<Statement>> kept_;
  std::unique_ptr<Statement> one_off_;
};

}  // namespace orvel::db
