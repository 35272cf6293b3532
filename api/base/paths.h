#pragma once
// Where the system keeps its files.

#include <filesystem>
#include <string>
#include <vector>

namespace orvel {

namespace fs = std::filesystem;

// 乡簿系统/data under LOCALAPPDATA, else APPDATA, else the home folder; created when missing.
fs::path default_data_dir();

// ORVEL_SQLITE_PATH when set and non-blank, else orvel.db in the data directory.
fs::path default_db_path();

// Folder of the running executable.
fs::path executable_dir();

// The base schema: sql/mysql_dump_schema.sql (then sql/schema.sql) in the installation root,
// beside the executable, or in the installed share folder. Throws std::runtime_error
// "找不到数据库结构文件 sql/mysql_dump_schema.sql" when none exists.
fs::path find_schema_file();
// The same search over the given folders.
fs::path find_schema_file_in(const std::vector<fs::path>& folders);

// Environment variable or empty text.
std::string env_or_empty(const char* name);

// File names as UTF-8 text (paths here are Chinese).
inline std::string path_text(const fs::path& p) {
  return p.string();
}

}  // namespace orvel
