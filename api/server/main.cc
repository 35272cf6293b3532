// orvel-server: the API without the desktop client. Server mode (default) serves a MySQL /
// MariaDB database on 0.0.0.0:8088; ORVEL_DB_MODE=sqlite serves a standalone SQLite file,
// created on first run. Stops cleanly on SIGTERM or SIGINT.

#include <signal.h>
#include <spdlog/spdlog.h>

#include <cstring>
#include <iostream>
#include <thread>

#include "app/server_app.h"
#include "app/standalone_db.h"
#include "base/initial_password.h"
#include "base/paths.h"
#include "base/private_files.h"
#include "base/text.h"
#include "crypto/password_hash.h"
#include "db/bootstrap.h"
#include "db/mysql_connection.h"
#include "http/http_server.h"

namespace {

void usage() {
  std::cout
      << "usage: orvel-server [--host H] [--port P] | --routes\n"
         "  --routes prints every route: method, path, who may call it, module.\n"
         "  environment: ORVEL_DB_MODE (mysql | sqlite), ORVEL_SQLITE_PATH, ORVEL_DB_HOST,\n"
         "  ORVEL_DB_PORT, ORVEL_DB_USER, ORVEL_DB_PASSWORD, ORVEL_DB_NAME, ORVEL_BIND_HOST,\n"
         "  ORVEL_PORT; secrets may also come from the file named by ORVEL_CONFIG_FILE.\n";
}

// Server mode has no bootstrap of its own: the schema is loaded with the mariadb client; the
// first administrator is created here so that someone can log in.
void ensure_mysql_admin(const orvel::Config& config) {
  auto conn = orvel::db::ConnectionScope(orvel::db::connect_mysql(config.mysql));
  auto count = orvel::db::to_int(conn->scalar("SELECT COUNT(*) FROM users")).value_or(0);
  if (count > 0) return;
  orvel::db::seed_first_admin(*conn,
                              orvel::hash_password(orvel::ensure_initial_admin_password(config)));
  spdlog::info("created the administrator account \"admin\"");
}

// What an older version left open to other local accounts: the data directory, and the
// database with its journals wherever it is configured.
void tighten_server_files(const orvel::Config& config) {
  orvel::tighten_private_tree(orvel::default_data_dir());
  for (const char* folder : {"ORVEL_UPLOAD_DIR", "ORVEL_BACKUP_DIR"}) {
    if (auto dir = orvel::trim(orvel::env_or_empty(folder)); !dir.empty()) {
      orvel::tighten_private_tree(dir);
    }
  }
  if (!config.standalone) return;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    orvel::tighten_private_file(config.sqlite_path.string() + suffix);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string host = orvel::trim(orvel::env_or_empty("ORVEL_BIND_HOST"));
  if (host.empty()) host = "0.0.0.0";
  int port = 8088;
  if (auto p = orvel::env_or_empty("ORVEL_PORT"); !p.empty()) port = std::atoi(p.c_str());
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--host" && i + 1 < argc) {
      host = argv[++i];
    } else if (arg == "--port" && i + 1 < argc) {
      port = std::atoi(argv[++i]);
    } else if (arg == "--routes") {
      std::cout << orvel::route_listing(*orvel::assemble_routes(nullptr));
      return 0;
    } else {
      usage();
      return arg == "--help" || arg == "-h" ? 0 : 2;
    }
  }

  // Signals are taken by one thread with sigwait, so stopping never runs in a signal handler.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  orvel::Config config = orvel::load_config();
  tighten_server_files(config);
  try {
    if (config.standalone) {
      auto path = orvel::ensure_standalone_db(config);
      spdlog::info("standalone database {}", path.string());
    } else {
      ensure_mysql_admin(config);
    }
  } catch (const std::exception& e) {
    spdlog::error("初始化数据库失败：{}", e.what());
    return 1;
  }
  if (!config.admin_initial_password && orvel::initial_admin_password(config)) {
    spdlog::info("the initial administrator password is in {}",
                 orvel::initial_password_file().string());
  }

  std::unique_ptr<orvel::ServerApp> server_app;
  try {
    server_app = orvel::build_server_app(config);
  } catch (const std::exception& e) {
    spdlog::error("启动失败：{}", e.what());
    return 1;
  }
  orvel::HttpServer server(*server_app->app);
  std::string error;
  if (!server.bind(host, port, &error)) {
    spdlog::error("{}", error);
    return 1;
  }
  spdlog::info("乡簿系统 API on http://{}:{} ({} routes, {} mode)", host, server.port(),
               server_app->app->routes().size(), config.standalone ? "standalone" : "server");

  std::thread stopper([&] {
    int sig = 0;
    sigwait(&stop_signals, &sig);
    spdlog::info("signal {} received, stopping", sig);
    server.stop();
  });
  bool ok = server.listen();
  if (stopper.joinable()) {
    // listen() may also end on its own; wake the waiting thread so it can be joined.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
  }
  return ok ? 0 : 1;
}
