// orvel-gen: fills a database with a generated village or county.
//
//   orvel-gen [--preset village|county] [--households N] [--seed S] [--sqlite PATH] [--append]
//             [--history] [--op-logs N]
//
// Without --sqlite the database is the one the server would use (ORVEL_DB_MODE and friends);
// a standalone file is created when missing. A database that already holds households is left
// alone unless --append is given, so a real office's register is never filled by accident.
// --history also writes a change history of the generated records (~1,000,000 entries for the
// county); --op-logs N an operation log of N entries by the database's accounts. A server
// already serving the database keeps its lists exact only for writes through its own
// connections: what this program adds shows in them once they age out (http/kept_results.h).

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "app/standalone_db.h"
#include "base/config.h"
#include "base/paths.h"
#include "db/mysql_connection.h"
#include "db/sqlite_connection.h"
#include "tools/gen/op_log_generator.h"
#include "tools/gen/village_generator.h"

int main(int argc, char** argv) {
  orvel::gen::Options options;
  std::string sqlite_path;
  bool append = false;
  int64_t op_logs = 0;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::cerr << arg << " needs a value\n";
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--preset") {
      if (!orvel::gen::preset(value(), &options)) {
        std::cerr << "unknown preset (village or county)\n";
        return 2;
      }
    } else if (arg == "--households") {
      options.households = std::atoi(value().c_str());
    } else if (arg == "--seed") {
      options.seed = std::strtoull(value().c_str(), nullptr, 10);
    } else if (arg == "--sqlite") {
      sqlite_path = value();
    } else if (arg == "--append") {
      append = true;
    } else if (arg == "--history") {
      options.history = true;
    } else if (arg == "--op-logs") {
      op_logs = std::atoll(value().c_str());
    } else {
      std::cerr << "usage: orvel-gen [--preset village|county] [--households N] [--seed S] "
                   "[--sqlite PATH] [--append] [--history] [--op-logs N]\n";
      return arg == "--help" ? 0 : 2;
    }
  }
  if (options.households <= 0) {
    std::cerr << "--households must be positive\n";
    return 2;
  }

  try {
    std::unique_ptr<orvel::db::Connection> conn;
    if (!sqlite_path.empty()) {
      setenv("ORVEL_SQLITE_PATH", sqlite_path.c_str(), 1);
      setenv("ORVEL_DB_MODE", "sqlite", 1);
    }
    orvel::Config config = orvel::load_config();
    if (config.standalone) {
      // A sealed database has only its container on disk: a fresh file beside it would be
      // taken for the newer copy at the next start.
      std::error_code ec;
      if (std::filesystem::exists(orvel::default_db_path().string() + ".enc", ec)) {
        std::cerr << "数据库已加密，未写入演示数据\n";
        return 3;
      }
      conn = orvel::db::connect_sqlite(orvel::ensure_standalone_db(config).string());
    } else {
      conn = orvel::db::connect_mysql(config.mysql);
    }
    auto existing = orvel::db::to_int(conn->scalar("SELECT COUNT(*) FROM households")).value_or(0);
    if (existing > 0 && !append) {
      std::cerr << "数据库里已有 " << existing
                << " 户户籍数据，未写入演示数据（确需追加请加 --append）\n";
      return 3;
    }
    auto start = std::chrono::steady_clock::now();
    auto s = orvel::gen::generate(*conn, options);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << "generated in " << seconds << " s: " << s.households << " households ("
              << s.deleted << " in the recycle bin), " << s.residents << " residents ("
              << s.deceased << " deceased), " << s.houses << " houses, " << s.groups
              << " groups; registers: " << s.veterans << " veterans, " << s.party_members
              << " party members, " << s.disabled << " disabled, " << s.dibao << " 低保, "
              << s.tekun << " 特困";
    if (options.history) std::cout << "; " << s.changes << " change-history entries";
    if (op_logs > 0) {
      std::cout << "; " << orvel::gen::generate_op_logs(*conn, op_logs, options.seed,
                                                       options.batch_rows)
                << " operation-log entries";
    }
    std::cout << "\n";
  } catch (const std::exception& e) {
    std::cerr << "生成失败：" << e.what() << "\n";
    return 1;
  }
  return 0;
}
