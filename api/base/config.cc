/*
 * Builds the Config from ORVEL_* environment variables, with three secret keys also readable from
 * a KEY=VALUE file. config_value checks the environment first and rereads and parses the file on
 * each call, so load_config parses it once per secret key it asks for. Unset values keep the
 * struct's defaults, and the upload and backup folders default to beside the executable.
 */
#include "base/config.h"

#include <cstdlib>
#include <fstream>
#include <map>

#include "base/paths.h"
#include "base/text.h"

namespace orvel {

namespace {

// Only these keys are taken from the file; any other line is dropped, even when well-formed.
const char* const kFileKeys[] = {"ORVEL_DB_PASSWORD", "ORVEL_ADMIN_INITIAL_PASSWORD",
                                 "ORVEL_JWT_SECRET"};

std::map<std::string, std::string> read_config_file() {
  std::map<std::string, std::string> out;
  // A missing or unreadable file yields no lines, which leaves the map empty.
  std::ifstream in(config_file_path());
  std::string line;
  while (std::getline(in, line)) {
    std::string t = trim(line);
    // A comment must start the trimmed line; a '#' after a value stays part of that value.
    if (t.empty() || t[0] == '#') continue;
    auto eq = t.find('=');
    if (eq == std::string::npos) continue;
    std::string key = trim(std::string_view(t).substr(0, eq));
    for (const char* allowed : kFileKeys) {
      // The value is everything after the first '=', with no leading trim. So "ORVEL_JWT_SECRET =
      // abc" gives " abc", and a value may itself contain '='. When a key repeats, the last line
      // wins.
      if (key == allowed) out[key] = std::string(std::string_view(t).substr(eq + 1));
    }
  }
  return out;
}

}  // namespace

std::filesystem::path config_file_path() {
  auto explicit_path = env_or_empty("ORVEL_CONFIG_FILE");
  // A blank or all-space ORVEL_CONFIG_FILE falls back to the default path.
  if (!trim(explicit_path).empty()) return trim(explicit_path);
  return default_data_dir() / "orvel.conf";
}

std::optional<std::string> config_value(const char* name) {
  // A variable that is set but empty still wins over the file.
  if (const char* v = std::getenv(name)) return std::string(v);
  auto file = read_config_file();
  if (auto it = file.find(name); it != file.end()) return it->second;
  return std::nullopt;
}

Config load_config() {
  Config c;
  std::string mode = to_lower_ascii(trim(env_or_empty("ORVEL_DB_MODE")));
  // Matching ignores case and surrounding spaces, so " SQLite " selects standalone.
  c.standalone = mode == "sqlite" || mode == "standalone" || mode == "local";
  c.sqlite_path = default_db_path();

  if (auto host = env_or_empty("ORVEL_DB_HOST"); !host.empty()) c.mysql.host = host;
  if (auto port = env_or_empty("ORVEL_DB_PORT"); !port.empty()) {
    try {
      // stoi reads a leading number and ignores the rest: "3307x" gives 3307. "abc" or an
      // out-of-range value throws and falls back to 3306.
      c.mysql.port = std::stoi(port);
    } catch (...) {
      c.mysql.port = 3306;
    }
  }
  if (auto user = env_or_empty("ORVEL_DB_USER"); !user.empty()) c.mysql.user = user;
  if (auto name = env_or_empty("ORVEL_DB_NAME"); !name.empty()) c.mysql.database = name;
  if (auto socket = env_or_empty("ORVEL_DB_SOCKET"); !socket.empty()) c.mysql.unix_socket = socket;
  c.mysql.password = config_value("ORVEL_DB_PASSWORD").value_or("");
  c.jwt_secret = config_value("ORVEL_JWT_SECRET").value_or("");
  c.admin_initial_password = config_value("ORVEL_ADMIN_INITIAL_PASSWORD");
  // An empty configured initial password counts as not configured, so
  // ensure_initial_admin_password draws a random one instead.
  if (c.admin_initial_password && c.admin_initial_password->empty()) {
    c.admin_initial_password.reset();
  }
  auto uploads = trim(env_or_empty("ORVEL_UPLOAD_DIR"));
  c.upload_dir = uploads.empty() ? executable_dir() / "uploads" : std::filesystem::path(uploads);
  auto backups = trim(env_or_empty("ORVEL_BACKUP_DIR"));
  c.backup_dir = backups.empty() ? executable_dir() / "backups" : std::filesystem::path(backups);
  return c;
}

}  // namespace orvel
