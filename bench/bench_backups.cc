// Backup and restore of the generated county through the API, beside the database's own
// tools on the same database: SQLite's online backup (what `sqlite3 .backup` runs) and
// `mariadb-dump | gzip` / `gunzip | mariadb`; with the process's peak memory during each
// beside the database's size.

#include <httplib.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "bench_util.h"
#include "db/sqlite_connection.h"
#include "support/temp_dir.h"
#include "support/test_db.h"
#include "tools/gen/village_generator.h"

using namespace orvel;
using namespace orvel::bench;

namespace {

namespace fs = std::filesystem;

constexpr const char* kPassword = "bench-backup-1";

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Seconds of the request, and the peak memory above what was in use before it (MiB).
struct Measure {
  double seconds = 0, peak_mib = 0;
  Json answer;
};

// Times one authorised POST on a fresh client with an hour's read timeout, so a county-sized
// backup is not cut off. The peak is reset just before the request and the memory in use before it
// is subtracted: a 300 MiB peak over 120 MiB before reports 180. A failed request is only reported
// on stderr and leaves answer empty.
Measure timed_post(Served& served, const std::string& path, const Json& body) {
  httplib::Client client("127.0.0.1", served.port());
  client.set_read_timeout(3600, 0);
  double before = rss_mib();
  reset_peak_rss();
  auto start = Clock::now();
  auto res = client.Post(path, {{"Authorization", "Bearer " + served.token}}, body.dump(),
                         "application/json");
  Measure m;
  m.seconds = seconds_since(start);
  m.peak_mib = status_peak_mib() - before;
  if (!res || res->status != 200) {
    std::cerr << path << " failed: " << (res ? res->body : "no answer") << "\n";
  } else {
    m.answer = Json::parse(res->body);
  }
  return m;
}

// SQLite's online backup from one file to another: seconds.
double sqlite_copy(const fs::path& from, const fs::path& to) {
  auto start = Clock::now();
  sqlite3 *source = nullptr, *target = nullptr;
  sqlite3_open(from.c_str(), &source);
  sqlite3_open(to.c_str(), &target);
  sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
  if (backup) {
    sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
  }
  sqlite3_close(target);
  sqlite3_close(source);
  return seconds_since(start);
}

// The password is glued to -p because the client tools read a separate word as a database name and
// prompt for the password instead. A unix socket, when set, replaces host and port.
std::string mysql_args(const MysqlConfig& c) {
  std::string args = " -u" + c.user + (c.password.empty() ? "" : " -p" + c.password);
  args += c.unix_socket.empty() ? " -h" + c.host + " -P" + std::to_string(c.port)
                                : " -S" + c.unix_socket;
  return args;
}

// A failing command is reported but still timed, so its row shows the time it took to fail.
double shell(const std::string& command) {
  auto start = Clock::now();
  if (std::system(command.c_str()) != 0) std::cerr << "failed: " << command << "\n";
  return seconds_since(start);
}

// Serves the database with backups kept in a temporary folder, then makes one backup and restores
// it. Each ratio is the API time over the tool's time: 12 s against 4 s prints 3.00x. Peak memory
// is set beside twice the database's size.
void measure(Table& table, const std::string& mode, testing::TestDb& db, double db_mib,
             double tool_backup, double tool_restore, const std::string& tool) {
  Config config = db.config();
  testing::TempDir backups;
  config.backup_dir = backups.path();
  auto served = serve(config, testing::kAdminPassword);
  Measure made = timed_post(*served, "/api/backups", Json{{"password", kPassword}});
  table.row({mode + ": backup, s", fixed(made.seconds), fixed(tool_backup) + " (" + tool + ")",
             fixed(made.seconds / tool_backup) + "x"});
  table.row({mode + ": peak memory during the backup, MiB above before", fixed(made.peak_mib, 1),
             fixed(2 * db_mib, 1) + " (2x the database)", ""});
  std::string name = made.answer.value("name", "");
  // The restore uses the name the backup answer gave and takes no backup first, so the time covers
  // the restore alone.
  Measure restored = timed_post(*served, "/api/backups/" + name + "/restore",
                                Json{{"confirm_text", "恢复备份"},
                                     {"backup_first", false},
                                     {"password", kPassword}});
  table.row({mode + ": restore, s", fixed(restored.seconds),
             fixed(tool_restore) + " (" + tool + ")",
             fixed(restored.seconds / tool_restore) + "x"});
  table.row({mode + ": peak memory during the restore, MiB above before",
             fixed(restored.peak_mib, 1), fixed(2 * db_mib, 1) + " (2x the database)", ""});
}

}  // namespace

int main(int argc, char** argv) {
  gen::Options options;
  gen::preset(argc > 1 ? argv[1] : "county", &options);
  Table table({"measure", "value", "baseline", "ratio"});
  {
    testing::TestDb sqlite(testing::Backend::kSqlite);
    {
      auto conn = sqlite.connect();
      auto s = gen::generate(*conn, options);
      std::cout << "SQLite county: " << s.residents << " residents\n";
    }
    // The checkpoint comes before the size is read, so the file's size also covers what was
    // written through the log.
    db::checkpoint_sqlite(sqlite.sqlite_path().string());
    double db_mib = static_cast<double>(fs::file_size(sqlite.sqlite_path())) / (1 << 20);
    std::cout << "database file: " << fixed(db_mib, 1) << " MiB\n\n";
    testing::TempDir copies;
    double copy_out = sqlite_copy(sqlite.sqlite_path(), copies.path() / "copy.db");
    // The copy back overwrites the benchmark database with its own copy, so the data that measure
    // then works on is unchanged.
    double copy_back = sqlite_copy(copies.path() / "copy.db", sqlite.sqlite_path());
    measure(table, "SQLite", sqlite, db_mib, copy_out, copy_back, "sqlite3 online backup");
  }
  // MariaDB is measured only when a test server is reachable. Its size comes from
  // information_schema, since there is no single file to measure.
  if (auto server = testing::test_mysql_server()) {
    testing::TestDb mysql(testing::Backend::kMysql);
    {
      auto conn = mysql.connect();
      gen::generate(*conn, options);
    }
    MysqlConfig c = mysql.config().mysql;
    double db_mib = 0;
    {
      auto conn = mysql.connect();
      // The sizes of information_schema are estimates until the tables are analysed.
      for (const auto& row : conn->query("SHOW TABLES")) {
        conn->query("ANALYZE TABLE `" + db::to_text(row.values()[0]) + "`");
      }
      db_mib = db::to_double(conn->scalar(
                                 "SELECT SUM(data_length + index_length) FROM "
                                 "information_schema.tables WHERE table_schema = DATABASE()"))
                   .value_or(0) /
               (1 << 20);
    }
    testing::TempDir dumps;
    std::string file = (dumps.path() / "dump.sql.gz").string();
    // --single-transaction dumps from one consistent snapshot without locking the tables.
    double dumped = shell("mariadb-dump --single-transaction" + mysql_args(c) + " " + c.database +
                          " | gzip > " + file);
    double loaded = shell("gunzip < " + file + " | mariadb" + mysql_args(c) + " " + c.database);
    measure(table, "MariaDB", mysql, db_mib, dumped, loaded, "mariadb-dump | gzip");
  } else {
    std::cout << "MariaDB rows skipped: run through `make bench` to start a server\n\n";
  }
  table.print();
  return 0;
}
