// Settings and facts the host reads from the environment and the network.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <optional>
#include <regex>

#include "base/paths.h"
#include "host/lan_addresses.h"
#include "host/local_host.h"

namespace orvel::host {
namespace {

// Sets environment variables for one test and restores them afterwards.
class ScopedEnv {
 public:
  // Only the first set of a name records its original value, so setting the same variable twice
  // still restores what was there before the test.
  void set(const char* name, const std::optional<std::string>& value) {
    if (!saved_.count(name)) {
      const char* old = getenv(name);
      // nullopt records that the variable was absent, so the destructor unsets it instead of
      // setting it to an empty string.
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  // The key is the variable name; the value is what it held before the first set, or nullopt if it
  // was unset.
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST(HostSettingsTest, StandaloneDetection) {
  struct Case {
    std::optional<std::string> standalone, mode;
    bool expected;
  };
  // ORVEL_STANDALONE decides when it is set: "yes" with mode mysql gives true, and "no" gives
  // false. Otherwise ORVEL_DB_MODE decides, ignoring case and surrounding spaces (" Standalone ",
  // "LOCAL" and "sqlite" give true). With both unset the result is false.
  const Case cases[] = {
      {std::nullopt, std::nullopt, false}, {"1", std::nullopt, true},
      {"TRUE", std::nullopt, true},        {"yes", "mysql", true},
      {"0", std::nullopt, false},          {"no", "mysql", false},
      {std::nullopt, "sqlite", true},      {std::nullopt, " Standalone ", true},
      {std::nullopt, "LOCAL", true},       {std::nullopt, "mysql", false},
  };
  for (const auto& c : cases) {
    // The ScopedEnv is declared inside the loop, so it is destroyed at the end of each iteration
    // and every case starts from the environment the test began with.
    ScopedEnv env;
    env.set("ORVEL_STANDALONE", c.standalone);
    env.set("ORVEL_DB_MODE", c.mode);
    EXPECT_EQ(is_standalone(), c.expected)
        << c.standalone.value_or("(unset)") << " / " << c.mode.value_or("(unset)");
  }
}

TEST(HostSettingsTest, PortAndBindHost) {
  struct Case {
    std::optional<std::string> port, host;
    int expected_port;
    std::string expected_host;
  };
  // The port is trimmed (" 20002 " becomes 20002). The values 0, 70000 and "port" fall back to
  // 18765. A blank or empty host falls back to 0.0.0.0.
  const Case cases[] = {
      {std::nullopt, std::nullopt, 18765, "0.0.0.0"},
      {"20001", "127.0.0.1", 20001, "127.0.0.1"},
      {" 20002 ", "  ", 20002, "0.0.0.0"},
      {"0", "", 18765, "0.0.0.0"},
      {"70000", std::nullopt, 18765, "0.0.0.0"},
      {"port", std::nullopt, 18765, "0.0.0.0"},
  };
  for (const auto& c : cases) {
    ScopedEnv env;
    env.set("ORVEL_LOCAL_PORT", c.port);
    env.set("ORVEL_BIND_HOST", c.host);
    EXPECT_EQ(local_api_port(), c.expected_port) << c.port.value_or("(unset)");
    EXPECT_EQ(bind_host(), c.expected_host);
    EXPECT_EQ(loopback_api_url(), "http://127.0.0.1:" + std::to_string(c.expected_port));
  }
  // This check runs after the loop, when every variable set above has been restored.
  EXPECT_EQ(data_dir(), default_data_dir());
}

// Whatever network this machine has (none included), the addresses are usable IPv4 ones and
// the primary URL is the first of them or the loopback URL.
TEST(HostSettingsTest, LanAddresses) {
  ScopedEnv env;
  env.set("ORVEL_LOCAL_PORT", "20003");
  auto ips = get_lan_ips();
  // regex_match needs the whole string to be four dot-separated groups of one to three digits; it
  // does not check that each group is at most 255.
  std::regex ipv4(R"((\d{1,3})\.\d{1,3}\.\d{1,3}\.\d{1,3})");
  for (const auto& ip : ips) {
    EXPECT_TRUE(std::regex_match(ip, ipv4)) << ip;
    // rfind(prefix, 0) returns 0 only when the address starts with the prefix, so these lines rule
    // out loopback and link-local addresses.
    EXPECT_NE(ip.rfind("127.", 0), 0u) << ip;
    EXPECT_NE(ip.rfind("169.254.", 0), 0u) << ip;
    EXPECT_EQ(std::count(ips.begin(), ips.end(), ip), 1) << ip;
  }
  auto urls = lan_api_urls();
  ASSERT_EQ(urls.size(), ips.size());
  for (size_t i = 0; i < ips.size(); ++i) EXPECT_EQ(urls[i], "http://" + ips[i] + ":20003");
  // With no LAN address the primary URL falls back to loopback on the port set above.
  EXPECT_EQ(primary_lan_api(), urls.empty() ? "http://127.0.0.1:20003" : urls.front());
}

}  // namespace
}  // namespace orvel::host
