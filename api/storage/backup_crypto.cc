/*
 * Binds the generic password container to backups. Every call first trims the password and checks
 * its length, then passes the bytes or files to the container functions with kBackup, which
 * carries the magic and the two refusal texts. The remembered password is kept in one file in the
 * data directory and handled by the remembered-secret functions.
 */
#include "storage/backup_crypto.h"

#include <fstream>

#include "base/paths.h"
#include "base/text.h"
#include "crypto/container.h"
#include "crypto/remembered_secret.h"

namespace orvel::backup_crypto {

namespace {

// Holds the magic, then the text for a file that is not a backup, then the text for a wrong
// password or a damaged file.
constexpr ContainerKind kBackup{MAGIC, "不是加密备份文件", "备份密码错误或文件已损坏"};

// Length is counted in UTF-8 characters after trimming, so six Chinese characters pass and "  abc
// " (three characters) fails. Because the trimmed form is what reaches the container, spaces
// around a password never change the key.
std::string checked_password(std::string_view password) {
  std::string trimmed = trim(password);
  if (utf8_length(trimmed) < 6) throw CryptoError("备份密码至少 6 位");
  return trimmed;
}

std::filesystem::path remember_file() {
  return default_data_dir() / "backup_pass.remember";
}

}  // namespace

std::string encrypt_backup_bytes(std::string_view plain, std::string_view password) {
  return encrypt_container(kBackup, plain, checked_password(password));
}

std::string decrypt_backup_bytes(std::string_view container, std::string_view password) {
  return decrypt_container(kBackup, container, checked_password(password));
}

void encrypt_backup_file(const std::filesystem::path& plain, const std::filesystem::path& target,
                         std::string_view password) {
  encrypt_container_file(kBackup, plain, target, checked_password(password));
}

void decrypt_backup_file(const std::filesystem::path& container,
                         const std::filesystem::path& target, std::string_view password) {
  decrypt_container_file(kBackup, container, target, checked_password(password));
}

bool is_encrypted_backup(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string head(MAGIC.size(), '\0');
  // A file that cannot be opened, or that is shorter than the magic, reads as not encrypted.
  if (!in.read(head.data(), static_cast<std::streamsize>(head.size()))) return false;
  return has_container_magic(kBackup, head);
}

std::optional<std::string> try_load_remembered_backup_password() {
  return load_remembered_secret(remember_file());
}

void save_remembered_backup_password(std::string_view password) {
  save_remembered_secret(remember_file(), password, "orvel-backup");
}

void clear_remembered_backup_password() {
  clear_remembered_secret(remember_file());
}

}  // namespace orvel::backup_crypto
