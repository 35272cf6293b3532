#pragma once
// Backups on the server (POST /api/backups/...). Blocks until the answer: run it on a worker
// (worker.h).

#include <string>

namespace orvel::client {

// The quiet automatic backup, encrypted with password; waits up to 120 s, as a backup of a
// large database takes a while.
void run_auto_backup(const std::string& password);

}  // namespace orvel::client
