#pragma once
// Standalone connections: one SQLite file, statements rewritten by adapt_sql. Every open sets
// foreign_keys=OFF, journal_mode=WAL, synchronous=NORMAL and a busy wait (30 s unless a test
// asks for less). A connection may move between threads but serves one request at a time.

#include <chrono>
#include <memory>
#include <string>

#include "db/connection.h"

namespace orvel::db {

constexpr std::chrono::milliseconds kSqliteBusyWait{30000};

std::unique_ptr<Connection> connect_sqlite(const std::string& path,
                                           std::chrono::milliseconds busy_wait = kSqliteBusyWait);

// Folds the write-ahead journal into the database file and empties it, so the file alone holds
// every committed change (before the file is copied or encrypted). Throws DatabaseError when a
// reader or writer keeps it from finishing.
void checkpoint_sqlite(const std::string& path);

}  // namespace orvel::db
