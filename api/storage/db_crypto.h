#pragma once
// The standalone database at rest. While the program runs the server works on the plain work
// file (default_db_path()); the container "<work file>.enc" (magic "ORVELDB1", see
// container.h) holds it encrypted, and at process exit the work file is sealed into the
// container and deleted. db_crypto.json in the data directory records whether encryption is
// on; db_crypto.remember holds the password remembered for this OS user (remembered_secret.h).
//
//   off              work file only
//   on, unlocked     container and work file, password held by this process
//   on, sealed       container only
//
// Passwords are trimmed first. Refusals are CryptoError with the user's text. The work file is
// always copied with its write-ahead journal folded in, and every file is replaced through a
// temporary file beside it (atomic_file.h), so an interruption at any point leaves the data in
// the work file, in the container, or in both.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvel::db_crypto {

inline constexpr std::string_view MAGIC = "ORVELDB1";

struct Status {
  bool enabled = false;   // is_encryption_enabled()
  bool unlocked = false;  // this process holds the database password
  bool has_enc_file = false;
  bool has_plain_file = false;
  bool remembered = false;  // a remembered password is on file
  std::string plain_path;
  std::string enc_path;
};

std::filesystem::path plain_db_path();
std::filesystem::path enc_db_path();

// Opens the database with password and keeps the password for this process. With a
// container, its content becomes the work file, unless a usable work file already lies beside
// it: that one is newer (the container is only ever written from it), as after a run that
// ended without its seal. Without either file: "未找到数据库文件". A work file alone is kept as
// it is. A SQLite work file must open. Then encryption is on and the password is remembered
// (remember) or forgotten. Refusals: "库密码至少 6 位", the container's refusals.
void unlock_database(std::string_view password, bool remember);

// Turns encryption on: the container is written from the work file now (the work file stays
// until the seal), the password is held and remembered or forgotten. Refusals:
// "库密码至少 6 位", "当前没有可加密的数据库文件". Nothing changes when writing fails.
void enable_encryption(std::string_view password, bool remember);

// Turns encryption off after checking password (against the container when there is one, else
// against the held password: "库密码不正确"): the container, the held password and the
// remembered one go; the work file stays, restored from the container first when missing.
void disable_encryption(std::string_view password);

// Re-encrypts the database under new_password after checking old_password (unlocking with it
// when no password is held; without a container a held password that differs:
// "原库密码不正确"). A short new password: "新库密码至少 6 位".
void change_encryption_password(std::string_view old_password, std::string_view new_password,
                                bool remember);

// When encryption is on (or force), a password is held and the work file exists: folds the
// journal into the work file, writes the container, then deletes the work file with its -wal
// and -shm. Returns whether it sealed; any failure leaves both files as they were. Refuses
// (false) while the journal still takes writes after the fold.
bool seal_database(bool force = false);

Status status();
// db_crypto.json says enabled, or the container exists.
bool is_encryption_enabled();
// Encryption on, no password held, and the container exists.
bool needs_unlock();

// The password remembered for this OS user; see remembered_secret.h.
std::optional<std::string> try_load_remembered_password();
void save_remembered_password(std::string_view password);
void clear_remembered_password();

// The container format with the database magic; passwords trimmed. decrypt_bytes refuses with
// "不是有效的加密库文件" or "库密码错误或文件已损坏".
std::string encrypt_bytes(std::string_view plain, std::string_view password);
std::string decrypt_bytes(std::string_view container, std::string_view password);
// The same from one file to another, the target replaced atomically. The source is read as it
// lies on disk.
void encrypt_file(const std::filesystem::path& plain_path,
                  const std::filesystem::path& container_path, std::string_view password);
void decrypt_file(const std::filesystem::path& container_path,
                  const std::filesystem::path& plain_path, std::string_view password);

}  // namespace orvel::db_crypto
