/*
 * Counts failed logins per user name and address in one map guarded by one mutex. record_failure
 * drops the pair's failures that are older than the window, adds the new one, and on the fifth
 * within the window clears them and sets a lock until now plus the window; locked compares the
 * time against that lock. record_success erases the pair, and prune_locked runs only once the map
 * holds more than ten thousand pairs.
 */
#include "http/login_throttle.h"

#include "base/text.h"

namespace orvel {

namespace {
constexpr size_t kPruneAbove = 10'000;
}  // namespace

std::string LoginThrottle::key(const std::string& username, const std::string& address) {
  // Trimming and lowercasing make "Alice " and "alice" one pair, so changing case or adding spaces
  // gives no fresh count.
  return to_lower_ascii(trim(username)) + '\n' + address;
}

bool LoginThrottle::locked(const std::string& username, const std::string& address,
                           Clock::time_point now) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key(username, address));
  return it != entries_.end() && now < it->second.locked_until;
}

bool LoginThrottle::record_failure(const std::string& username, const std::string& address,
                                   Clock::time_point now) {
  std::lock_guard lock(mutex_);
  // Pruning runs before the pair is looked up or made, so the entry about to count this failure is
  // never erased under it.
  if (entries_.size() > kPruneAbove) prune_locked(now);
  Entry& e = entries_[key(username, address)];
  while (!e.failures.empty() && now - e.failures.front() >= kFailureWindow) {
    e.failures.pop_front();
  }
  e.failures.push_back(now);
  if (static_cast<int>(e.failures.size()) < kMaxFailures) return false;
  // The failures are cleared when the lock is set, so a new round of five failures is needed after
  // the lock ends.
  e.failures.clear();
  e.locked_until = now + kFailureWindow;
  return true;
}

void LoginThrottle::record_success(const std::string& username, const std::string& address) {
  std::lock_guard lock(mutex_);
  entries_.erase(key(username, address));
}

void LoginThrottle::prune_locked(Clock::time_point now) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    const Entry& e = it->second;
    bool counts =
        now < e.locked_until || (!e.failures.empty() && now - e.failures.back() < kFailureWindow);
    it = counts ? std::next(it) : entries_.erase(it);
  }
}

}  // namespace orvel
