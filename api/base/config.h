#pragma once
// Configuration of the server, read once when the core is loaded: the ORVEL_* environment
// variables, then a configuration file for the secrets an installation would rather not put in
// the environment. The environment wins over the file.
//
// The file is ORVEL_CONFIG_FILE, else orvel.conf in the data directory: lines KEY=VALUE,
// '#' starts a comment. Only ORVEL_DB_PASSWORD, ORVEL_ADMIN_INITIAL_PASSWORD and
// ORVEL_JWT_SECRET are read from it.

#include <filesystem>
#include <optional>
#include <string>

namespace orvel {

// Server mode's database.
struct MysqlConfig {
  std::string host = "127.0.0.1";
  int port = 3306;
  std::string user = "orvel";
  std::string password;
  std::string database = "orvel";
  std::string unix_socket;  // used instead of host and port when set
};

struct Config {
  bool standalone = false;            // ORVEL_DB_MODE sqlite / standalone / local
  std::filesystem::path sqlite_path;  // standalone database file
  MysqlConfig mysql;                  // server mode
  std::string jwt_secret;             // ORVEL_JWT_SECRET (used when the settings hold none)
  // ORVEL_ADMIN_INITIAL_PASSWORD when configured; otherwise the first run generates one
  // (see initial_password.h).
  std::optional<std::string> admin_initial_password;
  // Attachments: ORVEL_UPLOAD_DIR (the desktop host sets it to the data directory's uploads),
  // else the folder uploads beside the program.
  std::filesystem::path upload_dir;
  // Backups: ORVEL_BACKUP_DIR (the desktop host sets it to the data directory's backups), else
  // the folder backups beside the program.
  std::filesystem::path backup_dir;
};

Config load_config();

// The configuration file's path (whether or not it exists).
std::filesystem::path config_file_path();

// A configured value: the environment variable when set, else the file's entry.
std::optional<std::string> config_value(const char* name);

}  // namespace orvel
