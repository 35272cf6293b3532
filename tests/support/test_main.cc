// Every test program starts with a private data directory and none of the caller's ORVEL_*
// settings, so tests never touch a real office's data.

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>
#include <stdlib.h>

#include <filesystem>

#include "support/temp_dir.h"

int main(int argc, char** argv) {
  static orvel::testing::TempDir data_home("orvel-test-home");
  setenv("LOCALAPPDATA", data_home.path().c_str(), 1);
  for (const char* name :
       {"APPDATA", "ORVEL_DB_MODE", "ORVEL_SQLITE_PATH", "ORVEL_DB_HOST", "ORVEL_DB_PORT",
        "ORVEL_DB_USER", "ORVEL_DB_PASSWORD", "ORVEL_DB_NAME", "ORVEL_JWT_SECRET",
        "ORVEL_ADMIN_INITIAL_PASSWORD", "ORVEL_CONFIG_FILE", "ORVEL_STANDALONE", "ORVEL_BIND_HOST",
        "ORVEL_LOCAL_PORT", "ORVEL_UPLOAD_DIR", "ORVEL_BACKUP_DIR"}) {
    unsetenv(name);
  }
  spdlog::set_level(spdlog::level::warn);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
