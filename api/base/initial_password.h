#pragma once
// The initial administrator password. An installation may configure it
// (ORVEL_ADMIN_INITIAL_PASSWORD); otherwise the first run draws a random one and writes it to
// initial_admin_password.txt beside the database (the data directory), readable by the current user
// only, so a newcomer can log in. Login compares against it to demand a change, and the file is
// deleted once that password has been changed.

#include <filesystem>
#include <optional>
#include <string>

#include "base/config.h"

namespace orvel {

// initial_admin_password.txt beside the standalone database, or in the data directory in server
// mode.
std::filesystem::path initial_password_file();

// The configured password, else the generated one still on file, else nothing.
std::optional<std::string> initial_admin_password(const Config& config);

// As above, drawing and storing a new password when there is none (first run only).
std::string ensure_initial_admin_password(const Config& config);

// Deletes the generated password file (after the password has been changed).
void forget_generated_initial_password();

}  // namespace orvel
