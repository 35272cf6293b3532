/*
 * Provides the encrypted-database fixture. SetUp points LOCALAPPDATA at a fresh temporary home and
 * unsets ORVEL_SQLITE_PATH, so the default data directory and plain database path fall inside it;
 * TearDown restores the saved LOCALAPPDATA. Helpers write the work file through SQLite, seal it
 * with db_crypto, and read notes back from plain files or from a container decrypted into a
 * scratch directory.
 */
#include "crypto/crypto_fixture.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>

#include "base/paths.h"
#include "db/sqlite_connection.h"
#include "storage/db_crypto.h"

namespace orvel::testing {

namespace fs = std::filesystem;

void CryptoTest::SetUp() {
  saved_home_ = env_or_empty("LOCALAPPDATA");
  setenv("LOCALAPPDATA", home_.path().c_str(), 1);
  unsetenv("ORVEL_SQLITE_PATH");
  dir_ = default_data_dir();
  // Stops the test at once if the plain database path is not this fixture's work file, so no test
  // runs against another path.
  ASSERT_EQ(db_crypto::plain_db_path(), work());
}

void CryptoTest::TearDown() {
  setenv("LOCALAPPDATA", saved_home_.c_str(), 1);
}

void CryptoTest::add_note(const std::string& note) const {
  db::ConnectionScope conn(db::connect_sqlite(work().string()));
  conn->execute("CREATE TABLE IF NOT EXISTS notes (id INTEGER PRIMARY KEY, v TEXT)");
  conn->execute("INSERT INTO notes (v) VALUES (%s)", {note});
}

void CryptoTest::grow_database(size_t bytes) const {
  db::ConnectionScope conn(db::connect_sqlite(work().string()));
  conn->execute("CREATE TABLE IF NOT EXISTS filler (b BLOB)");
  // One 8000-byte blob per 8192 requested bytes, rounded down: 1 MiB gives 128 rows, and anything
  // under 8192 gives none.
  for (size_t i = 0; i < bytes / 8192; ++i)
    conn->execute("INSERT INTO filler VALUES (randomblob(8000))");
}

void CryptoTest::make_sealed(const std::vector<std::string>& notes,
                             const std::string& password) const {
  for (const auto& n : notes) add_note(n);
  db_crypto::encrypt_file(work(), enc(), password);
  fs::remove(work());
  // The state file marks encryption enabled while only the container remains.
  write_bytes(state_file(), "{\n  \"enabled\": true\n}");
}

std::vector<std::string> CryptoTest::notes_in_file(const fs::path& path) {
  std::vector<std::string> out;
  if (!fs::exists(path)) return out;
  try {
    db::ConnectionScope conn(db::connect_sqlite(path.string()));
    for (const auto& row : conn->query("SELECT v FROM notes ORDER BY id"))
      out.push_back(row.text("v"));
  } catch (const std::exception&) {
    // Rows read before a failure are dropped, so a file that does not open as a register yields an
    // empty list.
    out.clear();
  }
  return out;
}

std::vector<std::string> CryptoTest::notes_in_container(const std::string& password) const {
  TempDir scratch("orvel-peek");
  db_crypto::decrypt_file(enc(), scratch / "peek.db", password);
  return notes_in_file(scratch / "peek.db");
}

std::vector<std::string> CryptoTest::entries() const {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

void write_bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace orvel::testing
