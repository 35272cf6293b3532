/*
 * Starts the standalone API server inside this process. start_local_api runs start_once at most
 * once under a mutex. start_once sets up the environment and data folders, opens the firewall in
 * the background, unlocks and prepares the SQLite database, arranges sealing at exit and launches
 * the server thread. start_local_api then polls /api/health until it succeeds, the server thread
 * records an error, or the deadline passes. Progress goes to local_api.log in the data folder.
 */
#include "host/local_host.h"

#include <fcntl.h>
#include <httplib.h>
#include <openssl/crypto.h>
#include <pthread.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "app/server_app.h"
#include "app/standalone_db.h"
#include "base/clock.h"
#include "base/config.h"
#include "base/paths.h"
#include "base/private_files.h"
#include "base/text.h"
#include "host/firewall.h"
#include "host/lan_addresses.h"
#include "http/http_server.h"
#include "storage/db_crypto.h"

namespace orvel::host {

namespace fs = std::filesystem;

namespace {

// g_started becomes true only after start_once returns without throwing, so a failed start can be
// retried on the next call.
std::mutex g_start_mutex;
bool g_started = false;        // guarded by g_start_mutex
bool g_seal_arranged = false;  // guarded by g_start_mutex

std::mutex g_error_mutex;
std::string g_server_error;  // guarded by g_error_mutex

// The running server, kept for the life of the process: it is never torn down, so nothing a
// request still uses is destroyed while the process exits.
ServerApp* g_server_app = nullptr;
HttpServer* g_http_server = nullptr;

void set_server_error(const std::string& error) {
  std::lock_guard lock(g_error_mutex);
  g_server_error = error;
}

std::string server_error() {
  std::lock_guard lock(g_error_mutex);
  return g_server_error;
}

// One message per line; a log that cannot be written is no reason to fail a start.
void log_line(const std::string& message) {
  static std::mutex log_mutex;
  std::lock_guard lock(log_mutex);
  // The log is created with mode 0600 and opened for appending. If open or fdopen fails the line
  // is skipped, and the descriptor is closed when only fdopen failed.
  int fd = ::open((data_dir() / "local_api.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC,
                  0600);
  std::FILE* file = fd < 0 ? nullptr : ::fdopen(fd, "a");
  if (!file) {
    if (fd >= 0) ::close(fd);
    return;
  }
  std::fprintf(file, "%s %s\n", now_local_text().c_str(), message.c_str());
  std::fclose(file);
}

void prepare_environment(const fs::path& dir) {
  ::setenv("ORVEL_DB_MODE", "sqlite", 1);
  ::setenv("ORVEL_STANDALONE", "1", 1);
  ::setenv("ORVEL_SQLITE_PATH", (dir / "orvel.db").c_str(), 1);
  const std::pair<const char*, const char*> folders[] = {{"ORVEL_UPLOAD_DIR", "uploads"},
                                                         {"ORVEL_BACKUP_DIR", "backups"}};
  // The upload and backup folders keep a path already set in the environment and otherwise default
  // to folders under the data folder; either way the folder is made private. The database mode and
  // path are always overwritten.
  for (const auto& [name, folder] : folders) {
    if (trim(env_or_empty(name)).empty()) ::setenv(name, (dir / folder).c_str(), 1);
    make_private_dir(trim(env_or_empty(name)));
  }
  // What an older version left open to other local accounts.
  tighten_private_tree(dir);
}

void unlock_before_start() {
  bool has_container = fs::exists(db_crypto::enc_db_path());
  bool has_work_file = fs::exists(db_crypto::plain_db_path());
  // An encrypted container without its work file can only be opened with a remembered password.
  // Without one, or when unlocking fails, the start throws kDbLocked.
  if (has_container && !has_work_file) {
    if (auto remembered = db_crypto::try_load_remembered_password()) {
      try {
        db_crypto::unlock_database(*remembered, true);
        log_line("db unlocked via remembered password");
        return;
      } catch (const std::exception& e) {
        log_line(std::string("remembered unlock fail: ") + e.what());
      }
    }
    throw std::runtime_error(kDbLocked);
  }
  // When encryption is on and an unlock is needed although a work file exists, a remembered
  // password that fails to unlock stops the start.
  if (db_crypto::is_encryption_enabled() && db_crypto::needs_unlock()) {
    // Without a remembered password the existing work file is used as it is.
    if (auto remembered = db_crypto::try_load_remembered_password()) {
      try {
        db_crypto::unlock_database(*remembered, true);
      } catch (const std::exception&) {
        throw std::runtime_error(kDbLocked);
      }
      log_line("db unlocked via remembered password");
    }
  }
}

void seal_at_exit() {
  db_crypto::seal_database();
}

void arrange_seal_at_exit() {
  // The flag makes later calls no-ops, so seal_at_exit is registered only once.
  if (g_seal_arranged) return;
  // OpenSSL cleans up in an exit handler of its own; initialised first, it runs after the seal.
  OPENSSL_init_crypto(0, nullptr);
  std::atexit(seal_at_exit);
  g_seal_arranged = true;
}

void serve(const std::string& host, int port) {
  ::pthread_setname_np(::pthread_self(), "orvel-local-api");
  try {
    log_line("server thread: loading API core");
    spdlog::set_level(spdlog::level::warn);
    // The app and the server go into raw globals and are never deleted. A bind or listen failure
    // is recorded as the server error, which start_local_api's poll picks up.
    g_server_app = build_server_app(load_config()).release();
    g_http_server = new HttpServer(*g_server_app->app);
    log_line("server thread: binding " + host + ":" + std::to_string(port));
    std::string error;
    if (!g_http_server->bind(host, port, &error)) throw std::runtime_error(error);
    log_line("server thread: serving " + std::to_string(g_server_app->app->routes().size()) +
             " routes");
    // listen blocks for the life of the server, so a false return is treated as a crash.
    if (!g_http_server->listen()) throw std::runtime_error("HTTP 服务意外停止");
  } catch (const std::exception& e) {
    set_server_error(e.what());
    log_line(std::string("server crash: ") + e.what());
  }
}

// Steps up to the server thread's start; throws what the caller must see.
void start_once(const std::string& host, int port) {
  fs::path dir = data_dir();
  prepare_environment(dir);
  start_firewall_opener(port);
  auto urls = lan_api_urls();
  log_line("prepare ok path=" + env_or_empty("ORVEL_SQLITE_PATH") + " bind=" + host + ":" +
           std::to_string(port) +
           " lan=" + (urls.empty() ? "(未检测到局域网 IP)" : join(urls, ", ")));

  // A locked database throws from here without recording a server error; the caller sees kDbLocked
  // directly.
  unlock_before_start();
  try {
    ensure_standalone_db(load_config());
  } catch (const std::exception& e) {
    std::string message = std::string("初始化数据库失败：") + e.what();
    set_server_error(message);
    log_line(message);
    throw std::runtime_error(message);
  }
  log_line("db ok");
  arrange_seal_at_exit();

  // An error kept from an earlier, failed start is not this server's.
  set_server_error("");
  // The thread is detached, and its outcome reaches the starter only through g_server_error.
  std::thread(serve, host, port).detach();
}

}  // namespace

int local_api_port() {
  try {
    // Falls back to kDefaultLocalPort when the variable is unset, not a number, or outside
    // 1–65535. stoi reads a leading number, so "8080abc" gives 8080.
    int port = std::stoi(trim(env_or_empty("ORVEL_LOCAL_PORT")));
    if (port > 0 && port < 65536) return port;
  } catch (const std::exception&) {
  }
  return kDefaultLocalPort;
}

std::string bind_host() {
  std::string host = trim(env_or_empty("ORVEL_BIND_HOST"));
  // An empty value means listening on all IPv4 interfaces, so other devices on the LAN can
  // connect.
  return host.empty() ? "0.0.0.0" : host;
}

std::string loopback_api_url() {
  return "http://127.0.0.1:" + std::to_string(local_api_port());
}

fs::path data_dir() {
  return default_data_dir();
}

bool is_standalone() {
  // Standalone when the flag or the mode variable says so (case-insensitive), or when a
  // standalone.mode file sits in the executable's folder or its parent. An error from exists
  // counts as not found.
  std::string flag = to_lower_ascii(trim(env_or_empty("ORVEL_STANDALONE")));
  if (flag == "1" || flag == "true" || flag == "yes") return true;
  std::string mode = to_lower_ascii(trim(env_or_empty("ORVEL_DB_MODE")));
  if (mode == "sqlite" || mode == "standalone" || mode == "local") return true;
  fs::path exe = executable_dir();
  std::error_code ec;
  return fs::exists(exe.parent_path() / "standalone.mode", ec) ||
         fs::exists(exe / "standalone.mode", ec);
}

std::string start_local_api(int wait_seconds) {
  int port = local_api_port();
  std::string url = loopback_api_url();
  {
    std::lock_guard lock(g_start_mutex);
    // A second call returns the URL at once, without checking health again.
    if (g_started) return url;
    start_once(bind_host(), port);
    g_started = true;
  }

  httplib::Client client("127.0.0.1", port);
  client.set_connection_timeout(std::chrono::milliseconds(1500));
  client.set_read_timeout(std::chrono::milliseconds(1500));
  client.set_write_timeout(std::chrono::milliseconds(1500));
  std::string last_error;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(wait_seconds);
  // Polls about every 150 ms, with each request limited to 1.5 seconds per phase. An error
  // recorded by the server thread ends the wait early with that message.
  while (std::chrono::steady_clock::now() < deadline) {
    if (std::string error = server_error(); !error.empty()) {
      log_line("fail early: " + error);
      throw std::runtime_error("本地服务启动失败：" + error);
    }
    auto res = client.Get("/api/health");
    if (res && res->status == 200) {
      log_line("health ok");
      return url;
    }
    last_error = res ? "HTTP " + std::to_string(res->status) : httplib::to_string(res.error());
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  // On time-out the last HTTP status or connection error is reported, else the server error, else
  // 未知错误. With wait_seconds of 0 or less the loop never runs and the message comes from
  // server_error alone.
  std::string error = last_error.empty() ? server_error() : last_error;
  log_line("timeout: " + error);
  throw std::runtime_error("本地服务启动超时：" +
                           (error.empty() ? std::string("未知错误") : error));
}

}  // namespace orvel::host
