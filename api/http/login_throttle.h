#pragma once
// Failed logins per user name and client address. After kMaxFailures failures within
// kFailureWindow the pair is locked for kFailureWindow: every try answers "too many" until then,
// whatever the password, so a password cannot be guessed at the speed of the server. A success
// clears the pair. Kept in memory: a restart forgets it.

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <string>

namespace orvel {

class LoginThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kMaxFailures = 5;
  static constexpr std::chrono::minutes kFailureWindow{15};

  bool locked(const std::string& username, const std::string& address, Clock::time_point now);
  // Counts a failure; true when it is the one that locks the pair.
  bool record_failure(const std::string& username, const std::string& address,
                      Clock::time_point now);
  void record_success(const std::string& username, const std::string& address);

 private:
  struct Entry {
    std::deque<Clock::time_point> failures;  // within the window, oldest first
    Clock::time_point locked_until{};
  };
  static std::string key(const std::string& username, const std::string& address);
  // Forgets what no longer counts once many pairs are kept (names tried at random).
  void prune_locked(Clock::time_point now);

  std::mutex mutex_;
  std::map<std::string, Entry> entries_;
};

}  // namespace orvel
