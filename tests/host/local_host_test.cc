// The in-process server host, through host_probe: a process of its own per run, so that the
// start, the environment it prepares and the seal at process exit are the real ones.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "base/paths.h"
#include "support/temp_dir.h"

extern char** environ;

namespace orvel::testing {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

constexpr const char* kAdminPassword = "Init@Pass2024";

// A loopback listener; with listen false only bound (the port stays reserved for the test).
int open_socket(int port, bool listening) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      (listening && listen(fd, 4) != 0)) {
    close(fd);
    return -1;
  }
  return fd;
}

int free_port() {
  int fd = open_socket(0, false);
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

class LocalHostTest : public ::testing::Test {
 protected:
  fs::path data() const { return home_ / "乡簿系统" / "data"; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Runs host_probe with the steps; returns its lines. The probe must end normally.
  Lines probe(const std::vector<std::string>& steps,
              const std::map<std::string, std::string>& extra_env = {}) {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string entry = *e;
      auto eq = entry.find('=');
      if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    env["LOCALAPPDATA"] = home_.path().string();
    env["ORVEL_LOCAL_PORT"] = std::to_string(port_);
    env["ORVEL_BIND_HOST"] = "127.0.0.1";
    env["ORVEL_ADMIN_INITIAL_PASSWORD"] = kAdminPassword;
    for (const auto& [k, v] : extra_env) env[k] = v;
    std::vector<std::string> env_text, args{(executable_dir() / "host_probe").string()};
    for (const auto& [k, v] : env) env_text.push_back(k + "=" + v);
    args.insert(args.end(), steps.begin(), steps.end());
    std::vector<char*> envp, argv;
    for (auto& s : env_text) envp.push_back(s.data());
    for (auto& s : args) argv.push_back(s.data());
    envp.push_back(nullptr);
    argv.push_back(nullptr);

    int out[2];
    EXPECT_EQ(pipe(out), 0);
    pid_t child = fork();
    if (child == 0) {
      dup2(out[1], 1);
      close(out[0]);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    close(out[1]);
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "host_probe ended badly";
    Lines lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // The log's messages without their time stamps.
  Lines log_messages() const {
    Lines out;
    std::ifstream in(data() / "local_api.log");
    std::regex stamped(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d (.*))");
    for (std::string line; std::getline(in, line);) {
      std::smatch m;
      EXPECT_TRUE(std::regex_match(line, m, stamped)) << line;
      out.push_back(m[1]);
    }
    return out;
  }

  int count_starting(const std::string& prefix) const {
    auto messages = log_messages();
    return static_cast<int>(std::count_if(messages.begin(), messages.end(),
                                          [&](const auto& m) { return m.rfind(prefix, 0) == 0; }));
  }

  std::vector<std::string> data_entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(data())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir home_{"orvel-host"};
  int port_ = free_port();
};

TEST_F(LocalHostTest, StartsOnceServesAndLogs) {
  fs::path elsewhere = home_ / "elsewhere.db";
  fs::path uploads = home_ / "my-uploads";
  auto lines = probe(
      {"start", "start", "thread", "health", "env", "ORVEL_SQLITE_PATH", "env", "ORVEL_UPLOAD_DIR",
       "env", "ORVEL_BACKUP_DIR", "env", "ORVEL_DB_MODE", "env", "ORVEL_STANDALONE"},
      {{"ORVEL_SQLITE_PATH", elsewhere.string()},
       {"ORVEL_UPLOAD_DIR", uploads.string()},
       {"ORVEL_BACKUP_DIR", ""}});
  EXPECT_EQ(lines, (Lines{"start ok " + url(), "start ok " + url(), "thread yes", "health 200",
                          "env ORVEL_SQLITE_PATH=" + (data() / "orvel.db").string(),
                          "env ORVEL_UPLOAD_DIR=" + uploads.string(),
                          "env ORVEL_BACKUP_DIR=" + (data() / "backups").string(),
                          "env ORVEL_DB_MODE=sqlite", "env ORVEL_STANDALONE=1"}));
  EXPECT_FALSE(fs::exists(elsewhere));
  EXPECT_TRUE(fs::is_directory(uploads));
  EXPECT_FALSE(fs::exists(data() / "uploads"));
  // Without encryption the database stays as SQLite leaves it (its journal files included).
  auto entries = data_entries();
  std::erase_if(entries, [](const std::string& name) { return name.rfind("orvel.db-", 0) == 0; });
  EXPECT_EQ(entries, (std::vector<std::string>{"backups", "local_api.log", "orvel.db"}));

  auto messages = log_messages();
  ASSERT_FALSE(messages.empty());
  // The LAN part depends on this machine's network: addresses or the note that there are none.
  std::regex prepared("prepare ok path=" + (data() / "orvel.db").string() +
                      " bind=127\\.0\\.0\\.1:" + std::to_string(port_) +
                      " lan=(\\(未检测到局域网 IP\\)|http://[0-9.]+:" + std::to_string(port_) +
                      "(, http://[0-9.]+:" + std::to_string(port_) + ")*)");
  EXPECT_TRUE(std::regex_match(messages.front(), prepared)) << messages.front();
  // The second start neither prepared again nor started a second server.
  EXPECT_EQ(count_starting("prepare ok"), 1);
  EXPECT_EQ(count_starting("db ok"), 1);
  EXPECT_EQ(count_starting("server thread: loading API core"), 1);
  EXPECT_EQ(count_starting("server thread: binding 127.0.0.1:" + std::to_string(port_)), 1);
  EXPECT_EQ(messages.back(), "health ok");
}

// The database holds the token-signing secret: nothing in the data directory may be open to
// other local accounts, and what an older version left open is closed at the next start.
TEST_F(LocalHostTest, DataFilesAreTheOwnersOnly) {
  auto modes = [&] {
    std::map<std::string, fs::perms> out;
    out["."] = fs::status(data()).permissions();
    for (const auto& e : fs::recursive_directory_iterator(data())) {
      out[fs::relative(e.path(), data()).string()] = e.status().permissions();
    }
    return out;
  };
  auto expect_private = [&](const std::map<std::string, fs::perms>& seen) {
    for (const auto& [name, mode] : seen) {
      bool dir = fs::is_directory(data() / name);
      EXPECT_EQ(mode, dir ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write)
          << name;
    }
  };
  auto first = probe({"start", "hold", "rename", "东村"});
  ASSERT_EQ(first.back(), "rename 200");
  auto seen = modes();
  EXPECT_TRUE(seen.count("orvel.db-wal")) << "the journal is checked too";
  EXPECT_TRUE(seen.count("local_api.log"));
  expect_private(seen);

  for (const auto& [name, mode] : seen) {
    fs::permissions(data() / name,
                    fs::is_directory(data() / name) ? fs::perms(0755) : fs::perms(0644));
  }
  fs::create_directories(data() / "uploads" / "old");
  fs::permissions(data() / "uploads", fs::perms(0777));
  std::ofstream(data() / "uploads" / "old" / "photo.jpg") << "x";
  fs::permissions(data() / "uploads" / "old" / "photo.jpg", fs::perms(0666));
  auto second = probe({"start", "village"});
  ASSERT_EQ(second.back(), "village 东村");
  expect_private(modes());
}

TEST_F(LocalHostTest, PortInUseFailsEarly) {
  int blocker = open_socket(port_, true);
  ASSERT_GE(blocker, 0);
  auto lines = probe({"start", "start"});
  close(blocker);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("start error 本地服务启动失败：", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(std::to_string(port_)), std::string::npos) << lines[0];
  // A start that got as far as the server thread counts as started.
  EXPECT_EQ(lines[1], "start ok " + url());
  EXPECT_EQ(count_starting("server crash: "), 1);
  EXPECT_EQ(count_starting("fail early: "), 1);
  EXPECT_EQ(count_starting("prepare ok"), 1);
}

TEST_F(LocalHostTest, BootstrapFailureLeavesTheHostUnstarted) {
  // A folder where the database file belongs: the database cannot be created.
  fs::create_directories(data() / "orvel.db" / "in-the-way");
  auto lines = probe({"start", "start"});
  ASSERT_EQ(lines.size(), 2u);
  for (const auto& line : lines) {
    EXPECT_EQ(line.rfind("start error 初始化数据库失败：", 0), 0u) << line;
  }
  // The second call prepared again.
  EXPECT_EQ(count_starting("prepare ok"), 2);
  EXPECT_EQ(count_starting("初始化数据库失败："), 2);
  EXPECT_EQ(count_starting("server thread"), 0);
}

// Enable, then a normal exit: the database is sealed, including what the server committed
// after the enable, and the next start needs the password.
TEST_F(LocalHostTest, EncryptedDatabaseAcrossRuns) {
  auto first = probe({"start", "hold", "enable", " secret-1 ", "rename", "东村"});
  EXPECT_EQ(first, (Lines{"start ok " + url(), "hold ok", "enable ok", "rename 200"}));
  EXPECT_EQ(data_entries(), (std::vector<std::string>{"backups", "db_crypto.json", "local_api.log",
                                                      "orvel.db.enc", "uploads"}));

  auto second = probe({"start", "unlock", "wrong-password", "unlock", "secret-1", "start",
                       "village", "rename", "西村"});
  EXPECT_EQ(second, (Lines{"start error DB_LOCKED", "unlock error 库密码错误或文件已损坏",
                           "unlock ok", "start ok " + url(), "village 东村", "rename 200"}));
  EXPECT_FALSE(fs::exists(data() / "orvel.db"));

  auto third = probe({"start", "unlock", "secret-1", "start", "village", "disable", "secret-1"});
  EXPECT_EQ(third, (Lines{"start error DB_LOCKED", "unlock ok", "start ok " + url(), "village 西村",
                          "disable ok"}));
  EXPECT_TRUE(fs::exists(data() / "orvel.db"));
  EXPECT_FALSE(fs::exists(data() / "orvel.db.enc"));

  auto fourth = probe({"start", "village"});
  EXPECT_EQ(fourth, (Lines{"start ok " + url(), "village 西村"}));
}

}  // namespace
}  // namespace orvel::testing
