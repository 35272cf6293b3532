// A standalone server killed in the middle of a restore leaves either the data of before or
// the whole backup, never a mix: the restore is one transaction of the database.

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "db/sqlite_connection.h"
#include "storage/backup_file.h"
#include "support/api_fixture.h"
#include "support/server_process.h"
#include "support/temp_dir.h"

namespace orvel::testing {
namespace {

namespace fs = std::filesystem;

// kBackupRows is large so that the restore's transaction grows the write-ahead log past the 2 MiB
// watch threshold before it can commit. Both constants are the exact counts the final check
// expects.
constexpr int kBackupRows = 200000;
constexpr int kOldRows = 10;
constexpr const char* kPassword = "backup-pass-1";

// The restore replaces the old rows. After the kill, the database must hold exactly the kOldRows
// old rows and none of the backup's, or every backup row and none of the old ones.
TEST(RestoreKill, KilledMidwayLeavesTheOldDataOrTheNewNeverAMix) {
  TempDir dir;
  fs::create_directories(dir.path() / "backups");
  {
    // The backup: many residents, so that the restore takes a while.
    fs::path json = dir.path() / "doc.json";
    std::ofstream out(json);
    out << R"({"exported_at": "2026-01-01 00:00:00", "tables": {"residents": [)";
    for (int i = 1; i <= kBackupRows; ++i) {
      // A comma goes before every row but the first, so the array stays valid JSON. Each name
      // starts with the same prefix plus its index, and the final LIKE counts use that prefix to
      // tell backup rows from old ones.
      out << (i > 1 ? "," : "") << R"({"id": )" << i << R"(.0, "name": "新)" << i << R"("})";
    }
    out << "]}}";
    out.close();
    // The backup is written under the same file name the restore route asks for, with the same
    // kPassword the request sends.
    write_backup_file(json, "doc.json", dir.path() / "backups" / "orvel_backup_kill.obak",
                      kPassword);
  }
  Config database;
  database.standalone = true;
  database.sqlite_path = dir.path() / "orvel.db";
  // The server starts before the old rows are inserted; those inserts go through a second
  // connection to the same database file.
  ServerProcess server(dir.path(), database);
  ASSERT_GT(server.port(), 0);
  fs::path db_file = dir.path() / "orvel.db";
  {
    auto conn = db::connect_sqlite(db_file.string());
    for (int i = 0; i < kOldRows; ++i) {
      conn->execute("INSERT INTO residents (name) VALUES (%s)", {"旧" + std::to_string(i)});
    }
    // The old rows are committed before the restore starts, so "the data of before" is a known,
    // durable state of kOldRows rows.
    conn->commit();
  }
  httplib::Client client("127.0.0.1", server.port());
  // The long read timeout keeps the client from giving up on a restore that takes many seconds.
  client.set_read_timeout(120, 0);
  auto login = client.Post("/api/login",
                           Json{{"username", "admin"}, {"password", kAdminPassword}}.dump(),
                           "application/json");
  ASSERT_TRUE(login && login->status == 200);
  std::string token = Json::parse(login->body)["token"];
  // The restore runs on its own thread so this thread can watch the log file meanwhile. The lambda
  // yields 0 when no response comes back, as happens once the server is killed.
  auto answered = std::async(std::launch::async, [&] {
    httplib::Client c("127.0.0.1", server.port());
    c.set_read_timeout(120, 0);
    auto res = c.Post("/api/backups/orvel_backup_kill.obak/restore",
                      {{"Authorization", "Bearer " + token}},
                      Json{{"confirm_text", "恢复备份"}, {"backup_first", false},
                           {"password", kPassword}}
                          .dump(),
                      "application/json");
    return res ? res->status : 0;
  });
  // The restore is under way once its transaction spills into the write-ahead log.
  fs::path wal = db_file.string() + "-wal";
  bool midway = false;
  while (answered.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready) {
    std::error_code ec;
    // 2 << 20 bytes is 2 MiB.
    if (fs::file_size(wal, ec) > (size_t{2} << 20)) {
      server.kill_now();
      midway = true;
      break;
    }
  }
  // The request thread must end before the database is reopened; after a kill it ends with a
  // failed response.
  answered.wait();
  // If the restore commits first, the same all-or-nothing check still runs, only without a kill in
  // between.
  if (!midway) std::cout << "note: the restore ended before the server could be killed\n";

  // The fresh connection sees only committed transactions, so a restore cut off before commit
  // leaves its rows out.
  auto conn = db::connect_sqlite(db_file.string());
  // value_or(-1) makes a failed count match neither accepted state.
  int64_t old_rows =
      db::to_int(conn->scalar("SELECT COUNT(*) FROM residents WHERE name LIKE '旧%'")).value_or(-1);
  int64_t new_rows =
      db::to_int(conn->scalar("SELECT COUNT(*) FROM residents WHERE name LIKE '新%'")).value_or(-1);
  bool old_data = old_rows == kOldRows && new_rows == 0;
  // For example, 0 old and 200000 new passes, but 0 old and 50000 new, a partial restore, fails
  // both expressions.
  bool new_data = old_rows == 0 && new_rows == kBackupRows;
  EXPECT_TRUE(old_data || new_data) << "old " << old_rows << ", new " << new_rows;
}

}  // namespace
}  // namespace orvel::testing
