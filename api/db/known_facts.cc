/*
 * Remembers, in one process-wide set under a mutex, each database identity and fact whose probe
 * succeeded once; the probe itself runs outside the lock.
 */
#include "db/known_facts.h"

#include <mutex>
#include <set>

namespace orvel::db {

bool known_true(Connection& conn, const std::string& fact, const std::function<bool()>& probe) {
  static std::mutex mutex;
  static std::set<std::string> known;
  std::string key = conn.identity() + '\n' + fact;
  {
    std::lock_guard lock(mutex);
    if (known.count(key)) return true;
  }
  if (!probe()) return false;
  std::lock_guard lock(mutex);
  known.insert(key);
  return true;
}

}  // namespace orvel::db
