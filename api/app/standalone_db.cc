#include "app/standalone_db.h"

#include "base/initial_password.h"
#include "base/paths.h"
#include "crypto/password_hash.h"
#include "db/bootstrap.h"

namespace orvel {

std::filesystem::path ensure_standalone_db(const Config& config) {
  auto path = default_db_path();
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  if (ec || size < db::kMinDatabaseBytes) {
    // What an interrupted first run left behind is not a database yet: start it afresh.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
      std::filesystem::remove(path.string() + suffix, ec);
    }
    db::init_sqlite_db(path, hash_password(ensure_initial_admin_password(config)));
  }
  return path;
}

}  // namespace orvel
