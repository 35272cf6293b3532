#pragma once
// A private data directory per test with a small register database in the work file, for the
// tests of the encrypted database. The database password this process holds belongs to one
// container path, so every test starts with nothing unlocked.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "crypto/container.h"
#include "support/temp_dir.h"

namespace orvel::testing {

class CryptoTest : public ::testing::Test {
 public:
  void SetUp() override;
  void TearDown() override;

  const std::filesystem::path& dir() const { return dir_; }
  std::filesystem::path work() const { return dir_ / "orvel.db"; }
  std::filesystem::path enc() const { return dir_ / "orvel.db.enc"; }
  std::filesystem::path state_file() const { return dir_ / "db_crypto.json"; }
  std::filesystem::path remember_file() const { return dir_ / "db_crypto.remember"; }

  // Adds a note to the register in the work file (created when missing).
  void add_note(const std::string& note) const;
  // Adds rows of random bytes until the work file holds about that many bytes.
  void grow_database(size_t bytes) const;
  // A database sealed by an earlier run: the container of a register with these notes, the
  // state file saying enabled, no work file, no password held here.
  void make_sealed(const std::vector<std::string>& notes, const std::string& password) const;

  // The notes of the register in the database file at path; empty when it does not open.
  static std::vector<std::string> notes_in_file(const std::filesystem::path& path);
  // The same for the database inside a container.
  std::vector<std::string> notes_in_container(const std::string& password) const;

  // The names of the entries in the data directory.
  std::vector<std::string> entries() const;

 private:
  TempDir home_{"orvel-crypto"};
  std::string saved_home_;
  std::filesystem::path dir_;
};

std::string file_bytes(const std::filesystem::path& path);
void write_bytes(const std::filesystem::path& path, const std::string& bytes);

// The text of the CryptoError fn throws (a refusal meant for the user), or "" when it throws
// none; any other exception fails the test.
template <typename Fn>
std::string refusal(Fn fn) {
  try {
    fn();
  } catch (const CryptoError& e) {
    return e.what();
  } catch (const std::exception& e) {
    ADD_FAILURE() << "not a CryptoError: " << e.what();
    return e.what();
  }
  return "";
}

// The text of the exception fn throws, or "" when it throws none.
template <typename Fn>
std::string error_of(Fn fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

}  // namespace orvel::testing
