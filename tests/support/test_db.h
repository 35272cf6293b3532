#pragma once
// A fresh database with the base schema and the administrator "admin", in either mode. The
// MariaDB side needs the server that `make test` starts (tools/with-mariadb.sh exports
// ORVEL_TEST_MYSQL_*); without it, tests of that mode skip with the reason.

#include <memory>
#include <optional>
#include <string>

#include "base/config.h"
#include "db/connection.h"
#include "support/temp_dir.h"

namespace orvel::testing {

enum class Backend { kSqlite, kMysql };
std::string backend_name(Backend b);

// The MariaDB server of this test run, when there is one.
std::optional<MysqlConfig> test_mysql_server();
constexpr const char* kNoMariadbReason =
    "MariaDB tests need the server that `make test` starts (ORVEL_TEST_MYSQL_* unset)";

// The password every account made by the fixtures has; also the configured initial
// administrator password.
constexpr const char* kAdminPassword = "Init@Pass2024";
// A bcrypt hash of kAdminPassword, computed once per process (cost 12 is slow on purpose).
const std::string& admin_password_hash();

class TestDb {
 public:
  // Throws std::runtime_error when the backend is unavailable (callers skip first).
  explicit TestDb(Backend backend);
  ~TestDb();

  Backend backend() const { return backend_; }
  std::unique_ptr<db::Connection> connect() const;
  db::ConnectionScope scope() const { return db::ConnectionScope(connect()); }
  // Server configuration for this database.
  Config config() const;
  const std::filesystem::path& sqlite_path() const { return sqlite_path_; }

 private:
  Backend backend_;
  TempDir dir_;
  std::filesystem::path sqlite_path_;
  MysqlConfig mysql_;
};

}  // namespace orvel::testing

namespace orvel::testing {
inline void PrintTo(Backend b, std::ostream* os) {
  *os << backend_name(b);
}
}  // namespace orvel::testing
