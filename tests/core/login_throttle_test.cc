// Failed logins per user name and address, on a clock the test moves.

#include "http/login_throttle.h"

#include <gtest/gtest.h>

namespace orvel {
namespace {

using namespace std::chrono_literals;

TEST(LoginThrottleTest, FiveFailuresLockThePairForTheWindow) {
  LoginThrottle throttle;
  auto t = LoginThrottle::Clock::time_point{} + 1h;
  for (int i = 0; i < 4; ++i)
    EXPECT_FALSE(throttle.record_failure("admin", "10.0.0.5", t + i * 1s));
  EXPECT_FALSE(throttle.locked("admin", "10.0.0.5", t + 5s));
  EXPECT_TRUE(throttle.record_failure(" Admin ", "10.0.0.5", t + 5s)) << "names as typed";
  EXPECT_TRUE(throttle.locked("admin", "10.0.0.5", t + 6s));
  EXPECT_FALSE(throttle.locked("admin", "10.0.0.6", t + 6s)) << "another address";
  EXPECT_FALSE(throttle.locked("staff", "10.0.0.5", t + 6s)) << "another name";
  EXPECT_TRUE(throttle.locked("admin", "10.0.0.5", t + 5s + 14min));
  EXPECT_FALSE(throttle.locked("admin", "10.0.0.5", t + 5s + 15min));
}

TEST(LoginThrottleTest, OnlyRecentFailuresCountAndSuccessClears) {
  LoginThrottle throttle;
  auto t = LoginThrottle::Clock::time_point{} + 1h;
  for (int i = 0; i < 4; ++i) throttle.record_failure("admin", "a", t + i * 1min);
  // The first failure is 15 minutes old by now: four count with this one.
  EXPECT_FALSE(throttle.record_failure("admin", "a", t + 15min));
  EXPECT_TRUE(throttle.record_failure("admin", "a", t + 15min + 30s));

  for (int i = 0; i < 4; ++i) throttle.record_failure("staff", "a", t);
  throttle.record_success("staff", "a");
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(throttle.record_failure("staff", "a", t));
}

}  // namespace
}  // namespace orvel
