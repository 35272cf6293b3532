/*
 * Creates a per-test database for either backend. For SQLite it runs the normal first-run setup in
 * a temporary folder. For MariaDB it creates a uniquely named database on the test server, loads
 * the schema file statement by statement and replaces the users table with one admin account. The
 * destructor drops that database. connect() and config() hand out connections and server settings
 * for the same database.
 */
#include "support/test_db.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>

#include "base/paths.h"
#include "base/text.h"
#include "crypto/password_hash.h"
#include "db/bootstrap.h"
#include "db/mysql_connection.h"
#include "db/schema_convert.h"
#include "db/sqlite_connection.h"

namespace orvel::testing {

std::string backend_name(Backend b) {
  return b == Backend::kSqlite ? "sqlite" : "mariadb";
}

std::optional<MysqlConfig> test_mysql_server() {
  const char* user = std::getenv("ORVEL_TEST_MYSQL_USER");
  // An unset or empty user means there is no test server, and callers skip.
  if (!user || !*user) return std::nullopt;
  MysqlConfig c;
  c.user = user;
  c.password = env_or_empty("ORVEL_TEST_MYSQL_PASSWORD");
  c.host = env_or_empty("ORVEL_TEST_MYSQL_HOST");
  if (c.host.empty()) c.host = "127.0.0.1";
  auto port = env_or_empty("ORVEL_TEST_MYSQL_PORT");
  c.port = port.empty() ? 3306 : std::atoi(port.c_str());
  c.unix_socket = env_or_empty("ORVEL_TEST_MYSQL_SOCKET");
  // Left empty here; TestDb sets a fresh name for each instance.
  c.database = "";
  return c;
}

const std::string& admin_password_hash() {
  static std::once_flag once;
  static std::string hash;
  // call_once computes the slow hash once, even when tests run on several threads.
  std::call_once(once, [] { hash = hash_password(kAdminPassword); });
  return hash;
}

namespace {

// Process id, a per-process counter and a random suffix keep names apart across parallel test
// programs and across instances within one program.
std::string unique_database_name() {
  static std::atomic<int> counter{0};
  std::random_device rd;
  return "orvel_test_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + "_" +
         std::to_string(rd() % 100000);
}

void seed_admin_with_known_hash(db::Connection& conn) {
  // Leaves exactly one account: admin, whose hash matches kAdminPassword.
  conn.execute("DELETE FROM users");
  conn.execute(
      "INSERT INTO users (username, password_hash, display_name, role, status) "
      "VALUES ('admin', %s, '系统管理员', 'admin', 1)",
      {admin_password_hash()});
  conn.commit();
}

}  // namespace

TestDb::TestDb(Backend backend) : backend_(backend), dir_("orvel-db") {
  if (backend == Backend::kSqlite) {
    sqlite_path_ = dir_ / "orvel.db";
    // The real first run.
    db::init_sqlite_db(sqlite_path_, admin_password_hash());
    return;
  }
  auto server = test_mysql_server();
  if (!server) throw std::runtime_error(kNoMariadbReason);
  mysql_ = *server;
  {
    // This connection is made while mysql_.database is still empty, because the new database does
    // not exist yet; the name is set only after that.
    auto admin = db::connect_mysql(mysql_);
    mysql_.database = unique_database_name();
    admin->execute("CREATE DATABASE " + mysql_.database +
                   " CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci");
  }
  // connect() now uses the new database name.
  auto conn = connect();
  std::ifstream in(find_schema_file());
  std::stringstream text;
  text << in.rdbuf();
  for (const auto& statement : db::split_statements(text.str())) conn->execute(statement);
  seed_admin_with_known_hash(*conn);
}

TestDb::~TestDb() {
  if (backend_ == Backend::kMysql && !mysql_.database.empty()) {
    // Failures are swallowed so the destructor never throws.
    try {
      auto conn = db::connect_mysql(mysql_);
      conn->execute("DROP DATABASE IF EXISTS " + mysql_.database);
    } catch (...) {
    }
  }
}

std::unique_ptr<db::Connection> TestDb::connect() const {
  if (backend_ == Backend::kSqlite) return db::connect_sqlite(sqlite_path_.string());
  return db::connect_mysql(mysql_);
}

Config TestDb::config() const {
  Config c;
  c.standalone = backend_ == Backend::kSqlite;
  c.sqlite_path = sqlite_path_;
  c.mysql = mysql_;
  c.jwt_secret = "";
  c.admin_initial_password = kAdminPassword;
  c.upload_dir = dir_ / "uploads";
  c.backup_dir = dir_ / "backups";
  return c;
}

}  // namespace orvel::testing
