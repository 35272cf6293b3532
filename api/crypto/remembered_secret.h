#pragma once
// Passwords remembered for the current operating-system user: the secret is protected with the
// user's own key (DPAPI on Windows) and kept in a file. Where the system offers no such
// protection nothing is remembered: load gives nothing and save does nothing, so a password is
// never stored in clear.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvel {

// The secret remembered in file, or nothing (no file, or it cannot be unprotected).
std::optional<std::string> load_remembered_secret(const std::filesystem::path& file);

// Protects secret for the current user (description names it in the protected blob) and writes
// it to file. Failures are ignored.
void save_remembered_secret(const std::filesystem::path& file, std::string_view secret,
                            std::string_view description);

// Deletes file. Failures are ignored.
void clear_remembered_secret(const std::filesystem::path& file);

// Whether this system can protect a remembered secret for the current user at all; where it
// cannot, offering to remember would promise what never happens.
bool can_remember_secrets();

// The platform's side, one pair per system: the blob protecting secret for the current user,
// and the secret inside a blob. Nothing when the platform cannot (or the blob is not ours).
std::optional<std::string> protect_for_current_user(std::string_view secret,
                                                    std::string_view description);
std::optional<std::string> unprotect_for_current_user(std::string_view blob);

}  // namespace orvel
