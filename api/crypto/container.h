#pragma once
// The password-protected container of the encrypted database and of backups:
//
//   offset 0   8 bytes   magic (which kind of container)
//   offset 8   16 bytes  salt, random
//   offset 24  12 bytes  nonce, random
//   offset 36  n + 16    AES-256-GCM ciphertext of the n plain bytes, then the tag
//
// The key is PBKDF2-HMAC-SHA256 of the password's UTF-8 bytes (200000 iterations, 32 bytes).
// The magic is the cipher's associated data, so relabelling one kind as the other breaks the
// tag. Salt and nonce are fresh for every encryption.

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orvel {

// A refusal whose text is meant for the user: wrong password, not a container, too short a
// password, a missing file.
struct CryptoError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One kind of container: its magic and the two texts its refusals carry.
struct ContainerKind {
  std::string_view magic;            // exactly 8 ASCII bytes
  std::string_view not_a_container;  // too short, or another magic
  std::string_view wrong_password;   // the tag does not verify
};

constexpr size_t kContainerMagicBytes = 8;
constexpr size_t kContainerSaltBytes = 16;
constexpr size_t kContainerNonceBytes = 12;
constexpr size_t kContainerTagBytes = 16;
constexpr size_t kContainerHeaderBytes =
    kContainerMagicBytes + kContainerSaltBytes + kContainerNonceBytes;
// An empty plain file gives the smallest container.
constexpr size_t kMinContainerBytes = kContainerHeaderBytes + kContainerTagBytes;
constexpr int kContainerKdfIterations = 200000;

// The 32-byte key for password and salt. Throws std::runtime_error when OpenSSL fails.
std::string derive_container_key(std::string_view password, std::string_view salt);

// magic + salt + nonce + ciphertext + tag of plain under password. The password is used as
// given (callers trim it). Throws std::runtime_error when OpenSSL fails.
std::string encrypt_container(const ContainerKind& kind, std::string_view plain,
                              std::string_view password);

// The plain bytes of a container of this kind. Throws CryptoError with kind.not_a_container
// when it is shorter than kMinContainerBytes or has another magic, and with
// kind.wrong_password when the tag does not verify (wrong password or damaged bytes).
std::string decrypt_container(const ContainerKind& kind, std::string_view container,
                              std::string_view password);

// The same between files, a piece at a time, so that a large database never sits in memory
// whole. The target is replaced atomically (atomic_file.h); decryption replaces it only once
// the whole container has verified, and leaves it untouched on any refusal. Unreadable
// sources throw std::runtime_error "无法读取文件：{path}".
void encrypt_container_file(const ContainerKind& kind, const std::filesystem::path& source,
                            const std::filesystem::path& target, std::string_view password);
void decrypt_container_file(const ContainerKind& kind, const std::filesystem::path& source,
                            const std::filesystem::path& target, std::string_view password);
// Decrypts the container at source without keeping anything: whether password opens it.
// Refuses as decrypt_container.
void verify_container_file(const ContainerKind& kind, const std::filesystem::path& source,
                           std::string_view password);

// True when bytes begin with the kind's magic.
bool has_container_magic(const ContainerKind& kind, std::string_view bytes);

}  // namespace orvel
