#pragma once
// Idle connections kept for the next request. Opening a connection costs more than a simple
// request (a file open and three pragmas on SQLite, a TCP handshake and login on MariaDB), so
// every scope hands its connection back once it has committed or rolled back; a connection
// whose commit failed or that lost its server is dropped instead.

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "db/connection.h"

namespace orvel::db {

class ConnectionPool {
 public:
  using Opener = std::function<std::unique_ptr<Connection>()>;
  ConnectionPool(Opener open, size_t max_idle);
  ~ConnectionPool();
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  // An idle connection, or a new one; as a scope that returns it here when it ends.
  ConnectionScope acquire();
  // Closes every idle connection (before the database file is replaced or deleted).
  void clear();

 private:
  void give_back(std::unique_ptr<Connection> conn);

  Opener open_;
  size_t max_idle_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Connection>> idle_;
  std::shared_ptr<bool> alive_;
};

}  // namespace orvel::db
