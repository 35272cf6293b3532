#pragma once
// Backup files: every backup is a container with the magic "ORVELBK1" (see container.h), under
// a password of at least 6 characters. Refusals are CryptoError with the user's text.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvel::backup_crypto {

inline constexpr std::string_view MAGIC = "ORVELBK1";

// The container of plain. The password is trimmed first; shorter than 6 characters:
// "备份密码至少 6 位".
std::string encrypt_backup_bytes(std::string_view plain, std::string_view password);

// The plain bytes of a backup container. The password is trimmed and checked first (as above);
// then "不是加密备份文件" for anything but a backup container, "备份密码错误或文件已损坏" when
// the password is wrong or the file damaged.
std::string decrypt_backup_bytes(std::string_view container, std::string_view password);

// The same between files, a piece at a time (container.h): a county's backup never sits in
// memory whole. Refuses as the byte forms.
void encrypt_backup_file(const std::filesystem::path& plain, const std::filesystem::path& target,
                         std::string_view password);
void decrypt_backup_file(const std::filesystem::path& container,
                         const std::filesystem::path& target, std::string_view password);

// True when the file's first 8 bytes are MAGIC; false when it cannot be read.
bool is_encrypted_backup(const std::filesystem::path& path);

// The backup password the client remembers on this PC (backup_pass.remember in the data
// directory); see remembered_secret.h.
std::optional<std::string> try_load_remembered_backup_password();
void save_remembered_backup_password(std::string_view password);
void clear_remembered_backup_password();

}  // namespace orvel::backup_crypto
