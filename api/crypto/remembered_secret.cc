#include "crypto/remembered_secret.h"

#include <exception>

#include "base/atomic_file.h"

namespace orvel {

std::optional<std::string> load_remembered_secret(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  try {
    return unprotect_for_current_user(read_file(file));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void save_remembered_secret(const std::filesystem::path& file, std::string_view secret,
                            std::string_view description) {
  auto blob = protect_for_current_user(secret, description);
  if (!blob) return;
  try {
    write_file_atomically(file, *blob);
  } catch (const std::exception&) {
    // Remembering is a convenience: the user types the password next time.
  }
}

void clear_remembered_secret(const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::remove(file, ec);
}

#ifndef _WIN32
// No per-user protection facility here; a Windows build supplies DPAPI's pair instead.
bool can_remember_secrets() {
  return false;
}
std::optional<std::string> protect_for_current_user(std::string_view, std::string_view) {
  return std::nullopt;
}
std::optional<std::string> unprotect_for_current_user(std::string_view) {
  return std::nullopt;
}
#endif

}  // namespace orvel
