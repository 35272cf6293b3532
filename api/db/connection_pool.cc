/*
 * Keeps up to max_idle connections for reuse behind a mutex. acquire takes the most recently
 * returned one or opens a new one, and the scope's Release hands it back. The shared alive_ flag,
 * cleared under the lock by the destructor, keeps a late scope away from a destroyed pool.
 */
#include "db/connection_pool.h"

namespace orvel::db {

ConnectionPool::ConnectionPool(Opener open, size_t max_idle)
    : open_(std::move(open)), max_idle_(max_idle), alive_(std::make_shared<bool>(true)) {}

ConnectionPool::~ConnectionPool() {
  std::lock_guard lock(mutex_);
  *alive_ = false;
  idle_.clear();
}

ConnectionScope ConnectionPool::acquire() {
  std::unique_ptr<Connection> conn;
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      conn = std::move(idle_.back());
      idle_.pop_back();
    }
  }
  // Opening happens outside the lock, so a slow open does not hold up other requests.
  if (!conn) conn = open_();
  // A scope may outlive the pool (a request finishing while the server shuts down): then its
  // connection simply closes.
  std::weak_ptr<bool> alive = alive_;
  return ConnectionScope(std::move(conn), [this, alive](std::unique_ptr<Connection> c) {
    if (auto a = alive.lock(); a && *a) give_back(std::move(c));
  });
}

void ConnectionPool::give_back(std::unique_ptr<Connection> conn) {
  if (!conn->reusable()) return;
  std::lock_guard lock(mutex_);
  // When max_idle_ are already idle, the surplus connection is destroyed here.
  if (idle_.size() < max_idle_) idle_.push_back(std::move(conn));
}

void ConnectionPool::clear() {
  // Declared before the lock, so the connections close after the mutex is released.
  std::vector<std::unique_ptr<Connection>> closing;
  std::lock_guard lock(mutex_);
  closing.swap(idle_);
}

}  // namespace orvel::db
