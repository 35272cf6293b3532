/*
 * Locates the data folder, the database file and the base schema from environment variables and
 * the executable's location; the data folder is created and made owner-only on each call.
 */
#include "base/paths.h"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "base/private_files.h"
#include "base/text.h"

namespace orvel {

std::string env_or_empty(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

fs::path default_data_dir() {
  fs::path base;
  if (auto local = env_or_empty("LOCALAPPDATA"); !local.empty()) {
    base = local;
  } else if (auto roaming = env_or_empty("APPDATA"); !roaming.empty()) {
    base = roaming;
  } else if (auto home = env_or_empty("HOME"); !home.empty()) {
    base = home;
  } else {
    // With none of the three variables set, the working directory is the base.
    base = fs::current_path();
  }
  fs::path dir = base / "乡簿系统" / "data";
  make_private_dir(dir);
  return dir;
}

fs::path default_db_path() {
  auto configured = trim(env_or_empty("ORVEL_SQLITE_PATH"));
  // A configured path is returned as given, so its folder is neither created nor made private
  // here.
  if (!configured.empty()) return fs::path(configured);
  return default_data_dir() / "orvel.db";
}

fs::path executable_dir() {
  std::error_code ec;
  auto exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fs::current_path();
  return exe.parent_path();
}

fs::path find_schema_file() {
  fs::path exe = executable_dir();
  return find_schema_file_in(
      {exe.parent_path() / "sql", exe / "sql", exe.parent_path() / "share" / "orvel" / "sql"});
}

fs::path find_schema_file_in(const std::vector<fs::path>& folders) {
  for (const auto& folder : folders) {
    // Folders are tried in order, with both names tried in each, so schema.sql in an earlier
    // folder wins over mysql_dump_schema.sql in a later one.
    for (const char* name : {"mysql_dump_schema.sql", "schema.sql"}) {
      std::error_code ec;
      if (fs::is_regular_file(folder / name, ec)) return folder / name;
    }
  }
  throw std::runtime_error("找不到数据库结构文件 sql/mysql_dump_schema.sql");
}

}  // namespace orvel
