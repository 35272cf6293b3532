// Sealing and unlocking a 100 MB standalone database, beside what the work must cost at least:
// one key derivation (PBKDF2-HMAC-SHA256, 200000 iterations), AES-256-GCM over the bytes at
// the speed `openssl speed` measures on this machine, and writing the bytes to disk with the
// same flush-and-rename. All measured in this run.

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "base/paths.h"
#include "base/random.h"
#include "bench_util.h"
#include "crypto/container.h"
#include "db/connection.h"
#include "db/sqlite_connection.h"
#include "storage/db_crypto.h"

namespace fs = std::filesystem;
using namespace orvel;

namespace {

constexpr size_t kDatabaseBytes = size_t{100} << 20;
constexpr int kRounds = 3;
constexpr const char* kPassword = "bench-secret";

// Seconds of the fastest of rounds calls: the figure least disturbed by other work on the
// machine.
double best_seconds(int rounds, const std::function<void()>& fn) {
  double best = 1e30;
  for (int i = 0; i < rounds; ++i) {
    auto start = std::chrono::steady_clock::now();
    fn();
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

// Bytes per second of AES-256-GCM on 1 MiB blocks, from `openssl speed`; 0 when it cannot run.
double openssl_gcm_bytes_per_second() {
  std::unique_ptr<FILE, decltype(&pclose)> pipe(
      popen("openssl speed -elapsed -evp aes-256-gcm -seconds 2 -bytes 1048576 -mr 2>/dev/null",
            "r"),
      &pclose);
  if (!pipe) return 0;
  char line[512];
  double rate = 0;
  while (fgets(line, sizeof line, pipe.get())) {
    // +F:<n>:AES-256-GCM:<bytes per second>
    std::string text = line;
    if (text.rfind("+F:", 0) != 0) continue;
    rate = std::atof(text.substr(text.rfind(':') + 1).c_str());
  }
  return rate;
}

void make_database(const fs::path& path) {
  db::ConnectionScope conn(db::connect_sqlite(path.string()));
  conn->execute("CREATE TABLE filler (b BLOB)");
  for (size_t written = 0; written < kDatabaseBytes; written += 64 * 8000) {
    conn->execute(
        "INSERT INTO filler SELECT randomblob(8000) FROM (WITH RECURSIVE n(i) AS (SELECT 1 UNION "
        "ALL SELECT i + 1 FROM n WHERE i < 64) SELECT i FROM n)");
  }
}

}  // namespace

int main() {
  fs::path home =
      fs::temp_directory_path() / ("orvel-bench-containers-" + std::to_string(getpid()));
  setenv("LOCALAPPDATA", home.c_str(), 1);
  unsetenv("ORVEL_SQLITE_PATH");
  fs::path work = db_crypto::plain_db_path();
  make_database(work);
  size_t size = fs::file_size(work);

  double kdf = best_seconds(kRounds, [] { derive_container_key(kPassword, random_bytes(16)); });
  double gcm_rate = openssl_gcm_bytes_per_second();
  std::string plain = read_file(work);
  fs::path copy = home / "copy.bin";
  double write_plain = best_seconds(kRounds, [&] { write_file_atomically(copy, plain); });
  fs::remove(copy);
  plain.clear();
  plain.shrink_to_fit();

  db_crypto::enable_encryption(kPassword, false);
  double seal = 0, unlock = 0;
  for (int i = 0; i < kRounds; ++i) {
    double s = best_seconds(1, [] {
      if (!db_crypto::seal_database()) std::fprintf(stderr, "seal failed\n");
    });
    double u = best_seconds(1, [] { db_crypto::unlock_database(kPassword, false); });
    seal = i == 0 ? s : std::min(seal, s);
    unlock = i == 0 ? u : std::min(unlock, u);
  }
  db_crypto::disable_encryption(kPassword);

  double gcm = gcm_rate > 0 ? static_cast<double>(size) / gcm_rate : 0;
  std::cout << "Encrypted database: seal and unlock of a " << bench::fixed(size / 1048576.0, 1)
            << " MiB work file, best of " << kRounds << " runs\n\n";
  bench::Table table({"measure", "seconds", "note"});
  table.row({"seal (fold journal, encrypt, write, delete)", bench::fixed(seal, 3), ""});
  table.row({"unlock (decrypt, write work file, open)", bench::fixed(unlock, 3), ""});
  table.row({"baseline: PBKDF2-HMAC-SHA256, 200000 iterations", bench::fixed(kdf, 3),
             "once per seal or unlock"});
  table.row({"baseline: AES-256-GCM over the file", gcm_rate > 0 ? bench::fixed(gcm, 3) : "-",
             gcm_rate > 0 ? "openssl speed: " + bench::fixed(gcm_rate / 1048576.0, 0) + " MiB/s"
                          : "openssl speed unavailable"});
  table.row({"baseline: write the file (temp, fsync, rename)", bench::fixed(write_plain, 3), ""});
  table.row({"baseline: sum", bench::fixed(kdf + gcm + write_plain, 3),
             "the least a seal or unlock can take"});
  table.print();

  std::error_code ec;
  fs::remove_all(home, ec);
  return 0;
}
