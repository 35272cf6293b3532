// First run of a standalone database.

#include <gtest/gtest.h>

#include <fstream>

#include "app/standalone_db.h"
#include "base/config.h"
#include "base/initial_password.h"
#include "base/paths.h"
#include "crypto/password_hash.h"
#include "db/sqlite_connection.h"
#include "support/temp_dir.h"

namespace orvel {
namespace {

class BootstrapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Points the database at a "sub" directory that does not exist at the start; TearDown removes
    // the variable so later tests see the default path again.
    setenv("ORVEL_SQLITE_PATH", (dir_ / "sub" / "orvel.db").c_str(), 1);
    config_.standalone = true;
    config_.admin_initial_password = "First@Run2024";
  }
  void TearDown() override { unsetenv("ORVEL_SQLITE_PATH"); }

  // Opens a new connection on each call and returns the query's single value as an integer, or -1
  // when it is not one.
  int64_t count(const std::string& sql) {
    auto conn = db::connect_sqlite(default_db_path().string());
    return db::to_int(conn->scalar(sql)).value_or(-1);
  }

  testing::TempDir dir_;
  Config config_;
};

TEST_F(BootstrapTest, FreshFileGetsSchemaAdminAndVillageName) {
  auto path = ensure_standalone_db(config_);
  EXPECT_EQ(path, dir_ / "sub" / "orvel.db");
  EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 1);
  EXPECT_EQ(
      count("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='farm_subsidies'"), 1);
  auto conn = db::connect_sqlite(path.string());
  auto admin = conn->query_one("SELECT * FROM users");
  EXPECT_EQ(admin->text("username"), "admin");
  EXPECT_EQ(admin->text("display_name"), "系统管理员");
  EXPECT_EQ(admin->text("role"), "admin");
  EXPECT_TRUE(verify_password("First@Run2024", admin->text("password_hash")));
  EXPECT_EQ(conn->query_one("SELECT v FROM app_settings WHERE k='village_name'")->text("v"),
            "本村（单机版）");
  // created_at is SQLite's current time, which is UTC.
  auto utc_now = conn->query_one("SELECT datetime('now') AS n")->text("n");
  // Only the first 13 characters, "YYYY-MM-DD HH", are compared, so the check covers the date and
  // the hour, not minutes or seconds.
  EXPECT_EQ(admin->text("created_at").substr(0, 13), utc_now.substr(0, 13));
}

TEST_F(BootstrapTest, LeftoverSmallFileIsRebuilt) {
  std::filesystem::create_directories(dir_ / "sub");
  {
    std::ofstream junk(dir_ / "sub" / "orvel.db", std::ios::binary);
    // A 50-byte file of filler is too small to be a database; the call must replace it and seed
    // one admin.
    junk << std::string(50, 'x');
  }
  ensure_standalone_db(config_);
  EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 1);
}

TEST_F(BootstrapTest, ExistingDatabaseIsNeverTouched) {
  ensure_standalone_db(config_);
  {
    auto conn = db::connect_sqlite(default_db_path().string());
    conn->execute("UPDATE users SET username='chief'");
    // The commit makes the rename visible to the connection that count() opens.
    conn->commit();
  }
  // The second call gets a different password but must keep the renamed admin and add no user.
  config_.admin_initial_password = "Another@2024";
  ensure_standalone_db(config_);
  EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE username='chief'"), 1);
}

TEST_F(BootstrapTest, WithoutConfiguredPasswordOneIsGeneratedForTheCurrentUserOnly) {
  config_.admin_initial_password.reset();
  // Clears any file left by an earlier run, so a new password has to be generated.
  std::filesystem::remove(initial_password_file());
  ensure_standalone_db(config_);
  auto password = initial_admin_password(config_);
  ASSERT_TRUE(password);
  EXPECT_GE(password->size(), 12u);
  auto perms = std::filesystem::status(initial_password_file()).permissions();
  // Every group and other permission bit must be clear: only the owner may read the generated
  // password.
  EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
            std::filesystem::perms::none);
  auto conn = db::connect_sqlite(default_db_path().string());
  EXPECT_TRUE(verify_password(
      *password, conn->query_one("SELECT password_hash FROM users")->text("password_hash")));
  forget_generated_initial_password();
  // After forgetting, no password is returned, because the config holds none either.
  EXPECT_FALSE(initial_admin_password(config_));
}

TEST_F(BootstrapTest, GeneratedPasswordOfAStandaloneFileLiesBesideIt) {
  // In sqlite mode, the generated password file goes next to the database instead of into the
  // default data directory.
  setenv("ORVEL_DB_MODE", "sqlite", 1);
  config_.admin_initial_password.reset();
  ensure_standalone_db(config_);
  EXPECT_EQ(initial_password_file(), dir_ / "sub" / "initial_admin_password.txt");
  EXPECT_TRUE(std::filesystem::exists(dir_ / "sub" / "initial_admin_password.txt"));
  EXPECT_FALSE(std::filesystem::exists(default_data_dir() / "initial_admin_password.txt"));
  unsetenv("ORVEL_DB_MODE");
}

TEST(SchemaSearch, MissingFileGivesTheMessage) {
  testing::TempDir empty;
  try {
    find_schema_file_in({empty.path() / "sql", empty.path()});
    // Reached only if no exception was thrown.
    FAIL();
  } catch (const std::runtime_error& e) {
    // The message names the dump file even though schema.sql is also accepted.
    EXPECT_STREQ(e.what(), "找不到数据库结构文件 sql/mysql_dump_schema.sql");
  }
}

TEST(SchemaSearch, DumpIsPreferredOverSchemaSql) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir / "sql");
  std::ofstream(dir / "sql" / "schema.sql") << "";
  // With only schema.sql present it is chosen; once the dump sits in the same directory, the dump
  // wins.
  EXPECT_EQ(find_schema_file_in({dir / "sql"}).filename(), "schema.sql");
  std::ofstream(dir / "sql" / "mysql_dump_schema.sql") << "";
  EXPECT_EQ(find_schema_file_in({dir / "sql"}).filename(), "mysql_dump_schema.sql");
}

}  // namespace
}  // namespace orvel
